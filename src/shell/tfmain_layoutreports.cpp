// The main window's layout report commands: the three list overviews, the hour and parts
// reports, and opening a layout of one's own.

#include <memory>
#include <optional>

#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>

#include "data/eigenschappen.h"
#include "data/errors.h"
#include "data/globals.h"
#include "data/meldingen.h"
#include "reports/layoutreports.h"
#include "reports/tfdesigner.h"
#include "reports/uurtabellen.h"
#include "shell/tfmain.h"
#include "spreadsheets/spreadsheetprogress.h"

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
    env.labels = main.rapportLabels();
    env.logoPath = eigenschappen().bedrijfslogo;
    return env;
}

void preview(TFMain &main, const QString &layout)
{
    previewLayout(layoutPath(paths().Rapportpad, layout), reportEnvironment(main), &main);
}

/// The progress of a report command over its steps: `from` to `to` of the dialog's range for one.
UurTabellen::Progress step(SpreadsheetProgressDialog &dialog, qint64 from, qint64 to)
{
    // Twenty times a second is enough for the eye; every call would cost the work its speed.
    auto shown = std::make_shared<QElapsedTimer>();
    return [&dialog, from, to, shown](qint64 done, qint64 total) {
        if (shown->isValid() && shown->elapsed() < 50)
            return !dialog.wasCanceled();
        shown->start();
        // A step that cannot tell how far it is (the layout's own queries) shows the busy bar.
        if (total <= 0)
            return dialog.update(0, 0);
        return dialog.update(from + std::min(done, total) * (to - from) / total, 1000);
    };
}

/// Runs a report command: the hour tables first when `sort` is given ("" keeps the sort), then the
/// preview, or the PDF named `pdfName`. Long work shows its progress with "Annuleren", which stops
/// the command without a message.
void report(TFMain &main, const QString &layout, const QString &pdfName, const std::optional<QString> &sort)
{
    const QString target = paths().Exportpad + pdfName;
    bool exported = false;
    {
        SpreadsheetProgressDialog progress(QStringLiteral("Rapport maken…"), &main);
        const qint64 tablesPart = !sort ? 0 : pdfName.isEmpty() ? 1000 : 400;
        if (sort) {
            uurTabellen().Maak_Dag_Tab(FGlobals->Bontable, main.uurTermen(), step(progress, 0, tablesPart), *sort);
        }
        if (!pdfName.isEmpty())
            exported = exportLayout(layoutPath(paths().Rapportpad, layout), reportEnvironment(main), target,
                                    step(progress, tablesPart, 1000));
    }
    if (pdfName.isEmpty())
        preview(main, layout);
    else if (exported)
        Toon_Melding(QStringLiteral("Created: ") + target);
}

void pdf(TFMain &main, const QString &layout, const QString &pdfName) { report(main, layout, pdfName, std::nullopt); }

/// The layout file the user picks in the report folder; empty on Cancel.
QString chooseLayout(QWidget &parent)
{
    QFileDialog dialog(&parent, QStringLiteral("Open Rapport"));
    dialog.setObjectName(QStringLiteral("OpenDialogQR"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Both spellings: the program's own layouts end in ".qr2", the designer saves ".QR2".
    dialog.setNameFilter(QStringLiteral("Reports (*.QR2 *.qr2)"));
    dialog.setDirectory(paths().Rapportpad.endsWith(u'/') ? paths().Rapportpad.chopped(1) : paths().Rapportpad);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

const QString kDatumMonteur = QStringLiteral("datum;monteur");
const QString kMonteurDatum = QStringLiteral("monteur;datum");

} // namespace

QHash<QString, QString> TFMain::rapportLabels() const
{
    QHash<QString, QString> labels;
    if (PanelRapportLabels)
        for (const QLabel *label : PanelRapportLabels->findChildren<QLabel *>())
            labels.insert(label->objectName(), label->text());
    return labels;
}

UurTermen TFMain::uurTermen() const
{
    return {LabelWerktijd ? LabelWerktijd->text() : QString(), LabelOverwerk ? LabelOverwerk->text() : QString(),
            LabelReistijd ? LabelReistijd->text() : QString()};
}

void TFMain::Rapport2Click() { preview(*this, QStringLiteral("klusvelnen.qr2")); }
void TFMain::PDF1Click() { pdf(*this, QStringLiteral("klusvelnen.qr2"), QStringLiteral("klusvelnen.pdf")); }
void TFMain::Rapport3Click() { preview(*this, QStringLiteral("opdrachtgevers.qr2")); }
void TFMain::PDF2Click() { pdf(*this, QStringLiteral("opdrachtgevers.qr2"), QStringLiteral("opdrachtgevers.pdf")); }
void TFMain::Rapport4Click() { preview(*this, QStringLiteral("onderdelen.qr2")); }
void TFMain::PDF3Click() { pdf(*this, QStringLiteral("onderdelen.qr2"), QStringLiteral("onderdelen.pdf")); }

void TFMain::UrenDatumMonteurRapportClick()
{
    report(*this, QStringLiteral("uren-datum-monteur.qr2"), {}, kDatumMonteur);
}

void TFMain::UrenDatumMonteurPDFClick()
{
    report(*this, QStringLiteral("uren-datum-monteur.qr2"), QStringLiteral("uren-datum-monteur.pdf"), kDatumMonteur);
}

void TFMain::UrenMonteurDatumRapportClick()
{
    report(*this, QStringLiteral("uren-monteur-datum.qr2"), {}, kMonteurDatum);
}

void TFMain::UrenMonteurDatumPDFClick()
{
    report(*this, QStringLiteral("uren-monteur-datum.qr2"), QStringLiteral("uren-monteur-datum.pdf"), kMonteurDatum);
}

void TFMain::LijstUORapportClick() { report(*this, QStringLiteral("lijst.qr2"), {}, QString()); }

void TFMain::LijstUOPdfClick() { report(*this, QStringLiteral("lijst.qr2"), QStringLiteral("lijst.pdf"), QString()); }

// In the report folder, where "Bewerk" and the reports look: the current folder follows the client
// list and would hide the new layout in a client's mailbox.
void TFMain::Nieuw1Click()
{
    editLayout(layoutPath(paths().Rapportpad, QStringLiteral("nieuw.QR2")), reportEnvironment(*this), this);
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
