// The main window's work-order report commands and the client's mailbox tab: what the report
// reads from this window is gathered here and handed down, so the report knows no window.
#include "shell/tfmain.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "data/eigenschappen.h"
#include "data/errors.h"
#include "data/globals.h"
#include "data/meldingen.h"
#include "mail/mail.h"
#include "mail/mailbox.h"
#include "reports/rapportbestand.h"
#include "reports/rapportpreview.h"
#include "reports/rapportxlsx.h"
#include "reports/tfrapport.h"
#include "shell/application.h"
#include "shell/klusvel.h"
#include "spreadsheets/spreadsheetexport.h"
#include "widgets/dbcontrols.h"
#include "widgets/standarderror.h"
#include "workorder/financieelpage.h"

using namespace Qt::StringLiterals;

namespace klusvel {

namespace {

/// The property of the mailbox list that holds the folder it shows.
constexpr const char *kMailboxMap = "mailboxMap";

QImage shownPicture(const DBImage *image) { return image->hasPicture() ? image->pixmap().toImage() : QImage(); }

} // namespace

RapportBron TFMain::rapportBron()
{
    // The controls show the current work order before anything is read from them.
    flushDataControls();
    RapportBron bron;
    for (QLabel *label : {LabelProjectNr, LabelOpdrachtNr, LabelCode, LabelWerklocatie, LabelOpdrachtgever,
                          LabelContact, LabelWerkzaamheden, LabelRegie, LabelProject, LabelInspectie, LabelMeerwerk,
                          LabelGereed, LabelWaakdienst, LabelWerktijd, LabelOverwerk, LabelReistijd,
                          FinancieelPage1->LabelGebruikt, FinancieelPage1->LabelBenodigd, LabelMonteur})
        bron.opschriften.insert(label->objectName(), label->text());
    const DBCheckBox *boxes[9] = {DBCheckBox1, DBCheckBox2, DBCheckBox3, DBCheckBox4, DBCheckBox5,
                                  DBCheckBox6, DBCheckBox7, DBCheckBox8, DBCheckBox9};
    for (std::size_t i = 0; i < 9; ++i)
        bron.typeAangevinkt[i] = boxes[i]->isChecked();
    bron.typeTekst = {DBText1->text(), DBText2->text(), DBText3->text()};
    bron.handtekening1 = shownPicture(DBImage1);
    bron.handtekening2 = shownPicture(DBImage2);
    bron.bedrijfslogo = eigenschappen().bedrijfslogo;
    bron.footers = {eigenschappen().footers[1], eigenschappen().footers[2], eigenschappen().footers[3]};
    return bron;
}

// --- work-order report ----------------------------------------------------------------------------

void TFMain::Rapport5Click()
{
    // One preview at a time: while it is open the command only brings it to the front.
    if (!startup().FRapport->preview())
        startup().FRapport->Vul_Grids(rapportBron());
    startup().FRapport->toonPreview();
}

void TFMain::PDF4Click()
{
    startup().FRapport->Vul_Grids(rapportBron());
    const Dataset &bon = FGlobals->Bontable;
    const QString pad =
        rapportPdfPad(eigenschappen().Mailopslag, bon.asString(u"bonnr"_s), bon.asString(u"opdrachtgever"_s));
    writeRapportPdf(pad, startup().FRapport->waarden());
    // The client list takes up its current client again: a pending edit is posted and the mailbox
    // list reads its folder anew, so a PDF just written there shows.
    Dataset &clients = FGlobals->OpdrachtgeverTable;
    if (!clients.isActive() || clients.isEmpty())
        return;
    clients.checkBrowseMode();
    Mailbox1Click();
}

void TFMain::Excel4Click()
{
    startup().FRapport->Vul_Grids(rapportBron());
    const QString pad = rapportXlsxPad();
    QStringList cut;
    writeRapportXlsx(pad, startup().FRapport->waarden(), &cut);
    // Told before the workbook opens, as after the list exports.
    if (!cut.isEmpty())
        Toon_Melding(cutTextsMessage(cut));
    openDocument(pad);
}

// --- client mailbox -------------------------------------------------------------------------------

void TFMain::connectMailbox()
{
    connect(BitBtnAlles, &QPushButton::clicked, this, guard(this, &TFMain::BitBtnAllesClick));
    connect(BitBtnVerwijder, &QPushButton::clicked, this, guard(this, &TFMain::BitBtnVerwijderClick));
    connect(BitBtnEmail, &QPushButton::clicked, this, guard(this, &TFMain::BitBtnEmailClick));
    connect(FileListMailBox, &QListWidget::itemDoubleClicked, this, guard(this, &TFMain::FileListMailBoxDblClick));
}

QString TFMain::mailboxMapShown() const { return FileListMailBox->property(kMailboxMap).toString(); }

void TFMain::OpdrachtgeverTableAfterScroll()
{
    // A client's name comes from the devices too: a folder that cannot be made is reported, but it
    // never stops the start-up, a download, an import or a walk that moved the table. The box
    // waits until that work is done, and one box stands for any number of such clients.
    static bool reportPending = false;
    try {
        Mailbox1Click();
    } catch (const Error &e) {
        if (reportPending)
            return;
        reportPending = true;
        QMetaObject::invokeMethod(
            this,
            [text = e.text()] {
                reportPending = false;
                showStandardError(text);
            },
            Qt::QueuedConnection);
    }
}

void TFMain::Mailbox1Click()
{
    // Before the start-up has set the folders there is no mailbox to show.
    if (paths().Mailboxpad.isEmpty())
        return;
    const Dataset &clients = FGlobals->OpdrachtgeverTable;
    const QString map = openMailbox(clients.isActive() ? clients.asString(u"naam"_s) : QString());
    FileListMailBox->setProperty(kMailboxMap, map);
    FileListMailBox->clear();
    FileListMailBox->addItems(mailboxBestanden(map));
}

QStringList TFMain::selectedMailboxFiles() const
{
    // In list order, as the list shows them.
    QStringList names;
    for (int i = 0; i < FileListMailBox->count(); ++i)
        if (FileListMailBox->item(i)->isSelected())
            names << FileListMailBox->item(i)->text();
    return names;
}

void TFMain::FileListMailBoxDblClick()
{
    const QListWidgetItem *item = FileListMailBox->currentItem();
    if (!item || mailboxMapShown().isEmpty())
        return;
    openDocument(mailboxBestand(mailboxMapShown(), item->text()));
}

void TFMain::BitBtnAllesClick() { FileListMailBox->selectAll(); }

void TFMain::BitBtnVerwijderClick()
{
    const QString map = mailboxMapShown();
    if (map.isEmpty())
        return;
    verwijderBestanden(map, selectedMailboxFiles());
    FileListMailBox->clear();
    FileListMailBox->addItems(mailboxBestanden(map));
}

void TFMain::BitBtnEmailClick()
{
    const QString map = mailboxMapShown();
    MailOpdracht mail;
    const Dataset &clients = FGlobals->OpdrachtgeverTable;
    if (clients.isActive() && clients.hasField(u"Email"_s))
        mail.aan = clients.asString(u"Email"_s);
    mail.onderwerp = eigenschappen().MailOnderwerp;
    mail.tekst = mailTekst(eigenschappen().MailAanhef, eigenschappen().MailRegel, eigenschappen().MailAfsluiting);
    if (!map.isEmpty())
        for (const QString &name : selectedMailboxFiles())
            mail.bijlagen << mailboxBestand(map, name);
    if (eigenschappen().MailActie == 0)
        toonMail(mail);
    else if (eigenschappen().MailActie == 1)
        verstuurMail(mail, eigenschappen().Sendmail);
}

} // namespace klusvel
