// Figures of the work-order report in the main window on a database with years of data: one PDF,
// a thousand PDFs with the resident memory after the first hundred and at the end, one PDF with a
// 5000 x 5000 logo, and the preview shown on screen. Beside them, the floor: one empty page written by the PDF writer
// alone.
//
//   bench_report [--db FILE] [google benchmark options]
//
// Without --db it makes one with klusvel-gendb (100,000 work orders, 5,000 clients, 20,000 parts)
// in a temporary folder. Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <QWindow>

#include "benchdb.h"
#include "benchwindow.h"
#include "data/eigenschappen.h"
#include "reports/rapportpreview.h"
#include "reports/tfrapport.h"
#include "shell/klusvel.h"

using namespace klusvel;

namespace {

QString g_db;

/// The main window with the report form, its output going into a temporary export folder.
struct ReportWindow {
    ReportWindow()
    {
        paths().Exportpad = folder.path() + QStringLiteral("/Export/");
        paths().Mailboxpad = folder.path() + QStringLiteral("/Mailbox/");
        QDir().mkpath(paths().Exportpad);
        QDir().mkpath(paths().Mailboxpad);
        eigenschappen().Mailopslag = 0;
        bench::startMainWindow(g_db);
        startup().FRapport = new TFRapport(startup().FMain);
    }
    ~ReportWindow()
    {
        bench::closeMainWindow();
        startup().FRapport = nullptr;
    }
    QTemporaryDir folder;
};

void BM_EmptyPdfPage(benchmark::State &state)
{
    QTemporaryDir folder;
    for (auto _ : state) {
        QPdfWriter writer(folder.path() + QStringLiteral("/leeg.pdf"));
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, 10, 10), Qt::white);
    }
}
BENCHMARK(BM_EmptyPdfPage)->Unit(benchmark::kMillisecond);

// "Klusvel" > "PDF" on the current work order: fill, write, the client list taken up again.
void BM_WorkOrderPdf(benchmark::State &state)
{
    ReportWindow window;
    for (auto _ : state)
        startup().FMain->PDF4Click();
}
BENCHMARK(BM_WorkOrderPdf)->Unit(benchmark::kMillisecond);

// "PDF" with a 5000 x 5000 logo, as a camera or a designer may hand it over: each PDF takes the logo
// at the size its box needs, read once; the counter gives the size of the file written.
void BM_WorkOrderPdfLargeLogo(benchmark::State &state)
{
    ReportWindow window;
    QImage logo(5000, 5000, QImage::Format_RGB32);
    for (int y = 0; y < logo.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(logo.scanLine(y));
        for (int x = 0; x < logo.width(); ++x)
            line[x] = qRgb(x % 256, y % 256, (x * y) % 256);
    }
    const QString pad = window.folder.path() + QStringLiteral("/logo.png");
    if (!logo.save(pad))
        bench::fail(QStringLiteral("cannot write the logo"));
    eigenschappen().bedrijfslogo = pad;
    for (auto _ : state)
        startup().FMain->PDF4Click();
    const QString pdf = paths().Exportpad + QStringLiteral("klusvel") +
                        FGlobals->Bontable.asString(QStringLiteral("bonnr")) + QStringLiteral(".pdf");
    state.counters["pdf_KiB"] = static_cast<double>(QFileInfo(pdf).size()) / 1024.0;
    eigenschappen().bedrijfslogo.clear();
}
BENCHMARK(BM_WorkOrderPdfLargeLogo)->Unit(benchmark::kMillisecond);

// A thousand PDFs of consecutive work orders; memory must stay flat after the first hundred.
void BM_ThousandPdfs(benchmark::State &state)
{
    ReportWindow window;
    double after100 = 0;
    for (auto _ : state) {
        FGlobals->Bontable.first();
        for (int i = 0; i < 1000; ++i) {
            startup().FMain->PDF4Click();
            FGlobals->Bontable.next();
            QCoreApplication::processEvents();
            if (i == 99)
                after100 = bench::residentMiB();
        }
    }
    const double end = bench::residentMiB();
    state.counters["rss_after_100_MiB"] = after100;
    state.counters["rss_after_1000_MiB"] = end;
    state.counters["growth_MiB"] = end - after100;
}
BENCHMARK(BM_ThousandPdfs)->Unit(benchmark::kMillisecond)->Iterations(1);

// "Klusvel" > "Rapport": from the command until the preview window is on screen with its page drawn.
void BM_PreviewShown(benchmark::State &state)
{
    ReportWindow window;
    for (auto _ : state) {
        startup().FMain->Rapport5Click();
        RapportPreview *preview = startup().FRapport->preview();
        while (!preview->windowHandle() || !preview->windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        preview->previewWidget()->repaint();
        state.PauseTiming();
        preview->close();
        while (startup().FRapport->preview())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FGlobals->Bontable.next();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PreviewShown)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv) { return bench::runWindowBenchmarks(argc, argv, g_db); }
