/*
 * Tests the report engine and its layout helpers: logo fitting, Dutch number and date formatting,
 * saving and reading layouts, grouped layout with totals and page numbers, and how the script
 * sandbox bounds time and memory. Most tests build the shared hours layout, point its single
 * source at the fixture's work order table and compare `Report::dump()` text or `pdfText` output.
 * A `dump()` line reads page, kind:name, position, size and text, separated by spaces. Timing
 * tests set `env.scriptLimitMs` before each `Report` is built, because the limits apply to the run
 * that follows.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "../workorder/bontestdb.h"
#include "data/errors.h"
#include "pdftext.h"
#include "reports/layout.h"
#include "reports/reportengine.h"
#include "reports/tfpreview.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;

namespace klusvel::test {
namespace {

using rpt::Band;
using rpt::BandKind;
using rpt::Element;
using rpt::ElementKind;

// Builds one element; format and aggregate stay empty unless given, so a plain field prints its
// raw value and sums nothing.
Element el(ElementKind kind, QRectF rect, QString text, QString format = {}, QString aggregate = {})
{
    Element e;
    e.kind = kind;
    e.rect = rect;
    e.text = std::move(text);
    e.format = std::move(format);
    e.aggregate = std::move(aggregate);
    return e;
}

// Builds one band; `field` is only given for group headers and footers, whose band breaks when
// that field's value changes.
Band band(BandKind kind, double height, std::vector<Element> elements, QString field = {})
{
    Band b;
    b.kind = kind;
    b.height = height;
    b.field = std::move(field);
    b.elements = std::move(elements);
    return b;
}

/// A list of work orders grouped by mechanic with hour totals per mechanic and for the report, on
/// a page small enough for the rows to run over several pages.
rpt::Layout hoursLayout()
{
    rpt::Layout l;
    // A6 with 40-unit detail rows makes the six fixture rows run past one page, so page breaks and
    // the `Page / PageCount` footer are exercised.
    l.pageSize = QPageSize::A6;
    l.margins = QMarginsF(20, 20, 20, 20);
    // The title joins a fixed string with the `RapportLabelMonteur` label that `SetUp` puts in
    // `env.labels`; with it the dump shows "Monteur: alle".
    l.bands.push_back(
        band(BandKind::Title, 30,
             {el(ElementKind::Expression, {0, 0, 250, 20}, QStringLiteral("'Monteur: ' + RapportLabelMonteur"))}));
    l.bands.push_back(band(BandKind::PageHeader, 14,
                           {el(ElementKind::Label, {0, 0, 60, 12}, QStringLiteral("Bonnr")),
                            el(ElementKind::Label, {60, 0, 60, 12}, QStringLiteral("Datum")),
                            el(ElementKind::Line, {0, 13, 257, 0}, {})}));
    rpt::Section s;
    // Must match the key `SetUp` puts in `env.sources`, or the `Report` constructor throws, as
    // `BadBindingsAndScriptsAreRefused` shows.
    s.source = QStringLiteral("BonSource");
    s.bands.push_back(band(BandKind::GroupHeader, 14,
                           {el(ElementKind::Field, {0, 0, 200, 12}, QStringLiteral("monteur"))},
                           QStringLiteral("monteur")));
    s.bands.push_back(
        band(BandKind::Detail, 40,
             {el(ElementKind::Field, {0, 0, 60, 12}, QStringLiteral("bonnr")),
              el(ElementKind::Field, {60, 0, 60, 12}, QStringLiteral("datum"), QStringLiteral("date")),
              el(ElementKind::Field, {120, 0, 60, 12}, QStringLiteral("werk1"), QStringLiteral("number:2")),
              el(ElementKind::Expression, {180, 0, 60, 12}, QStringLiteral("werk1 * uurprijswerk"),
                 QStringLiteral("number:2")),
              el(ElementKind::CheckBox, {245, 0, 12, 12}, QStringLiteral("ondertekend"))}));
    // Keyed on the same `monteur` field as the header, so each mechanic's count and `werk1` sum
    // reset at the break: Jansen 4,50, Kees 4,50, Pietersen 22,50.
    s.bands.push_back(band(BandKind::GroupFooter, 14,
                           {el(ElementKind::Field, {0, 0, 60, 12}, QStringLiteral("werk1"), QStringLiteral("count"),
                               QStringLiteral("count")),
                            el(ElementKind::Field, {120, 0, 60, 12}, QStringLiteral("werk1"),
                               QStringLiteral("number:2"), QStringLiteral("sum"))},
                           QStringLiteral("monteur")));
    l.sections.push_back(s);
    l.bands.push_back(band(
        BandKind::Summary, 14,
        {el(ElementKind::Expression, {0, 0, 250, 12}, QStringLiteral("'Totaal ' + count() + ' bonnen'")),
         el(ElementKind::Expression, {120, 0, 60, 12}, QStringLiteral("sum('werk1')"), QStringLiteral("number:2"))}));
    l.bands.push_back(band(BandKind::PageFooter, 12,
                           {el(ElementKind::Expression, {0, 0, 257, 12}, QStringLiteral("Page + ' / ' + PageCount"))}));
    // Right-aligns the page number text at the right edge of the 257-wide box.
    l.bands.back().elements.back().align = Qt::AlignRight;
    return l;
}

// Fixture with six work orders in an open table, bound as `BonSource`; tests may filter or reopen
// the table before building a report.
class ReportEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Jansen's work orders, then Pietersen's, with Kees among them; ids give the table order.
        const QStringList monteurs{QStringLiteral("Jansen"),    QStringLiteral("Jansen"),
                                   QStringLiteral("Kees"),      QStringLiteral("Pietersen"),
                                   QStringLiteral("Pietersen"), QStringLiteral("Pietersen")};
        // Row i gets id `B<i>`, bonnr 100+i, date 2021-03-(i+1), werk1 = 1.5·(i+1) and
        // `ondertekend` alternating 0,1; so werk1 runs 1.5, 3, 4.5, 6, 7.5, 9.
        for (int i = 0; i < monteurs.size(); ++i)
            db.insertBon({{QStringLiteral("id"), QStringLiteral("B%1").arg(i)},
                          {QStringLiteral("bonnr"), QStringLiteral("%1").arg(100 + i)},
                          {QStringLiteral("datum"), QStringLiteral("2021-03-%1").arg(i + 1, 2, 10, QLatin1Char('0'))},
                          {QStringLiteral("monteur"), monteurs[i]},
                          {QStringLiteral("werk1"), 1.5 * (i + 1)},
                          {QStringLiteral("uurprijswerk"), 1000.0},
                          {QStringLiteral("ondertekend"), i % 2}});
        // Walking the table by `monteur` puts each mechanic's rows together, which the group bands
        // need to break once per mechanic.
        db.table->setIndexFieldName(QStringLiteral("monteur"));
        db.table->open();
        // The environment holds a raw pointer; the table is owned by `db` and must outlive every
        // `Report` built in the test.
        env.sources[QStringLiteral("BonSource")] = db.table.get();
        env.labels[QStringLiteral("RapportLabelMonteur")] = QStringLiteral("alle");
    }

    BonDatabase db;
    rpt::Environment env;
};

TEST(ReportLayout, LogoFitsTheBox)
{
    // Each case fits a picture into a box; the expected rect is where the picture lands.
    struct Case {
        QRectF box;
        QSizeF picture;
        QRectF expected;
    } cases[] = {
        {{0, 30, 400, 100}, {1000, 100}, {0, 0, 400, 40}},     // wide: full width, top of the band
        {{20, 30, 400, 100}, {100, 100}, {170, 30, 100, 100}}, // tall: full height, centred
        {{0, 30, 400, 100}, {400, 100}, {0, 0, 400, 100}},     // equal ratios take the width rule
        {{0, 30, 400, 100}, {0, 100}, {0, 30, 400, 100}},      // an empty picture changes nothing
        {{0, 0, 101, 100}, {100, 100}, {0, 0, 100, 100}},      // 0.5 rounds to even
        {{0, 0, 103, 100}, {100, 100}, {2, 0, 100, 100}},      // 1.5 rounds to even
    };
    for (const Case &c : cases)
        EXPECT_EQ(rpt::fitLogo(c.box, c.picture), c.expected) << c.picture.width() << "x" << c.picture.height();
}

TEST(ReportLayout, FormatsInDutch)
{
    struct Case {
        QVariant value;
        const char *format;
        const char *expected;
    } cases[] = {
        {1234.5, "number:2", "1.234,50"},
        {-0.125, "number:1", "-0,1"},
        {QStringLiteral("7.6"), "integer", "8"},
        {QStringLiteral("2021-03-01"), "date", "01-03-2021"},
        {QStringLiteral("01-03-2021"), "date", "01-03-2021"},
        {1.5, "hours", "01:30"},
        {25.25, "hours", "25:15"},
        {2.5, "", "2,5"},
        {QStringLiteral("tekst"), "", "tekst"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rpt::formatValue(c.value, QString::fromLatin1(c.format)), QString::fromUtf8(c.expected)) << c.format;
}

TEST(ReportLayout, SavesAndReadsBackEveryPart)
{
    rpt::Layout l = hoursLayout();
    // Changes parts the helper leaves at their defaults (orientation, bold, font size, pen, an
    // image element) so the round trip covers them too.
    l.orientation = QPageLayout::Landscape;
    l.bands[0].elements[0].bold = true;
    l.bands[0].elements[0].fontSize = 14;
    // Markup characters in text must be escaped on save and restored on read, or the layouts would
    // differ.
    l.bands[0].elements[0].text = QStringLiteral("a < b & \"c\"");
    Element logo = el(ElementKind::Image, {300, 0, 100, 40}, {});
    logo.name = QStringLiteral("ImageLogo");
    l.bands[0].elements.push_back(logo);
    l.bands[1].elements[2].pen = 1.5;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lijst.QR2"));
    rpt::saveLayout(l, path);
    // Needs `Layout` equality to cover every field set above; a field lost in saving makes this
    // fail.
    EXPECT_EQ(rpt::loadLayout(path), l);
}

TEST(ReportLayout, RefusesWhatIsNotALayout)
{
    // An empty file, a foreign root, version 2, a non-numeric height, an unknown band type, an
    // unknown child element, an unknown page size and a truncated document.
    const char *bad[] = {
        "",
        "<html/>",
        "<klusvel-layout version=\"2\"/>",
        "<klusvel-layout version=\"1\"><band type=\"detail\" height=\"x\"/></klusvel-layout>",
        "<klusvel-layout version=\"1\"><band type=\"sideways\"/></klusvel-layout>",
        "<klusvel-layout version=\"1\"><band type=\"detail\"><blob/></band></klusvel-layout>",
        "<klusvel-layout version=\"1\"><page size=\"Napkin\"/></klusvel-layout>",
        "<klusvel-layout version=\"1\"><band type=\"detail\">",
    };
    for (const char *xml : bad)
        EXPECT_THROW(rpt::parseLayout(QByteArray(xml)), Error) << xml;
    // A file that can't be opened raises the same `Error` as a bad document.
    EXPECT_THROW(rpt::loadLayout(QStringLiteral("/nonexistent/x.qr2")), Error);
}

TEST_F(ReportEngineTest, GroupsTotalsAndPageNumbersMatchTheReference)
{
    rpt::Report report(hoursLayout(), env);
    report.layOut();
    const QString dump = report.dump();
    const QString reference = sourcePath(QStringLiteral("tests/reports/data/hours-grouped.dump"));
    // With the variable set the reference is rewritten from this run, so the comparison below
    // passes by construction; the later checks still hold the report to fixed numbers.
    if (qEnvironmentVariableIsSet("KLUSVEL_UPDATE_REFERENCES"))
        writeFile(reference, dump.toUtf8());
    EXPECT_EQ(dump, QString::fromUtf8(readFile(reference)));
    // The points a reader checks, whatever the reference says.
    EXPECT_GT(report.pageCount(), 1);
    EXPECT_TRUE(dump.contains(QStringLiteral("Monteur: alle")));
    EXPECT_TRUE(dump.contains(QStringLiteral(" 4,50\n")));  // Jansen: 1,5 + 3
    EXPECT_TRUE(dump.contains(QStringLiteral(" 22,50\n"))); // Pietersen: 6 + 7,5 + 9
    EXPECT_TRUE(dump.contains(QStringLiteral(" 31,50\n"))); // all
    EXPECT_TRUE(dump.contains(QStringLiteral("Totaal 6 bonnen")));
    EXPECT_TRUE(dump.contains(QStringLiteral(" 1.500,00\n"))); // werk1 * uurprijswerk of the first
    // The footer reads "1 / N" on the first page and "N / N" on the last, so the page count must
    // be known before the first page prints.
    EXPECT_TRUE(dump.contains(QStringLiteral(" 1 / %1\n").arg(report.pageCount())));
    EXPECT_TRUE(dump.contains(QStringLiteral(" %1 / %1\n").arg(report.pageCount())));
    // No text may contain an ellipsis.
    EXPECT_FALSE(dump.contains(QStringLiteral("…")));
}

TEST_F(ReportEngineTest, PagesAreTheSameHoweverTheRunIsSliced)
{
    // The grouped list, then the same rows twice again in orders of their own: the run crosses
    // from one section to the next, from rows read as they go to sorted copies.
    rpt::Layout layout = hoursLayout();
    // Adds two more copies of the section, one sorted by date and one by two keys separated by
    // ';', so three sections print 18 rows.
    for (const char *sort : {"datum", "ondertekend;bonnr"}) {
        rpt::Section sorted = layout.sections.front();
        sorted.sort = QString::fromLatin1(sort);
        layout.sections.push_back(sorted);
    }
    rpt::Report whole(layout, env);
    whole.layOut();
    const QString reference = whole.dump();
    // With three sections of six rows each, the summary count runs over all 18.
    ASSERT_TRUE(reference.contains(QStringLiteral("Totaal 18 bonnen")));
    ASSERT_GT(whole.pageCount(), 2);

    // A preview lays out a few rows at a time; a PDF reads the unsorted rows as it goes.
    for (int rows : {1, 2, 5}) {
        rpt::Report sliced(layout, env);
        while (!sliced.layOutSome(rows)) {
        }
        // Page breaks and totals must not depend on where a slice ends.
        EXPECT_EQ(sliced.dump(), reference) << rows << " rows at a time";
    }
    QTemporaryDir dir;
    rpt::Report written(layout, env);
    // `writePdf` lays the report out by itself; its dump must match the one from `layOut`.
    written.writePdf(dir.filePath(QStringLiteral("uren.pdf")));
    EXPECT_EQ(written.dump(), reference);
}

TEST_F(ReportEngineTest, ReadsOnlyTheFilteredRowsAndLeavesTheCursor)
{
    // Only Pietersen's three rows (i = 3, 4, 5) pass the filter.
    db.table->setFilter({{QStringLiteral("monteur"), FilterCondition::Op::Equal, QStringLiteral("Pietersen")}});
    db.table->setFiltered(true);
    // The report must read rows without moving the table: the handler counts every scroll and the
    // row is checked afterwards.
    db.table->moveTo(1);
    int moves = 0;
    db.table->addHandler(DatasetEvent::AfterScroll, [&](Dataset &) { ++moves; });
    rpt::Report report(hoursLayout(), env);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("uren.pdf"));
    report.writePdf(pdf);
    EXPECT_EQ(moves, 0);
    EXPECT_EQ(db.table->currentRow(), 1);

    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Pietersen")));
    EXPECT_FALSE(text.contains(QStringLiteral("Jansen")));
    EXPECT_FALSE(text.contains(QStringLiteral("Kees")));
    // 6 + 7,5 + 9 for the three filtered rows, dated 04 to 06 March; row i = 4 gives "05-03-2021".
    EXPECT_TRUE(text.contains(QStringLiteral("22,50")));
    EXPECT_TRUE(text.contains(QStringLiteral("Totaal 3 bonnen")));
    EXPECT_TRUE(text.contains(QStringLiteral("05-03-2021")));
    // pdftotext guesses the spaces from the gaps, so the page number may read "1/1".
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b1 ?/ ?%1\\b").arg(report.pageCount()))));
}

TEST_F(ReportEngineTest, LogoIsFittedAndProblemsWithItAreIgnored)
{
    QTemporaryDir dir;
    const QString wide = dir.filePath(QStringLiteral("wide.png"));
    QImage(1000, 100, QImage::Format_RGB32).save(wide);
    rpt::Layout l = hoursLayout();
    // The box starts at (100, 5) in the title band; the title band is raised to 120 so the
    // 100-high box fits.
    Element logo = el(ElementKind::Image, {100, 5, 400, 100}, {});
    logo.name = QStringLiteral("ImageLogo");
    l.bands[0].elements.push_back(logo);
    l.bands[0].height = 120;
    struct Case {
        QString logoPath;
        QString expected;
    } cases[] = {
        {wide, QStringLiteral("1 image:ImageLogo 120.0,20.0 400.0x40.0 picture")},
        {dir.filePath(QStringLiteral("missing.png")),
         QStringLiteral("1 image:ImageLogo 120.0,25.0 400.0x100.0 no picture")},
        {QString(), QStringLiteral("1 image:ImageLogo 120.0,25.0 400.0x100.0 no picture")},
    };
    for (const Case &c : cases) {
        env.logoPath = c.logoPath;
        rpt::Report report(l, env);
        report.layOut();
        EXPECT_TRUE(report.dump().contains(c.expected + u'\n')) << report.dump().left(400).toStdString();
    }
}

TEST_F(ReportEngineTest, BadBindingsAndScriptsAreRefused)
{
    // Adds one element to the detail band (section 0, band 1) of a fresh layout.
    auto withDetail = [](Element e) {
        rpt::Layout l = hoursLayout();
        l.sections[0].bands[1].elements.push_back(std::move(e));
        return l;
    };
    // An unknown field, a script that doesn't parse and an unknown source are refused when the
    // `Report` is built, before any row is read.
    EXPECT_THROW(rpt::Report(withDetail(el(ElementKind::Field, {}, QStringLiteral("nietbestaand"))), env), Error);
    EXPECT_THROW(rpt::Report(withDetail(el(ElementKind::Expression, {}, QStringLiteral("1 +"))), env), Error);
    rpt::Layout l = hoursLayout();
    l.sections[0].source = QStringLiteral("GeenSource");
    EXPECT_THROW(rpt::Report(l, env), Error);
    // An error while running shows in the element instead of stopping the report.
    rpt::Report report(withDetail(el(ElementKind::Expression, {}, QStringLiteral("nergens.veld"))), env);
    report.layOut();
    EXPECT_TRUE(report.dump().contains(QStringLiteral("#ReferenceError")));
}

TEST_F(ReportEngineTest, ScriptsThatNeverReturnAreInterruptedOnceEach)
{
    // Each script gets 200 ms before it is interrupted.
    env.scriptLimitMs = 200;
    const struct {
        BandKind band;
        const char *script;
    } cases[] = {
        {BandKind::Detail, "(function(){ while(true){} })()"},
        {BandKind::Detail, "({ toString: function () { for (;;) {} } })"},
        {BandKind::GroupFooter, "(function f(){ try { while(true){} } catch (e) { return f(); } })()"},
        {BandKind::PageFooter, "PageCount > 0 ? (function(){ while(true){} })() : ''"},
    };
    for (const auto &c : cases) {
        rpt::Layout l = hoursLayout();
        Element hang = el(ElementKind::Expression, {0, 0, 60, 12}, QString::fromLatin1(c.script));
        hang.name = QStringLiteral("Hangt");
        if (c.band == BandKind::PageFooter)
            l.band(BandKind::PageFooter)->elements.push_back(hang);
        else
            l.sections[0].bands[c.band == BandKind::Detail ? 1 : 2].elements.push_back(hang);
        QElapsedTimer clock;
        clock.start();
        rpt::Report report(l, env);
        report.layOut();
        const QString dump = report.dump();
        // Interrupted once, then shown as an error wherever the element prints.
        EXPECT_LT(clock.elapsed(), 3000) << c.script;
        EXPECT_EQ(report.stoppedScripts(), QStringList{QStringLiteral("element \"Hangt\"")}) << c.script;
        // Picks every dump line for this element; at least two show it was printed more than once,
        // each with the stopped marker.
        const QStringList shown = dump.split(u'\n').filter(QStringLiteral("expression:Hangt "));
        EXPECT_GE(shown.size(), 2) << c.script;
        for (const QString &line : shown)
            EXPECT_TRUE(line.endsWith(u' ' + rpt::kScriptStopped)) << line.toStdString();
        EXPECT_TRUE(dump.contains(QStringLiteral("Totaal 6 bonnen"))) << c.script; // the rest prints
        // The engine runs the next scripts as before.
        EXPECT_TRUE(dump.contains(QStringLiteral(" 1.500,00\n"))) << c.script;
    }
    // A script that escapes its expression hangs while the layout is read: refused with the reason.
    rpt::Layout l = hoursLayout();
    l.sections[0].bands[1].elements.push_back(
        el(ElementKind::Expression, {0, 0, 60, 12}, QStringLiteral("1); }); for (;;) {} (function () { var v = (1")));
    QElapsedTimer clock;
    clock.start();
    try {
        rpt::Report report(l, env);
        ADD_FAILURE() << "accepted";
    } catch (const Error &e) {
        // The error's text must contain "te lang".
        EXPECT_TRUE(e.text().contains(QStringLiteral("te lang"))) << e.what();
    }
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(ReportEngineTest, BuiltInsCannotHoldOrExhaustTheProgram)
{
    // The same 200 ms limit applies while memory stays bounded.
    env.scriptLimitMs = 200;
    // Each a built-in that once ran to its end unbounded, or a script that grows the program step by
    // step; each ends within its limit, the program stays within its memory budget, the element shows
    // an error and the rest of the report prints.
    const char *const cases[] = {
        "(function () { var o = {}; for (var i = 0; i < 40; i++) o = {a: o, b: o}; return JSON.stringify(o); })()",
        "'x'.repeat(2**29)",
        "new ArrayBuffer(2**31 - 1)",
        "new Float64Array(2**28)",
        "Array(2**26).fill(0)",
        "Array(2**26).join('x')",
        "[].concat(Array(2**26))",
        "Array.from({length: 2**26})",
        "Math.max.apply(null, {length: 2**26})",
        "Array.prototype.map.call({length: 2**26}, function (x) { return x; })",
        "String.raw({raw: {length: 2**26}})",
        "'x'.padStart(2**30)",
        "'x'.repeat(1000).replace(/./g, '$&'.repeat(1000))",
        "'x'.repeat(1000).replace(/./g, function () { return 'y'.repeat(100000); })",
        "/x/g[Symbol.replace]('x'.repeat(100000), 'y'.repeat(100000))",
        "''.concat('x'.repeat(1 << 20), 'x'.repeat(1 << 20))",
        "(function () { var s = 'x'; for (;;) s += s; })()",
        "(function () { var s = 'x'; for (var i = 0; i < 24; i++) s += s; return s; })()",
        "(function () { var a = []; for (;;) a.push('abcdefghijklmnop' + a.length); })()",
        "[1, 2].constructor.constructor('return this')().eval",
    };
    // Peak resident memory before the loop; every case must stay within 640 MiB above it.
    const qint64 before = peakResident();
    for (const char *script : cases) {
        rpt::Layout l = hoursLayout();
        Element e = el(ElementKind::Expression, {0, 0, 60, 12}, QString::fromLatin1(script));
        e.name = QStringLiteral("Vijandig");
        l.sections[0].bands[1].elements.push_back(e);
        QElapsedTimer clock;
        clock.start();
        rpt::Report report(l, env);
        report.layOut();
        const QString dump = report.dump();
        EXPECT_LT(clock.elapsed(), 3000) << script;
        const QStringList shown = dump.split(u'\n').filter(QStringLiteral("expression:Vijandig "));
        ASSERT_FALSE(shown.isEmpty()) << script;
        const QString text =
            QRegularExpression(QStringLiteral(R"(\d+\.\dx\d+\.\d (.*)$)")).match(shown.constFirst()).captured(1);
        // Empty or an error marker starting with '#'; a value that was built in full would show
        // here.
        EXPECT_TRUE(text.startsWith(u'#') || text.isEmpty()) << script << ": " << text.left(80).toStdString();
        EXPECT_TRUE(dump.contains(QStringLiteral("Totaal 6 bonnen"))) << script;
        // `640 << 20` is 640 MiB in bytes; peak memory is compared after each case, so one case
        // that grows too large fails.
        EXPECT_LT(peakResident() - before, qint64{640} << 20) << script;
    }
}

TEST_F(ReportEngineTest, TheScriptsOfARunShareOneTimeBudget)
{
    env.scriptLimitMs = 200;
    // Per-script limit 200 ms, but all scripts of one report together may take only 500 ms.
    env.scriptRunBudgetMs = 500;
    // Spins 150 ms, under the per-script limit, so only the shared budget can stop it.
    const QString slow = QStringLiteral("(function () { var t = Date.now(); while (Date.now() - t < 150) {} "
                                        "return 1; })()");
    const QString endless = QStringLiteral("(function () { for (;;) {} })()");
    const struct {
        QString script;
        int copies;
    } cases[] = {{slow, 1}, {endless, 30}, {slow, 30}};
    for (const auto &c : cases) {
        rpt::Layout l = hoursLayout();
        for (int i = 0; i < c.copies; ++i) {
            Element e = el(ElementKind::Expression, {0, 0, 20, 12}, c.script);
            e.name = QStringLiteral("Traag%1").arg(i);
            l.sections[0].bands[1].elements.push_back(e);
        }
        QElapsedTimer clock;
        clock.start();
        rpt::Report report(l, env);
        report.layOut();
        // 1.5 s leaves room over the 500 ms budget but far below the unbounded totals.
        EXPECT_LT(clock.elapsed(), 1500) << c.script.toStdString() << " x" << c.copies;
        // Even the single slow copy exceeds the budget, so at least one element is stopped.
        EXPECT_FALSE(report.stoppedScripts().isEmpty());
        EXPECT_TRUE(report.dump().contains(QStringLiteral("Totaal 6 bonnen")));
    }
}

TEST_F(ReportEngineTest, AScriptWithoutAnInstalledFontShowsBoxesOnScreenAndInThePdf)
{
    // No font of the desktop has Devanagari: the text is not a black bar in the PDF nor nothing on
    // screen, but a box per character, the same in both; the Latin text beside it prints as is.
    auto page = [this](const QString &label, const QString &pdf) {
        rpt::Layout l = hoursLayout();
        l.sections[0].bands[1].elements.push_back(el(ElementKind::Label, {0, 20, 250, 12}, label));
        rpt::Report report(l, env);
        report.layOut();
        if (!pdf.isEmpty())
            report.writePdf(pdf);
        QImage image((report.pageSize() * 2).toSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        report.paint(p, 0, 2);
        return image;
    };
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("deva.pdf"));
    // Devanagari characters followed by Latin text.
    const QImage shown = page(QStringLiteral("\u0928\u092E\u0938\u094D\u0924\u0947 Klant"), pdf);
    const QImage latinOnly = page(QStringLiteral("Klant"), {});
    // The images differ only if something is drawn for the Devanagari characters.
    EXPECT_NE(shown, latinOnly); // something is drawn for the Devanagari
    const QString text = pdfText(pdf);
    // The PDF text must carry U+25A1 boxes in place of the glyphs.
    EXPECT_TRUE(text.contains(QStringLiteral("\u25A1\u25A1"))) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Klant")));
}

TEST_F(ReportEngineTest, EveryKindOfScriptValueBecomesText)
{
    const struct {
        const char *script;
        // The element's text is compared by prefix because some results add more after it.
        const char *shows; // the element's text starts with it
    } cases[] = {
        {"Symbol()", "Symbol()"},
        {"Symbol('x')", "Symbol(x)"},
        {"Object(Symbol('y'))", "#TypeError"},
        {"[Symbol()]", "#TypeError"},
        {"({a: Symbol()})", "[object Object]"},
        {"Object.create(null)", "#TypeError"},
        {"({ toString: function () { return Symbol(); } })", "#TypeError"},
        {"[1, 2]", "1,2"},
        {"true", "true"},
        {"null", ""},
        {"undefined", ""},
        {"'tekst'", "tekst"},
        {"2.5", "2,5"},
    };
    for (const auto &c : cases) {
        rpt::Layout l = hoursLayout();
        Element e = el(ElementKind::Expression, {0, 0, 60, 12}, QString::fromLatin1(c.script));
        e.name = QStringLiteral("Waarde");
        l.sections[0].bands[1].elements.push_back(e);
        rpt::Report report(l, env);
        report.layOut();
        const QString dump = report.dump();
        const QStringList lines = dump.split(u'\n').filter(QStringLiteral("expression:Waarde "));
        ASSERT_FALSE(lines.isEmpty()) << c.script;
        // Drops page, kind:name, position and size, keeping the element's text.
        const QString text = lines[0].section(u' ', 4);
        const QString shows = QString::fromLatin1(c.shows);
        EXPECT_TRUE(shows.isEmpty() ? text.isEmpty() : text.startsWith(shows))
            << c.script << " gave " << lines[0].toStdString();
    }
}

TEST_F(ReportEngineTest, EmptyListStillPrintsOnePage)
{
    // No row matches, so the section prints nothing.
    db.table->setFilter({{QStringLiteral("monteur"), FilterCondition::Op::Equal, QStringLiteral("Niemand")}});
    db.table->setFiltered(true);
    rpt::Report report(hoursLayout(), env);
    report.layOut();
    // One page still prints with the summary count at zero and the footer "1 / 1".
    EXPECT_EQ(report.pageCount(), 1);
    EXPECT_TRUE(report.dump().contains(QStringLiteral("Totaal 0 bonnen")));
    EXPECT_TRUE(report.dump().contains(QStringLiteral(" 1 / 1\n")));
}

TEST_F(ReportEngineTest, PreviewPagesShowTheRowsAsTheyWereWhenItOpened)
{
    // More rows than the preview lays out before it opens, walked in the order of the key so that
    // the read runs over the live table rather than over a sorted copy.
    QSqlDatabase sql = QSqlDatabase::database(db.connection);
    ASSERT_TRUE(sql.transaction());
    // One transaction keeps the 3000 inserts fast; ids `C00000` to `C02999` sort after the
    // fixture's `B0`–`B5`.
    for (int i = 0; i < 3000; ++i)
        db.insertBon({{QStringLiteral("id"), QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0'))},
                      {QStringLiteral("bonnr"), QString::number(10000 + i)},
                      {QStringLiteral("monteur"), QStringLiteral("Zwart")},
                      {QStringLiteral("werk1"), 1.0}});
    ASSERT_TRUE(sql.commit());
    db.table->close();
    // Reopening in id order walks the rows by key, so the report reads the live table instead of a
    // sorted copy.
    db.table->setIndexFieldName(QStringLiteral("id"));
    db.table->open();

    QPointer<TFPreview> preview =
        new TFPreview(std::make_unique<rpt::Report>(hoursLayout(), env), QStringLiteral("lijst"));
    preview->show();
    // The preview must still have rows to lay out after `show()`, or the change below could not
    // reach an unread row.
    ASSERT_FALSE(preview->report().isDone()) << "the rows all fit before the preview opened";

    // What a download does: the table closes, rows change and new ones arrive, the table reopens.
    db.table->close();
    QSqlQuery q(sql);
    // Rewrites every row and adds 50 more while the preview is still laying out; none of it may
    // appear.
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE bon SET monteur = 'Gewijzigd', bonnr = 'X' || bonnr")));
    for (int i = 0; i < 50; ++i)
        db.insertBon({{QStringLiteral("id"), QStringLiteral("D%1").arg(i, 5, 10, QLatin1Char('0'))},
                      {QStringLiteral("bonnr"), QString::number(20000 + i)},
                      {QStringLiteral("monteur"), QStringLiteral("Nieuw")}});
    db.table->open();

    // The preview finishes in the event loop; this waits up to 60 s for it.
    QTRY_VERIFY_WITH_TIMEOUT(preview->report().isDone(), 60000);
    const QString dump = preview->report().dump();
    EXPECT_TRUE(dump.contains(QStringLiteral("Totaal 3006 bonnen"))) << dump.right(600).toStdString();
    // 10000 + 2999 is the bonnr of the last inserted row.
    EXPECT_TRUE(dump.contains(QStringLiteral(" 12999\n"))); // the last row, as it was
    EXPECT_TRUE(dump.contains(QStringLiteral(" Zwart\n")));
    // 31,50 from the six fixture rows plus 3000 rows of 1.0 hour.
    EXPECT_TRUE(dump.contains(QStringLiteral(" 3.031,50\n"))); // 31,50 of the fixture and 3000 hours
    EXPECT_FALSE(dump.contains(QStringLiteral("Gewijzigd")));
    EXPECT_FALSE(dump.contains(QStringLiteral("X1")));
    EXPECT_FALSE(dump.contains(QStringLiteral("Nieuw")));
    // Deleting through the `QPointer`'s raw pointer ends the preview, which holds the report,
    // before the fixture's table goes away.
    delete preview.data();
}

} // namespace
} // namespace klusvel::test
