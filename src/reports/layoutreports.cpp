#include "reports/layoutreports.h"

#include <cstdio>

#include <QDir>
#include <QFileInfo>

#include "data/errors.h"
#include "data/meldingen.h"
#include "reports/tfpreview.h"
#include "spreadsheets/spreadsheetprogress.h"

namespace klusvel {

namespace {
/// Rows laid out between two turns of the window while the first pages of a preview are made.
constexpr int kRowsPerStep = 50;
} // namespace

QString layoutPath(const QString &folder, const QString &name)
{
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QString exact = folder + name;
    if (QFileInfo::exists(exact))
        return exact;
    const QStringList matches = dir.entryList({name}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &m : matches)
        if (m.compare(name, Qt::CaseInsensitive) == 0)
            return folder + m;
    return exact;
}

std::unique_ptr<rpt::Report> openReport(const QString &path, const rpt::Environment &env)
{
    if (!QFileInfo::exists(path))
        return nullptr;
    try {
        return std::make_unique<rpt::Report>(rpt::loadLayout(path), env);
    } catch (const Error &e) {
        throw rpt::unusableLayout(path, e);
    }
}

QString stoppedScriptsMessage(const QString &layoutName, const rpt::Report &report)
{
    const QStringList stopped = report.stoppedScripts();
    if (stopped.isEmpty())
        return {};
    return QStringLiteral("Rapport %1: het script van %2 liep te lang of vroeg te veel geheugen en is afgebroken. Dit "
                          "element toont \"%3\".")
        .arg(layoutName, stopped.join(QStringLiteral(", ")), rpt::kScriptStopped);
}

TFPreview *previewLayout(const QString &path, const rpt::Environment &env, QWidget *parent)
{
    std::unique_ptr<rpt::Report> report;
    {
        // The layout's own queries may take a while: the window keeps painting, "Annuleren" stops.
        SpreadsheetProgressDialog progress(QStringLiteral("Rapport maken…"), parent);
        rpt::Environment withProgress = env;
        withProgress.keepGoing = [&progress] { return progress.update(0, 0); };
        report = openReport(path, withProgress);
        // The first pages, which the window opens on, in small steps between which the window
        // keeps its turn.
        if (report) {
            report->setKeepGoing([&progress] { return progress.update(0, 0); });
            while (report->pageCount() < 2 && !report->layOutSome(kRowsPerStep))
                if (!progress.update(report->rowsLaidOut(), report->rowCount()))
                    throw SilentAbort();
            report->setKeepGoing({}); // the rest follows from the window's timer
        }
    }
    if (!report)
        return nullptr;
    auto *preview = new TFPreview(std::move(report), QFileInfo(path).fileName(), parent);
    preview->showMaximized();
    return preview;
}

bool exportLayout(const QString &path, const rpt::Environment &env, const QString &pdfPath,
                  const rpt::Report::Progress &progress)
{
    rpt::Environment withProgress = env;
    if (progress)
        withProgress.keepGoing = [&progress] { return progress(0, 0); };
    std::unique_ptr<rpt::Report> report = openReport(path, withProgress);
    if (!report)
        return false;
    report->writePdf(pdfPath, progress);
    if (report->clippedCount() > 0) // a fault of the layout, for whoever maintains it
        std::fprintf(stderr, "klusvel: %s: %lld text(s) wider than their element, cut off:\n  %s\n", qPrintable(path),
                     static_cast<long long>(report->clippedCount()),
                     qPrintable(report->clippedTexts().join(QStringLiteral("\n  "))));
    const QString stopped = stoppedScriptsMessage(QFileInfo(path).fileName(), *report);
    if (!stopped.isEmpty())
        Toon_Melding(stopped);
    return true;
}

} // namespace klusvel
