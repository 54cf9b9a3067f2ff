/*
 * Builds the modeless settings dialog and moves values between its widgets and the shared settings
 * in eigenschappen(). The free routines reach the dialog only through startup().FEigenschappen: a
 * non-spontaneous show calls Toon_Eigenschappen to fill the widgets, and OK calls
 * Assign_Eigenschappen, then Save_Eigenschappen, then accept. Every way of closing ends in
 * FormClose, which clears that pointer, and WA_DeleteOnClose then frees the dialog. RadioGroup
 * wraps a QButtonGroup so that a column of radio buttons reads and writes as one item index. The
 * logo is held twice: as a decoded image to show, and as the file's own bytes to write back.
 */
#include "shell/tfeigenschappen.h"

#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "data/eigenschappen.h"
#include "data/errors.h"
#include "data/globals.h"
#include "data/meldingen.h"
#include "data/savefile.h"
#include "reports/tfrapport.h"
#include "shell/application.h"
#include "shell/klusvel.h"
#include "shell/tfmain.h"
#include "sync/cloud.h"
#include "widgets/modelessdialog.h"
#include "widgets/standarderror.h"

namespace klusvel {

// --- RadioGroup ---------------------------------------------------------------------------------

RadioGroup::RadioGroup(const QString &caption, const QStringList &items, QWidget *parent)
    : QGroupBox(caption, parent), m_buttons(new QButtonGroup(this))
{
    // Each button's id in the group is its position in items, so ids 0..n-1 are exactly the item
    // indexes that itemIndex and setItemIndex use.
    auto *layout = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), this);
        m_buttons->addButton(button, i);
        layout->addWidget(button);
    }
    layout->addStretch();
}

// QButtonGroup::checkedId gives -1 when no button is checked, which is how "none selected" comes
// out.
int RadioGroup::itemIndex() const { return m_buttons->checkedId(); }

void RadioGroup::setItemIndex(int index)
{
    // A valid index finds its button; checking it unchecks the others, since the group is
    // exclusive.
    if (QAbstractButton *button = m_buttons->button(index)) {
        button->setChecked(true);
        return;
    }
    // An index outside the items selects none; an exclusive group only lets go of its choice
    // when it is not exclusive for a moment.
    m_buttons->setExclusive(false);
    // For example, setItemIndex(-1) or setItemIndex(2) on a two-item group leaves every button
    // unchecked, and itemIndex then reports -1.
    for (QAbstractButton *button : m_buttons->buttons())
        button->setChecked(false);
    m_buttons->setExclusive(true);
}

// Null for an index that has no button.
QWidget *RadioGroup::item(int index) const { return m_buttons->button(index); }

// --- TFEigenschappen ----------------------------------------------------------------------------

namespace {

// The object names match the field names, so the widgets can be found by name with findChild.
QLineEdit *makeEdit(const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QCheckBox *makeCheckBox(const char *name, const QString &caption, QWidget *parent)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QGroupBox *makeGroup(const char *name, const QString &caption, QWidget *parent)
{
    auto *group = new QGroupBox(caption, parent);
    group->setObjectName(QLatin1String(name));
    return group;
}

/// The picture formats the logo may have: every format the program can read.
QString pictureFilter()
{
    QStringList patterns;
    // The list holds whatever image plugins the Qt installation has; with only png and jpg it
    // gives "Afbeeldingen (*.png *.jpg);;Alle bestanden (*)".
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("Afbeeldingen (%1);;Alle bestanden (*)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace

TFEigenschappen::TFEigenschappen(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FEigenschappen"));
    setWindowTitle(QStringLiteral("Eigenschappen"));
    // Set on the dialog, so every child widget inherits it unless it sets its own.
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // Together with the pointer cleared in FormClose and in the destructor, this lets
    // Toon_FEigenschappen build a new dialog on each open.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    resize(939, 507);

    // The settings scroll on a small screen; OK and Cancel stay below them, always in view.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ScrollBoxEigenschappen"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The frame grows with the viewport, so the two columns use the full width and the scroll bars
    // appear only when the window is smaller than the content.
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *frame = new QFrame(scroll);
    frame->setObjectName(QStringLiteral("Panel1"));
    scroll->setWidget(frame);
    frame->setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(frame);

    // Both columns get equal stretch, so extra width is split evenly between them.
    grid->addLayout(buildLeftColumn(frame), 0, 0);
    grid->addLayout(buildRightColumn(frame), 0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // The buttons go into the dialog's own layout, not into the scrolled frame.
    QLayout *buttons = buildButtons();

    // Stretch 1 gives the scroll area all the extra height; the button row keeps its natural
    // height.
    auto *main = new QVBoxLayout(this);
    main->addWidget(scroll, 1);
    main->addLayout(buttons);

    // What the handlers throw (a database that won't open, a file that can't be written) goes to
    // the standard error box; the dialog then stays open.
    connect(BitBtnOK, &QPushButton::clicked, this, guard(this, &TFEigenschappen::BitBtnOKClick));
    connect(BitBtnCancel, &QPushButton::clicked, this, guard(this, &TFEigenschappen::BitBtnCancelClick));
    connect(ButtonVerbinden, &QPushButton::clicked, this, guard(this, &TFEigenschappen::ButtonVerbindenClick));
    // Every way of closing (the buttons, Escape, the close box) ends in finished().
    connect(this, &QDialog::finished, this, guard([this]() { FormClose(); }));
}

QVBoxLayout *TFEigenschappen::buildLeftColumn(QFrame *frame)
{
    // Left column: database, server account, footers.
    auto *left = new QVBoxLayout;
    auto *labelDb = new QLabel(QStringLiteral("DATABASE"), frame);
    labelDb->setObjectName(QStringLiteral("LabelDB"));
    EditDB = makeEdit("EditDB", frame);
    // The dialog filters EditDB's events to catch a double-click, which opens the file chooser.
    EditDB->installEventFilter(this);
    left->addWidget(labelDb);
    left->addWidget(EditDB);

    auto *sync = makeGroup("GroupBoxSync", QStringLiteral("SYNCHRONISATIE"), frame);
    auto *syncGrid = new QGridLayout(sync);
    EditGebruiker = makeEdit("EditGebruiker", sync);
    EditWachtwoord = makeEdit("EditWachtwoord", sync);
    EditWachtwoord->setEchoMode(QLineEdit::Password);
    EditServer = makeEdit("EditServer", sync);
    // Labels and edits pair up by position: label i goes in row 0 and edit i in row 1 of column i,
    // so both lists must keep the same order and length.
    const QStringList accountLabels{QStringLiteral("Gebruiker"), QStringLiteral("Wachtwoord"),
                                    QStringLiteral("Server")};
    const QList<QLineEdit *> accountEdits{EditGebruiker, EditWachtwoord, EditServer};
    for (int i = 0; i < accountLabels.size(); ++i) {
        auto *label = new QLabel(accountLabels.at(i), sync);
        label->setObjectName(QStringLiteral("Label") + accountLabels.at(i));
        label->setBuddy(accountEdits.at(i));
        syncGrid->addWidget(label, 0, i);
        syncGrid->addWidget(accountEdits.at(i), 1, i);
    }
    CBAutoSyncDown = makeCheckBox("CBAutoSyncDown", QStringLiteral("AutoSync Download"), sync);
    CBAutoSyncUp = makeCheckBox("CBAutoSyncUp", QStringLiteral("AutoSync Upload"), sync);
    ButtonVerbinden = new QPushButton(QStringLiteral("Verbinden"), sync);
    ButtonVerbinden->setObjectName(QStringLiteral("ButtonVerbinden"));
    // Without this, Enter in the sync group could press Verbinden rather than OK.
    ButtonVerbinden->setAutoDefault(false);
    syncGrid->addWidget(CBAutoSyncDown, 2, 0);
    syncGrid->addWidget(CBAutoSyncUp, 2, 1);
    syncGrid->addWidget(ButtonVerbinden, 2, 2);
    left->addWidget(sync);

    auto *labelFooters = new QLabel(QStringLiteral("FOOTERS"), frame);
    labelFooters->setObjectName(QStringLiteral("LabelFooters"));
    EditFooter1 = makeEdit("EditFooter1", frame);
    EditFooter2 = makeEdit("EditFooter2", frame);
    EditFooter3 = makeEdit("EditFooter3", frame);
    left->addWidget(labelFooters);
    left->addWidget(EditFooter1);
    left->addWidget(EditFooter2);
    left->addWidget(EditFooter3);

    auto *logoFrame = new QFrame(frame);
    logoFrame->setObjectName(QStringLiteral("PanelLogo"));
    logoFrame->setFrameShape(QFrame::StyledPanel);
    auto *logoLayout = new QVBoxLayout(logoFrame);
    ImageLogo = new QLabel(logoFrame);
    ImageLogo->setObjectName(QStringLiteral("ImageLogo"));
    ImageLogo->setAlignment(Qt::AlignCenter);
    ImageLogo->setToolTip(QStringLiteral("Dubbelklik voor logo"));
    ImageLogo->setMinimumSize(200, 80);
    // Ignored keeps the label's size from following the scaled pixmap; otherwise each new pixmap
    // could enlarge the label, trigger another Resize in eventFilter and rescale again.
    ImageLogo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // The filter catches both the double-click that picks a logo and the resizes that rescale it.
    ImageLogo->installEventFilter(this);
    logoLayout->addWidget(ImageLogo);
    // Stretch 1 gives the logo box all the height left over in the column.
    left->addWidget(logoFrame, 1);
    return left;
}

QVBoxLayout *TFEigenschappen::buildRightColumn(QFrame *frame)
{
    // Right column: mail and work-order numbering.
    auto *right = new QVBoxLayout;
    auto *mail = makeGroup("GroupBoxMail", QStringLiteral("MAIL"), frame);
    auto *mailGrid = new QGridLayout(mail);
    // Each label sits close over its edit, so the dialog keeps its size of 939 x 507.
    mailGrid->setVerticalSpacing(2);
    EditOnderwerp = makeEdit("EditOnderwerp", mail);
    EditAanhef = makeEdit("EditAanhef", mail);
    EditRegel = makeEdit("EditRegel", mail);
    EditAfsluiting = makeEdit("EditAfsluiting", mail);
    const QStringList mailLabels{QStringLiteral("Onderwerp"), QStringLiteral("Aanhef"), QStringLiteral("Regel"),
                                 QStringLiteral("Afsluiting")};
    const QList<QLineEdit *> mailEdits{EditOnderwerp, EditAanhef, EditRegel, EditAfsluiting};
    for (int i = 0; i < mailLabels.size(); ++i) {
        auto *label = new QLabel(mailLabels.at(i), mail);
        label->setObjectName(QStringLiteral("Label") + mailLabels.at(i));
        label->setBuddy(mailEdits.at(i));
        // Label i goes in row 2i and its edit in row 2i+1, both spanning two columns; four items
        // fill rows 0 to 7, so the radio groups go in row 8.
        mailGrid->addWidget(label, 2 * i, 0, 1, 2);
        mailGrid->addWidget(mailEdits.at(i), 2 * i + 1, 0, 1, 2);
    }
    RadioGroupActie =
        new RadioGroup(QStringLiteral("Actie"), {QStringLiteral("Tonen"), QStringLiteral("Direct verzenden")}, mail);
    RadioGroupActie->setObjectName(QStringLiteral("RadioGroupActie"));
    RadioGroupOpslag =
        new RadioGroup(QStringLiteral("PDF Opslag"), {QStringLiteral("EXPORT"), QStringLiteral("MAILBOX")}, mail);
    RadioGroupOpslag->setObjectName(QStringLiteral("RadioGroupOpslag"));
    mailGrid->addWidget(RadioGroupActie, 8, 0);
    mailGrid->addWidget(RadioGroupOpslag, 8, 1);
    right->addWidget(mail);

    auto *bonnr = makeGroup("GroupBoxBonnr", QStringLiteral("BONNUMMER"), frame);
    auto *bonnrGrid = new QGridLayout(bonnr);
    // Without a caption or frame the group blends into the BONNUMMER box, with Standaard at index
    // 0 and Prefix at index 1.
    RadioGroupBonnrMth = new RadioGroup(QString(), {QStringLiteral("Standaard"), QStringLiteral("Prefix")}, bonnr);
    RadioGroupBonnrMth->setObjectName(QStringLiteral("RadioGroupBonnrMth"));
    RadioGroupBonnrMth->setFlat(true);
    EditBonnrPrefix = makeEdit("EditBonnrPrefix", bonnr);
    CheckBoxBonnrLengte = makeCheckBox("CheckBoxBonnrLengte", QStringLiteral("Vaste Lengte"), bonnr);
    CheckBoxBonnrVul = makeCheckBox("CheckBoxBonnrVul", QStringLiteral("Gebruik ontbrekende nrs"), bonnr);
    // Spanning rows 0 and 1 puts the second radio button level with row 1.
    bonnrGrid->addWidget(RadioGroupBonnrMth, 0, 0, 2, 1);
    // The prefix edit stands beside the second item, "Prefix".
    bonnrGrid->addWidget(EditBonnrPrefix, 1, 1);
    bonnrGrid->addWidget(CheckBoxBonnrLengte, 2, 0);
    bonnrGrid->addWidget(CheckBoxBonnrVul, 2, 1);
    right->addWidget(bonnr);
    right->addStretch();
    return right;
}

QHBoxLayout *TFEigenschappen::buildButtons()
{
    BitBtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    BitBtnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    // Only OK is the default button, so Enter confirms the dialog.
    BitBtnCancel->setAutoDefault(false);
    BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BitBtnOK->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnCancel);
    buttons->addWidget(BitBtnOK);

    return buttons;
}

TFEigenschappen::~TFEigenschappen()
{
    // Covers a deletion that does not go through finished(), so startup().FEigenschappen never
    // points at a freed dialog.
    if (startup().FEigenschappen == this)
        startup().FEigenschappen = nullptr;
}

bool TFEigenschappen::eventFilter(QObject *watched, QEvent *event)
{
    // A handled double-click returns true, so the edit or label never gets it (no word selection
    // in EditDB).
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == EditDB) {
            // Runs through runGuarded rather than letting the handler's exceptions leave the event
            // filter.
            runGuarded([this]() { EditDBDblClick(); });
            return true;
        }
        if (watched == ImageLogo) {
            runGuarded([this]() { ImageLogoDblClick(); });
            return true;
        }
    } else if (event->type() == QEvent::Resize && watched == ImageLogo) {
        // Resize is not consumed: the label still does its own resize handling after the logo is
        // rescaled to the new size.
        showLogo();
    }
    return QDialog::eventFilter(watched, event);
}

void TFEigenschappen::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Filled when the dialog opens, not when the window system merely shows it again.
    if (!event->spontaneous())
        FormShow();
}

// Toon_Eigenschappen fills the dialog that startup().FEigenschappen points at, not necessarily
// this one.
void TFEigenschappen::FormShow() { Toon_Eigenschappen(); }

void TFEigenschappen::FormClose()
{
    // WA_DeleteOnClose frees the dialog; the next Toon_FEigenschappen makes a fresh one.
    if (startup().FEigenschappen == this)
        startup().FEigenschappen = nullptr;
}

void TFEigenschappen::BitBtnOKClick()
{
    // If Assign_Eigenschappen or Save_Eigenschappen throws, accept is never reached; the guarded
    // connection reports the error and the dialog stays open.
    Assign_Eigenschappen();
    Save_Eigenschappen();
    accept();
}

void TFEigenschappen::BitBtnCancelClick() { reject(); }

void TFEigenschappen::EditDBDblClick()
{
    // Starts in the folder of the path already typed; the filter shows only files named
    // klusvel.db3.
    QFileDialog dialog(this, QStringLiteral("Open DataBase"), QFileInfo(EditDB->text()).path(),
                       QStringLiteral("Klusvel DataBase (klusvel.db3)"));
    dialog.setObjectName(QStringLiteral("OpenDialogDB"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The edit gets an absolute path with native separators, the same form that
    // Assign_Eigenschappen compares with dbkl to detect a change.
    EditDB->setText(QDir::toNativeSeparators(QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath()));
}

void TFEigenschappen::ImageLogoDblClick()
{
    QFileDialog dialog(this, QString(), QString(), pictureFilter());
    dialog.setObjectName(QStringLiteral("OpenPictureDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    // loadLogo throws on an unreadable picture, so the temporary name below is set only after a
    // successful load.
    loadLogo(file);
    // Written into the report folder only when OK takes the dialog over.
    eigenschappen().Bedrijfslogotemp = paths().Rapportpad + QFileInfo(file).fileName();
}

void TFEigenschappen::ButtonVerbindenClick() { Test_Connect_Cloud(); }

void Test_Connect_Cloud()
{
    // The button uses the text in the open dialog's edits, not the saved settings, so the account
    // can be tried before OK; EditServer is not passed.
    if (!startup().FEigenschappen)
        return;
    Toon_Melding(testConnectCloud(startup().FEigenschappen->EditGebruiker->text(),
                                  startup().FEigenschappen->EditWachtwoord->text()));
}

void TFEigenschappen::loadLogo(const QString &fileName)
{
    // No logo chosen yet: nothing to open (Qt would complain on the terminal about the empty name).
    if (fileName.isEmpty())
        throw Error(QStringLiteral("Geen logo gekozen"));
    // The whole file is read first, so the exact bytes are kept for saveLogo and the picture is
    // decoded from memory.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("%1: %2").arg(fileName, file.errorString()));
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    // QImageReader works out the format from the bytes, so the file name's extension does not
    // matter.
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull())
        throw Error(QStringLiteral("%1: %2").arg(fileName, reader.errorString()));
    // Both members change only after a successful read; a failed load leaves the earlier logo and
    // its bytes as they were.
    m_logo = std::move(image);
    m_logoBytes = std::move(bytes);
    showLogo();
}

void TFEigenschappen::saveLogo(const QString &fileName) const
{
    if (m_logo.isNull())
        return;
    // The original bytes are written unchanged, not re-encoded from m_logo, so format and quality
    // stay the same.
    writeWholeFile(fileName, m_logoBytes, QStringLiteral("Unable to write to %1").arg(fileName));
}

void TFEigenschappen::showLogo()
{
    if (m_logo.isNull())
        return;
    // Centred, in proportion, as large as the box allows.
    ImageLogo->setPixmap(
        QPixmap::fromImage(m_logo.scaled(ImageLogo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// --- Routines -----------------------------------------------------------------------------------

void Toon_FEigenschappen() { showModeless(startup().FEigenschappen); }

void Toon_Eigenschappen()
{
    TFEigenschappen *d = startup().FEigenschappen;
    // With no open dialog there is nothing to fill.
    if (!d)
        return;
    d->EditDB->setText(eigenschappen().dbkl);
    d->EditGebruiker->setText(eigenschappen().CloudUser);
    d->EditWachtwoord->setText(eigenschappen().CloudWW);
    d->EditServer->setText(eigenschappen().CloudServer);
    d->CBAutoSyncDown->setChecked(eigenschappen().AutoSyncDown);
    d->CBAutoSyncUp->setChecked(eigenschappen().AutoSyncUp);
    // Only footers 1 to 3 go to the edits; index 0 is not used here.
    d->EditFooter1->setText(eigenschappen().footers[1]);
    d->EditFooter2->setText(eigenschappen().footers[2]);
    d->EditFooter3->setText(eigenschappen().footers[3]);
    try {
        // A failed load keeps whatever logo the dialog already holds.
        d->loadLogo(eigenschappen().bedrijfslogo);
    } catch (const Error &) {
        // No logo, or one that can't be read: the box stays as it was.
    }
    d->EditOnderwerp->setText(eigenschappen().MailOnderwerp);
    d->EditAanhef->setText(eigenschappen().MailAanhef);
    d->EditRegel->setText(eigenschappen().MailRegel);
    d->EditAfsluiting->setText(eigenschappen().MailAfsluiting);
    // A stored index with no matching button leaves the group with nothing selected, since
    // setItemIndex unchecks every button.
    d->RadioGroupActie->setItemIndex(eigenschappen().MailActie);
    d->RadioGroupOpslag->setItemIndex(eigenschappen().Mailopslag);
    d->RadioGroupBonnrMth->setItemIndex(eigenschappen().BonnrMth);
    d->EditBonnrPrefix->setText(eigenschappen().BonnrPrefix);
    d->CheckBoxBonnrLengte->setChecked(eigenschappen().BonnrLengte);
    d->CheckBoxBonnrVul->setChecked(eigenschappen().BonnrVul);
}

void Assign_Eigenschappen()
{
    TFEigenschappen *d = startup().FEigenschappen;
    if (!d)
        return;
    // Compared before it is assigned, so the database is reopened only when the path actually
    // changed.
    if (d->EditDB->text() != eigenschappen().dbkl) {
        eigenschappen().dbkl = d->EditDB->text();
        paths().ResultDB = eigenschappen().dbkl;
        // For example, "…/klusvel.db3/" becomes "…/klusvel.db3".
        if (paths().ResultDB.endsWith(QLatin1Char('/')))
            paths().ResultDB.chop(1);
        if (startup().FMain)
            startup().FMain->setPanelText(2, paths().ResultDB);
        // Closes the tables (an unposted edit is dropped) and opens them on the new file.
        if (FGlobals)
            FGlobals->Initialiseer_DB();
    }
    eigenschappen().CloudUser = strip_kzr(d->EditGebruiker->text());
    eigenschappen().CloudWW = d->EditWachtwoord->text();
    eigenschappen().CloudServer = d->EditServer->text();
    eigenschappen().AutoSyncDown = d->CBAutoSyncDown->isChecked();
    eigenschappen().AutoSyncUp = d->CBAutoSyncUp->isChecked();
    eigenschappen().footers[1] = d->EditFooter1->text();
    eigenschappen().footers[2] = d->EditFooter2->text();
    eigenschappen().footers[3] = d->EditFooter3->text();
    // Bedrijfslogotemp is set only by picking a logo with a double-click, so without a new pick
    // the logo file is not written again.
    if (!eigenschappen().Bedrijfslogotemp.isEmpty()) {
        // The report shrinks its logo box to each logo; a new logo starts from the designed box.
        if (QObject *box =
                startup().FRapport ? startup().FRapport->findChild<QObject *>(QStringLiteral("QRImageLogo")) : nullptr)
            box->setProperty("geometry", QRect(1, 1, 496, 97));
        // saveLogo can throw; bedrijfslogo then keeps its old name, and the fields after this
        // point are not taken over.
        d->saveLogo(eigenschappen().Bedrijfslogotemp);
        eigenschappen().bedrijfslogo = eigenschappen().Bedrijfslogotemp;
    }
    eigenschappen().MailOnderwerp = d->EditOnderwerp->text();
    eigenschappen().MailAanhef = d->EditAanhef->text();
    eigenschappen().MailRegel = d->EditRegel->text();
    eigenschappen().MailAfsluiting = d->EditAfsluiting->text();
    // A group with no selection stores -1.
    eigenschappen().MailActie = d->RadioGroupActie->itemIndex();
    eigenschappen().Mailopslag = d->RadioGroupOpslag->itemIndex();
    eigenschappen().BonnrMth = d->RadioGroupBonnrMth->itemIndex();
    eigenschappen().BonnrPrefix = d->EditBonnrPrefix->text();
    eigenschappen().BonnrLengte = d->CheckBoxBonnrLengte->isChecked();
    eigenschappen().BonnrVul = d->CheckBoxBonnrVul->isChecked();
}

} // namespace klusvel
