// What a hostile layout costs: each script that once ran unbounded inside a built-in, or grew the
// program step by step, and each section query that once held the window or exhausted its memory,
// with the time until it is refused or stopped and the peak resident memory afterwards (the
// budgets: a script 0.4 s and 512 MiB over the report's start, a query 10 s, 256 MB of rows and
// 16 MB per value).
//
//   QT_QPA_PLATFORM=offscreen bench_hostilelayouts [--db FILE] [google benchmark options]
//
// Without --db it makes one with klusvel-gendb (100,000 work orders) in a temporary folder, which
// the queries read. Run a case alone (--benchmark_filter) for its own peak memory.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "benchdb.h"
#include "data/errors.h"
#include "reports/layout.h"
#include "reports/reportengine.h"
#include "reports/sectionquery.h"

using namespace klusvel;

namespace {

QString g_db;

void script(benchmark::State &state, const char *expression)
{
    rpt::Layout l;
    rpt::Band title;
    title.kind = rpt::BandKind::Title;
    rpt::Element e;
    e.kind = rpt::ElementKind::Expression;
    e.rect = QRectF(0, 0, 200, 12);
    e.text = QString::fromLatin1(expression);
    title.elements.push_back(e);
    l.bands.push_back(title);
    for (auto _ : state) {
        rpt::Report report(l, rpt::Environment{});
        report.layOut();
        benchmark::DoNotOptimize(report.pageCount());
    }
    state.counters["peak MiB"] = bench::statusMiB("VmHWM:");
}

void query(benchmark::State &state, const char *sql)
{
    for (auto _ : state) {
        try {
            rpt::SectionQuery q(g_db, QString::fromLatin1(sql), [] { return true; });
            benchmark::DoNotOptimize(&q);
        } catch (const Error &) {
        }
    }
    state.counters["peak MiB"] = bench::statusMiB("VmHWM:");
}

const char *const kScripts[][2] = {
    {"json_nested", "(function () { var o = {}; for (var i = 0; i < 40; i++) o = {a: o, b: o}; "
                    "return JSON.stringify(o); })()"},
    {"repeat_2e29", "'x'.repeat(2**29)"},
    {"arraybuffer_2e31", "new ArrayBuffer(2**31 - 1)"},
    {"fill_2e26", "Array(2**26).fill(0)"},
    {"doubling", "(function () { var s = 'x'; for (;;) s += s; })()"},
    {"push_forever", "(function () { var a = []; for (;;) a.push('abcdefghijklmnop' + a.length); })()"},
    {"endless_loop", "(function () { for (;;) {} })()"},
};

const char *const kQueries[][2] = {
    {"printf_9e8", "SELECT printf('%.*c', 900000000, 'x')"},
    {"printf_9e8_literal", "SELECT printf('%.900000000c', 'x')"},
    {"format_9e8_negative", "SELECT format('%.*c', -900000000, 'x')"},
    {"zeroblob_9e8", "SELECT zeroblob(900000000)"},
    {"slow_printf_rows", "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r LIMIT 100000) "
                         "SELECT sum(length(printf('%.*c', 15000000 + n % 2, 'x'))) FROM r"},
    {"many_bytes", "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r LIMIT 100000) "
                   "SELECT printf('%.*c', 15000000, 'x') FROM r"},
    {"endless", "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT count(*) FROM r"},
    {"whole_bon", "SELECT * FROM bon"},
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    for (const auto &c : kScripts)
        benchmark::RegisterBenchmark((std::string("script/") + c[0]).c_str(), script, c[1])
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    for (const auto &c : kQueries)
        benchmark::RegisterBenchmark((std::string("query/") + c[0]).c_str(), query, c[1])
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    const int rc = bench::runBenchmarks(argc, argv, g_db);
    std::printf("peak resident memory: %.1f MiB\n", bench::statusMiB("VmHWM:"));
    return rc;
}
