// Figures of the report designer on long layouts: opening a layout of N bands, drawing its top and
// its bottom, clicking its last band, and one edit with its undo, drawn after each. The time per
// band should stay flat as N grows.
//
//   QT_QPA_PLATFORM=offscreen bench_designer [google benchmark options]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUndoStack>

#include "benchdb.h"
#include "reports/layout.h"
#include "reports/tfdesigner.h"

using namespace klusvel;

namespace {

/// A title, then sections of a group header, a detail band and a group footer with a field each.
QString longLayout(const QTemporaryDir &dir, int bands)
{
    rpt::Layout l;
    rpt::Band title;
    title.kind = rpt::BandKind::Title;
    l.bands.push_back(title);
    auto band = [](rpt::BandKind kind, const QString &field) {
        rpt::Band b;
        b.kind = kind;
        b.field = kind == rpt::BandKind::Detail ? QString() : QStringLiteral("monteur");
        rpt::Element e;
        e.kind = rpt::ElementKind::Field;
        e.rect = QRectF(0, 0, 80, 12);
        e.text = field;
        b.elements.push_back(e);
        return b;
    };
    for (int i = 1; i < bands; i += 3) {
        rpt::Section s;
        s.bands = {band(rpt::BandKind::GroupHeader, QStringLiteral("monteur")),
                   band(rpt::BandKind::Detail, QStringLiteral("bonnr")),
                   band(rpt::BandKind::GroupFooter, QStringLiteral("werk1"))};
        l.sections.push_back(s);
    }
    const QString path = dir.filePath(QStringLiteral("lang.QR2"));
    rpt::saveLayout(l, path);
    return path;
}

void BM_DesignerLongLayout(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = longLayout(dir, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TFDesigner d(path, rpt::Environment());
        d.resize(1100, 750);
        d.show();
        auto *scroll = d.findChild<QScrollArea *>();
        scroll->viewport()->grab();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        scroll->viewport()->grab();
        QWidget *canvas = d.findChild<QWidget *>(QStringLiteral("DesignerCanvas"));
        const QPoint last(40, canvas->height() - 40 - 30);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, QPointF(last), canvas->mapToGlobal(QPointF(last)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(canvas, &click);
        }
        d.addElement(d.bandCount() - 1, rpt::ElementKind::Label, QPointF(0, 0), QStringLiteral("Totaal"));
        scroll->viewport()->grab();
        d.undoStack()->undo();
        scroll->viewport()->grab();
    }
    state.counters["bands"] = static_cast<double>(state.range(0));
    state.counters["us_per_band"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_MiB"] = bench::statusMiB("VmHWM:");
}
BENCHMARK(BM_DesignerLongLayout)->Arg(2000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
