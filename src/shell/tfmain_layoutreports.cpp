// The main window's layout report commands: the three list overviews, the hour and parts
// reports, and opening a layout of one's own.

#include <QDir>
#include <QFileDialog>
#include <QLabel>

#include "data/globals.h"
#include "data/meldingen.h"
#include "reports/layoutreports.h"
#include "reports/tfdesigner.h"
#include "reports/uurtabellen.h"
#include "data/eigenschappen.h"
#include "shell/tfmain.h"

namespace klusvel {

namespace {

/// The in-memory tables of the hour reports, made on first use and kept with the data module.
UurTabellen &uurTabellen()
{
    static UurTabellen *tabellen = nullptr;
    if (!tabellen) {
        tabellen = new UurTabellen(FGlobals);
        QObject::connect(tabellen, &QObject::destroyed, [] { tabellen = nullptr; });
    }
    return *tabellen;
}

rpt::Environment reportEnvironment(const TFMain &main)
{
    rpt::Environment env;
    env.sources[QStringLiteral("BonSource")] = &FGlobals->Bontable;
    env.sources[QStringLiteral("OpdrachtgeverSource")] = &FGlobals->OpdrachtgeverTable;
    env.sources[QStringLiteral("OnderdeelSource")] = &FGlobals->OnderdeelTable;
    env.sources[QStringLiteral("DagSource")] = &uurTabellen().DagTable;
    env.sources[QStringLiteral("TabSource")] = &uurTabellen().TabTable;
    if (main.PanelRapportLabels)
        for (const QLabel *label : main.PanelRapportLabels->findChildren<QLabel *>())
            env.labels.insert(label->objectName(), label->text());
    env.logoPath = bedrijfslogo;
    return env;
}

void preview(TFMain &main, const QString &layout)
{
    previewLayout(layoutPath(Rapportpad, layout), reportEnvironment(main), &main);
}

void pdf(TFMain &main, const QString &layout, const QString &pdfName)
{
    const QString target = Exportpad + pdfName;
    if (exportLayout(layoutPath(Rapportpad, layout), reportEnvironment(main), target))
        Toon_Melding(QStringLiteral("Created: ") + target);
}

void makeHourTables(TFMain &main, const QString &sort)
{
    UurTermen termen{main.LabelWerktijd ? main.LabelWerktijd->text() : QString(),
                     main.LabelOverwerk ? main.LabelOverwerk->text() : QString(),
                     main.LabelReistijd ? main.LabelReistijd->text() : QString()};
    uurTabellen().Maak_Dag_Tab(FGlobals->Bontable, termen);
    if (!sort.isEmpty())
        uurTabellen().setDagSort(sort);
}

/// The layout file the user picks in the report folder; empty on Cancel.
QString chooseLayout(QWidget &parent)
{
    QFileDialog dialog(&parent, QStringLiteral("Open Rapport"));
    dialog.setObjectName(QStringLiteral("OpenDialogQR"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Both spellings: the program's own layouts end in ".qr2", the designer saves ".QR2".
    dialog.setNameFilter(QStringLiteral("Reports (*.QR2 *.qr2)"));
    dialog.setDirectory(Rapportpad.endsWith(u'/') ? Rapportpad.chopped(1) : Rapportpad);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

const QString kDatumMonteur = QStringLiteral("datum;monteur");
const QString kMonteurDatum = QStringLiteral("monteur;datum");

} // namespace

void TFMain::Rapport2Click() { preview(*this, QStringLiteral("klusvelnen.qr2")); }
void TFMain::PDF1Click() { pdf(*this, QStringLiteral("klusvelnen.qr2"), QStringLiteral("klusvelnen.pdf")); }
void TFMain::Rapport3Click() { preview(*this, QStringLiteral("opdrachtgevers.qr2")); }
void TFMain::PDF2Click() { pdf(*this, QStringLiteral("opdrachtgevers.qr2"), QStringLiteral("opdrachtgevers.pdf")); }
void TFMain::Rapport4Click() { preview(*this, QStringLiteral("onderdelen.qr2")); }
void TFMain::PDF3Click() { pdf(*this, QStringLiteral("onderdelen.qr2"), QStringLiteral("onderdelen.pdf")); }

void TFMain::UrenDatumMonteurRapportClick()
{
    makeHourTables(*this, kDatumMonteur);
    preview(*this, QStringLiteral("uren-datum-monteur.qr2"));
}

void TFMain::UrenDatumMonteurPDFClick()
{
    makeHourTables(*this, kDatumMonteur);
    pdf(*this, QStringLiteral("uren-datum-monteur.qr2"), QStringLiteral("uren-datum-monteur.pdf"));
}

void TFMain::UrenMonteurDatumRapportClick()
{
    makeHourTables(*this, kMonteurDatum);
    preview(*this, QStringLiteral("uren-monteur-datum.qr2"));
}

void TFMain::UrenMonteurDatumPDFClick()
{
    makeHourTables(*this, kMonteurDatum);
    pdf(*this, QStringLiteral("uren-monteur-datum.qr2"), QStringLiteral("uren-monteur-datum.pdf"));
}

void TFMain::LijstUORapportClick()
{
    makeHourTables(*this, QString());
    preview(*this, QStringLiteral("lijst.qr2"));
}

void TFMain::LijstUOPdfClick()
{
    makeHourTables(*this, QString());
    pdf(*this, QStringLiteral("lijst.qr2"), QStringLiteral("lijst.pdf"));
}

// In the report folder, where "Bewerk" and the reports look: the current folder follows the client
// list and would hide the new layout in a client's mailbox.
void TFMain::Nieuw1Click()
{
    editLayout(layoutPath(Rapportpad, QStringLiteral("nieuw.QR2")), reportEnvironment(*this), this);
}

void TFMain::Bewerk1Click()
{
    const QString chosen = chooseLayout(*this);
    if (!chosen.isEmpty())
        editLayout(chosen, reportEnvironment(*this), this);
}

void TFMain::Bekijk1Click()
{
    const QString chosen = chooseLayout(*this);
    if (!chosen.isEmpty())
        previewLayout(chosen, reportEnvironment(*this), this);
}

} // namespace klusvel
