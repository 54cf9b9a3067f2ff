/*
 * Tests the report section query, which runs a SQL text against the program's own SQLite file and
 * refuses any text that is not one reading statement. It also caps the query's time, its count of
 * values and its bytes, and stops it when the caller's callback returns false. The fixture fills
 * five work orders for two clients and opens the table under the source name BonSource, so that
 * localDatabaseFile can find the file behind it. Refused texts must leave the file's bytes
 * unchanged, and each limit must give a Dutch error that names it. Printf results must match
 * SQLite's own, the sections of one report share one time budget, and the designer's query dialog
 * edits the query with undo while the report prints the grouped rows.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QCryptographicHash>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <sqlite3.h>

#include "../workorder/bontestdb.h"
#include "data/errors.h"
#include "printedfields.h"
#include "reports/reportengine.h"
#include "reports/sectionquery.h"
#include "reports/tfdesigner.h"
#include "testsupport.h"

namespace klusvel::test {
namespace {

class SectionQueryTest : public ::testing::Test {
protected:
    // Clients alternate so that Pietersen gets rows 0 and 2 and Jansen gets rows 1, 3 and 4. Werk1
    // is 1.5 × (i + 1), giving 1.5, 3, 4.5, 6 and 7.5, so Jansen's sum is 3 + 6 + 7.5 = 16.5 and
    // Pietersen's is 1.5 + 4.5 = 6, the figures the designer test expects printed.
    void SetUp() override
    {
        const char *clients[] = {"Pietersen", "Jansen", "Pietersen", "Jansen", "Jansen"};
        for (int i = 0; i < 5; ++i)
            db.insertBon({{QStringLiteral("id"), QStringLiteral("B%1").arg(i)},
                          {QStringLiteral("bonnr"), QStringLiteral("N%1").arg(i)},
                          {QStringLiteral("opdrachtgever"), QString::fromLatin1(clients[i])},
                          {QStringLiteral("werk1"), 1.5 * (i + 1)}});
        db.table->open();
        // Registering the open table under BonSource is what lets localDatabaseFile resolve the
        // database file and lets layouts name the table by source.
        env.sources[QStringLiteral("BonSource")] = db.table.get();
    }

    QByteArray fileHash() const
    {
        QFile f(db.base.dbPath());
        f.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

    BonDatabase db;
    rpt::Environment env;
    // Holds the path for ATTACH and load_extension and the designer's layout file, and is removed
    // with the fixture.
    QTemporaryDir dir;
};

TEST_F(SectionQueryTest, OnlyOneReadingStatementRuns)
{
    const QString file = rpt::localDatabaseFile(env.sources);
    // Canonical paths are compared so that a symbolic link or relative parts in either path do not
    // make the same file look different.
    EXPECT_EQ(QFileInfo(file).canonicalFilePath(), QFileInfo(db.base.dbPath()).canonicalFilePath());
    const QByteArray before = fileHash();
    // The file named here must not exist after all texts have been tried, which shows that ATTACH
    // and load_extension created nothing.
    const QString attached = dir.filePath(QStringLiteral("x.db"));
    const QString hostile[] = {
        QString(),
        QStringLiteral("  -- nothing\n"),
        QStringLiteral("DELETE FROM bon"),
        QStringLiteral("UPDATE bon SET bonnr = 'x'"),
        QStringLiteral("SELECT 1; DELETE FROM bon"),
        QStringLiteral("SELECT 1; SELECT 2"),
        QStringLiteral("WITH x AS (SELECT 1) INSERT INTO bon (id) SELECT 'Z' FROM x"),
        QStringLiteral("PRAGMA query_only = 0"),
        QStringLiteral("SELECT * FROM pragma_table_info('bon')"),
        QStringLiteral("ATTACH DATABASE '%1' AS x").arg(attached),
        QStringLiteral("CREATE TEMP TABLE t AS SELECT * FROM bon"),
        QStringLiteral("DROP TABLE bon"),
        QStringLiteral("VACUUM"),
        QStringLiteral("SELECT * FROM geen_tabel"),
        // functions that make no plain value: a pointer of the program, code loaded from a file
        QStringLiteral("SELECT hex(fts3_tokenizer('simple'))"),
        QStringLiteral("SELECT load_extension('%1')").arg(attached),
        QStringLiteral("SELECT sqlite_compileoption_get(0)"),
    };
    for (const QString &sql : hostile) {
        // The same text must fail both in the constructor and in queryColumns, each checked on its
        // own.
        EXPECT_THROW(rpt::SectionQuery(file, sql), Error) << sql.toStdString();
        try {
            rpt::queryColumns(file, sql);
            // Reaching this line means queryColumns returned for a text it should have refused.
            ADD_FAILURE() << sql.toStdString();
        } catch (const Error &e) {
            // Said in Dutch, with what to do; the engine's words went to standard error.
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("De query van het rapport "))) << e.what();
            EXPECT_TRUE(e.text().contains(QStringLiteral("rapportontwerper"))) << e.what();
            // For this function the message must name it, so the user can see which call in the
            // query was refused.
            if (sql.contains(QStringLiteral("fts3_tokenizer"))) {
                EXPECT_TRUE(e.text().contains(QStringLiteral("fts3_tokenizer"))) << e.what();
            }
        }
    }
    // All seventeen texts together must leave the file's bytes and its five rows exactly as SetUp
    // made them.
    EXPECT_EQ(fileHash(), before);
    EXPECT_FALSE(QFile::exists(attached));
    // The count is reread from the file before it is compared with the five inserted rows.
    db.table->refresh();
    EXPECT_EQ(db.table->recordCount(), 5);
}

TEST_F(SectionQueryTest, EndlessOrHugeQueriesStop)
{
    const QString file = rpt::localDatabaseFile(env.sources);
    struct Case {
        const char *sql;
        int limitMs;
        // The cap on the count of values. The third case, selecting n twice with a cap of 1000,
        // must stop with the text "meer dan 1.000 waarden".
        qint64 maxValues;
        const char *reason;
    } cases[] = {
        // rows without end, and an aggregate over them that never returns a row
        {"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r", 300, 1'000'000'000,
         "gestopt"},
        {"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT count(*) FROM r", 300, 100, "gestopt"},
        {"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n, n FROM r", 10000, 1000,
         "meer dan 1.000 waarden"},
        // one value of a billion characters, and few values of many bytes together
        {"SELECT printf('%.*c', 900000000, 'x')", 10000, rpt::kQueryMaxValues, "meer dan 16 MB"},
        {"SELECT zeroblob(900000000)", 10000, rpt::kQueryMaxValues, "meer dan 16 MB"},
        {"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r LIMIT 100000) "
         "SELECT printf('%.*c', 15000000, 'x') FROM r",
         10000, rpt::kQueryMaxValues, "meer dan 256 MB"},
    };
    const qint64 before = peakResident();
    for (const Case &c : cases) {
        QElapsedTimer clock;
        clock.start();
        try {
            // The callback always returns true, so only the time, value and byte limits can end
            // these queries.
            rpt::SectionQuery q(
                file, QString::fromLatin1(c.sql), [] { return true; }, c.limitMs, c.maxValues);
            EXPECT_EQ(c.reason, nullptr) << c.sql << " ran to its end";
        } catch (const Error &e) {
            ASSERT_NE(c.reason, nullptr) << e.what();
            EXPECT_TRUE(e.text().contains(QString::fromLatin1(c.reason))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QStringLiteral("Beperk de query"))) << e.text().toStdString();
        }
        // Within the query's time.
        EXPECT_LT(clock.elapsed(), std::max(3000, c.limitMs)) << c.sql;
        EXPECT_LT(peakResident() - before, qint64{400} << 20) << c.sql;
    }
}

/// What SQLite's own printf makes of `sql` (one value), on a connection of its own.
QVariant sqlitesOwn(const QString &sql)
{
    // A fresh in-memory connection without any of SectionQuery's limits gives the reference
    // result.
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_stmt *stmt = nullptr;
    QVariant out;
    // A failed prepare, no row and a SQL NULL in the first column all leave out as a null
    // QVariant, so each of these compares as null.
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL)
        out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    // sqlite3_finalize accepts a null statement, so this also runs when prepare failed.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

TEST_F(SectionQueryTest, PrintfCannotAskForAHugeWidthOrPrecision)
{
    // SQLite's printf repeats a %c once for each unit of its precision, past the length limit and
    // out of reach of an interrupt: each of these held the query for seconds.
    const QString file = rpt::localDatabaseFile(env.sources);
    // Each text reaches a count of 900,000,000 by another route: an argument, the format text, a
    // negative or wrapped 64-bit value, a text argument, a count behind other conversions, a
    // width, or a call made once per row in a WHERE. All must fail with the 16 MB text.
    const char *const huge[] = {
        "SELECT printf('%.*c', 900000000, 'x')",
        "SELECT printf('%.900000000c', 'x')",
        "SELECT format('%.*c', -900000000, 'x')",
        "SELECT printf('%.*c', 4294967296 + 900000000, 'x')", // a C int of 900,000,000
        "SELECT printf('%.*c', '900000000', 'x')",
        "SELECT printf('%d%%%n%-5.*c', 1, 900000000, 'x')",  // behind conversions that take no value
        "SELECT printf('%s %*.*c', 'a', 3, 900000000, 'x')", // behind a width from an argument
        "SELECT printf('%!0,.900000000c', 'x')",
        "SELECT printf('%*d', 900000000, 1)",
        "SELECT opdrachtgever FROM bon WHERE printf('%.*c', 900000000, bonnr) <> ''",
    };
    for (const char *sql : huge) {
        try {
            rpt::SectionQuery q(file, QString::fromLatin1(sql), [] { return true; });
            ADD_FAILURE() << sql << " ran";
        } catch (const Error &e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("meer dan 16 MB"))) << sql << ": " << e.what();
        }
    }
    // Everything else is SQLite's own printf, to the letter.
    const char *const ordinary[] = {
        "SELECT printf('%5.2f|%-*s|%.*c|%d%%|%q|%,d|%x|%08.3e|%Q|%w', 3.14159, 6, 'ab', 3, 'x', 42, 'it''s', "
        "1234567, 255, -0.000123, NULL, 'a\"b')",
        "SELECT format('%s-%s-%s', 'a', 'b')", // too few values
        "SELECT printf('%.*c', 16777215, 'x') = printf('%.16777215c', 'x')",
        "SELECT length(printf('%*s', 16777200, 'x'))",
        "SELECT printf('%lld %llu %T %s', 9, 10, 'x')", // %T ends the output
        "SELECT printf('abc%')",
        "SELECT printf('%.*s|%.900000000q', 900000000, 'abc', 'd')", // a text's precision only cuts it
        "SELECT printf(NULL, 1)",
        "SELECT printf()",
        "SELECT printf(12, 1)",
    };
    // Each ordinary text must give one row whose text and nullness equal sqlitesOwn's. Note that
    // 16,777,215 is 2^24 − 1, one byte below 16 MiB, and must still run.
    for (const char *sql : ordinary) {
        rpt::SectionQuery q(file, QString::fromLatin1(sql), [] { return true; });
        ASSERT_EQ(q.table().recordCount(), 1) << sql;
        const QVariant own = sqlitesOwn(QString::fromLatin1(sql));
        const QVariant ours = q.table().rowValue(0, 0);
        // Nullness is compared apart from the text, because a null and an empty string both turn
        // into an empty QString.
        EXPECT_EQ(ours.isNull(), own.isNull()) << sql;
        EXPECT_EQ(ours.toString(), own.toString()) << sql;
    }
}

TEST_F(SectionQueryTest, RowsOfSlowCallsStopAtTheTimeLimit)
{
    // Each call under the limits but slow, all in one row: the query stops at its time.
    const QString file = rpt::localDatabaseFile(env.sources);
    QElapsedTimer clock;
    clock.start();
    try {
        // Each call makes about 15,000,000 characters, under the 16 MB cap, but 100,000 of them
        // run far past the 300 ms limit; the error must say "gestopt" and come within 1500 ms.
        rpt::SectionQuery q(
            file,
            QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r LIMIT 100000) "
                           "SELECT sum(length(printf('%.*c', 15000000 + n % 2, 'x'))) FROM r"),
            [] { return true; }, 300);
        ADD_FAILURE() << "ran to its end";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("gestopt"))) << e.what();
    }
    EXPECT_LT(clock.elapsed(), 1500);
}

TEST_F(SectionQueryTest, AQueryRunsBesideTheWindowAndStopsOnCancel)
{
    const QString file = rpt::localDatabaseFile(env.sources);
    // The calling thread keeps its turn while the query runs; "Annuleren" stops it at once.
    QElapsedTimer clock;
    clock.start();
    int turns = 0;
    qint64 longestGap = 0;
    qint64 lastTurn = 0;
    // Runs on the calling thread while the query works. It counts calls, records the longest gap
    // between two calls, and returns false once 300 ms have passed, which must end the query with
    // SilentAbort rather than Error.
    auto keepGoing = [&] {
        ++turns;
        longestGap = std::max(longestGap, clock.elapsed() - lastTurn);
        lastTurn = clock.elapsed();
        return clock.elapsed() < 300;
    };
    EXPECT_THROW(rpt::SectionQuery(file,
                                   QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                                                  "SELECT count(*) FROM r"),
                                   keepGoing),
                 SilentAbort);
    // More than five calls with no gap of 200 ms or more show the callback is polled steadily, and
    // the stop must follow within 800 ms of the start.
    EXPECT_LT(clock.elapsed(), 800);
    EXPECT_GT(turns, 5);
    EXPECT_LT(longestGap, 200);
    // A query that runs to its end in the same way brings its rows.
    rpt::SectionQuery q(file, QStringLiteral("SELECT bonnr FROM bon ORDER BY bonnr"), [] { return true; });
    EXPECT_EQ(q.table().recordCount(), 5);
}

TEST_F(SectionQueryTest, TheQueriesOfAReportShareOneTimeBudget)
{
    // Three sections whose queries each stay just under their own limit: together they may not
    // hold the report longer than its budget.
    rpt::Layout l;
    for (int i = 0; i < 3; ++i) {
        rpt::Section s;
        s.query = QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT count(*) "
                                 "AS n FROM r");
        l.sections.push_back(s);
    }
    // The budget is shared by all section queries of one report. Constructing the Report runs
    // them, so it must throw and return within 1500 ms even though no single query passes its own
    // limit.
    env.queryRunBudgetMs = 600;
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(rpt::Report(l, env), Error);
    EXPECT_LT(clock.elapsed(), 1500);
    // More sections than a layout may have are refused as the file is read.
    QByteArray many = "<klusvel-layout version=\"1\">";
    // Using <= makes kMaxLayoutSections + 1 sections, one more than allowed; the error text names
    // 1000.
    for (int i = 0; i <= rpt::kMaxLayoutSections; ++i)
        many += "<section source=\"BonSource\"/>";
    many += "</klusvel-layout>";
    try {
        rpt::parseLayout(many);
        ADD_FAILURE() << "accepted";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("meer dan 1000 secties"))) << e.what();
    }
}

TEST_F(SectionQueryTest, DesignerEditsTheQueryAndTheReportPrintsItsRows)
{
    const QString path = dir.filePath(QStringLiteral("klanten.QR2"));
    rpt::Layout l;
    rpt::Section s;
    rpt::Band detail;
    for (const char *f : {"opdrachtgever", "bonnen", "uren"}) {
        rpt::Element e;
        e.kind = rpt::ElementKind::Field;
        // Fields are placed 100 units apart by the count of elements already added, so x is 0, 100
        // and 200, each field 90 wide.
        e.rect = QRectF(100.0 * static_cast<double>(detail.elements.size()), 0, 90, 12);
        e.text = QString::fromLatin1(f);
        detail.elements.push_back(e);
    }
    s.bands = {detail};
    l.sections = {s};
    // The layout is written to a file because TFDesigner opens a path, not a Layout value.
    rpt::saveLayout(l, path);

    TFDesigner d(path, env);
    d.show();
    d.selectBand(0);
    auto *button = d.findChild<QToolButton *>(QStringLiteral("ButtonQuery"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    const QString sql = QStringLiteral("SELECT opdrachtgever, count(*) AS bonnen, sum(werk1) AS uren\n"
                                       "FROM bon GROUP BY opdrachtgever ORDER BY opdrachtgever");
    // Fills the dialog's query editor, found by its object name, with the given text.
    auto type = [](QWidget *w, const QString &text) {
        auto *edit = w->findChild<QPlainTextEdit *>(QStringLiteral("EditQuery"));
        ASSERT_NE(edit, nullptr);
        edit->setPlainText(text);
    };
    auto press = [](QWidget *w, QDialogButtonBox::StandardButton which) {
        QTest::mouseClick(w->findChild<QDialogButtonBox *>()->button(which), Qt::LeftButton);
    };
    // A statement that changes data is refused with the reason and the dialog stays; Cancel.
    QString refused;
    test::whenModalOpens([&](QWidget *w) {
        type(w, QStringLiteral("DELETE FROM bon"));
        test::whenModalOpens([&](QWidget *box) {
            refused = qobject_cast<QMessageBox *>(box)->text();
            qobject_cast<QMessageBox *>(box)->accept();
        });
        press(w, QDialogButtonBox::Ok);
        // After a refusal the dialog must still be open, so the user can correct the text or press
        // Cancel.
        EXPECT_TRUE(w->isVisible());
        press(w, QDialogButtonBox::Cancel);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(refused.isEmpty());
    // No undo step means the refused and cancelled query left the layout untouched.
    EXPECT_EQ(d.undoStack()->count(), 0);

    test::whenModalOpens([&](QWidget *w) {
        type(w, sql);
        press(w, QDialogButtonBox::Ok);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(d.layout().sections[0].query, sql);
    EXPECT_EQ(d.undoStack()->count(), 1);
    d.saveTo(path);

    const rpt::Layout saved = rpt::loadLayout(path);
    EXPECT_EQ(saved.sections[0].query, sql); // line breaks and all
    // Counts and sums follow from SetUp: Jansen has 3 work orders totalling 16.5, printed with a
    // Dutch decimal comma as 16,5, and Pietersen has 2 totalling 6.
    EXPECT_EQ(printedFields(saved, env), QStringLiteral("Jansen 3 16,5 Pietersen 2 6"));

    d.undoStack()->undo();
    EXPECT_TRUE(d.layout().sections[0].query.isEmpty());
}

} // namespace
} // namespace klusvel::test
