/*
 * Builds one large SQLite database for the whole suite by running the klusvel-gendb tool, then
 * overwrites every row with extreme hours, amounts and long names. Each test binds three Dataset
 * tables and the UurTabellen tables into an rpt::Environment and renders every shipped .qr2 layout
 * to PDF. A layout passes when the report counts no clipped text and the extracted PDF text holds
 * the long name that layout prints. SetUpTestSuite must have opened the shared connection before
 * SetUp opens the datasets on it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include "data/dataset.h"
#include "pdftext.h"
#include "reports/layoutreports.h"
#include "reports/uurtabellen.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;

namespace klusvel::test {
namespace {

/// Every shipped layout on a generated database of a few thousand work orders with the largest
/// values a company meets (whole weeks of 23:45 hours a day, 700 km a day, 999 parts at 9.999,99):
/// their totals are as wide as those of 100,000 ordinary work orders, and the longest names and
/// numbers an office types (a client name of 51 characters, a mechanic of 33, a work-order number
/// of 16). No text may be cut off.
class LayoutClippingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<QTemporaryDir>();
        const QString db = folder->filePath(u"groot.db3"_s);
        QProcess gendb;
        // The tool gets up to 120 seconds. A nonzero exit fails with its standard error, and each
        // ASSERT ends the suite setup early, so no later step runs on a half-made database.
        gendb.start(QStringLiteral(KLUSVEL_BINARY_DIR "/tools/klusvel-gendb"),
                    {u"--orders"_s, u"3000"_s, u"--clients"_s, u"300"_s, u"--parts"_s, u"500"_s, u"--out"_s, db});
        ASSERT_TRUE(gendb.waitForFinished(120000));
        ASSERT_EQ(gendb.exitCode(), 0) << gendb.readAllStandardError().toStdString();
        // Seven day columns of hours and kilometres and thirteen part rows, joined below into one
        // SET clause, so every work order gets the same worst-case values.
        QStringList extremes;
        for (int i = 1; i <= 7; ++i)
            extremes << u"werk%1 = 23.75, over%1 = 23.75, reis%1 = 23.75, km%1 = 700"_s.arg(i);
        for (int i = 1; i <= 13; ++i)
            extremes << u"aantal%1 = 999, prijs%1 = 9999.99"_s.arg(i);
        QSqlDatabase sql = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        sql.setDatabaseName(db);
        ASSERT_TRUE(sql.open());
        QSqlQuery q(sql);
        // numodd is set to 13, the number of aantal/prijs pairs filled above, and numnodig to 0.
        ASSERT_TRUE(q.exec(u"UPDATE bon SET numodd = 13, numnodig = 0, uurprijswerk = 95, uurprijsover = 120, "
                           "uurprijsreis = 60, kmprijs = 0.45, "_s +
                           extremes.join(u", ")))
            << q.lastError().text().toStdString();
        // Every part gets a price wider than the one written on the work orders.
        ASSERT_TRUE(q.exec(u"UPDATE onderdeel SET prijs = 99999.99"_s));
        // kClient carries its apostrophe doubled, as an SQL string literal needs. The bonnr is an
        // eight-character prefix plus the rowid zero-padded to eight digits: rowid 42 gives the
        // prefix followed by 00000042, sixteen characters in all.
        ASSERT_TRUE(q.exec(u"UPDATE bon SET opdrachtgever = '"_s + kClient + u"', monteur = '"_s + kMechanic +
                           u"', bonnr = 'KL-2024-' || printf('%08d', rowid)"_s))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec(u"UPDATE opdrachtgever SET naam = '"_s + kClient + u"'"_s))
            << q.lastError().text().toStdString();
    }

    static void TearDownTestSuite()
    {
        // The connection is closed through a temporary handle that is gone before removeDatabase,
        // which Qt wants with no handle left on the connection; false keeps the lookup from
        // opening it again.
        QSqlDatabase::database(connection, false).close();
        QSqlDatabase::removeDatabase(connection);
        folder.reset();
    }

    void SetUp() override
    {
        const struct {
            Dataset *table;
            const char *name;
        } tables[] = {{&bon, "bon"}, {&clients, "opdrachtgever"}, {&parts, "onderdeel"}};
        // Each table is opened by its SQL table name, keyed on its id column.
        for (const auto &t : tables) {
            t.table->setTableName(QString::fromLatin1(t.name));
            t.table->setIndexFieldName(u"id"_s);
            t.table->open();
        }
        // The source names the layouts refer to, bound to this test's datasets and day tables.
        env.sources = {{u"BonSource"_s, &bon},
                       {u"OpdrachtgeverSource"_s, &clients},
                       {u"OnderdeelSource"_s, &parts},
                       {u"DagSource"_s, &tabellen.DagTable},
                       {u"TabSource"_s, &tabellen.TabTable}};
        env.labels[u"RapportLabeljaar"_s] = u"2024"_s;
        env.labels[u"RapportLabelMonteur"_s] = u"Jan-Willem van der Berg-Vermeulen"_s;
        env.labels[u"RapportLabelOpdrachtgever"_s] = u"Installatiebedrijf Noord-Holland BV"_s;
    }

    static inline const QString kClient = u"Van der Linden Loodgietersbedrijf ''s-Gravenzande BV"_s;
    static inline const QString kMechanic = u"Jan-Willem van der Berg-Vermeulen"_s;
    static inline std::unique_ptr<QTemporaryDir> folder;
    // A fresh UUID per process keeps this connection name apart from any other connection the test
    // binary opens.
    static inline const QString connection = u"clipping-"_s + QUuid::createUuid().toString();
    // The datasets use the suite's connection, so they can only open after SetUpTestSuite has
    // opened it.
    Dataset bon{u"Bontable"_s, connection};
    Dataset clients{u"OpdrachtgeverTable"_s, connection};
    Dataset parts{u"OnderdeelTable"_s, connection};
    UurTabellen tabellen;
    rpt::Environment env;
};

TEST_F(LayoutClippingTest, NoShippedLayoutCutsOffAText)
{
    // The day tables are filled from bon once, before any layout opens, because DagSource and
    // TabSource read from them.
    tabellen.Maak_Dag_Tab(bon, {u"Werktijd"_s, u"Overwerk"_s, u"Reistijd"_s});
    // KLUSVEL_KEEP_PDFS=folder keeps the files, to look at them.
    const QString keep = qEnvironmentVariable("KLUSVEL_KEEP_PDFS");
    for (const char *name :
         {"klusvelnen", "opdrachtgevers", "onderdelen", "uren-datum-monteur", "uren-monteur-datum", "lijst"}) {
        // Only the uren-datum layout sorts the day table with datum first; every other layout
        // sorts with monteur first.
        tabellen.setDagSort(QByteArrayView(name).startsWith("uren-datum") ? u"datum;monteur"_s : u"monteur;datum"_s);
        std::unique_ptr<rpt::Report> report =
            openReport(sourcePath(u"dist/rapport/"_s + QString::fromLatin1(name) + u".qr2"_s), env);
        ASSERT_TRUE(report) << name;
        // With KLUSVEL_KEEP_PDFS set, the PDF goes to that folder; otherwise it goes into the
        // suite's temporary one.
        const QString pdf = (keep.isEmpty() ? folder->path() : keep) + u'/' + QString::fromLatin1(name) + u".pdf"_s;
        report->writePdf(pdf);
        // On failure, the message lists each clipped text of that layout.
        EXPECT_EQ(report->clippedCount(), 0) << name << ":\n" << report->clippedTexts().join(u'\n').toStdString();
        // The long names whole on the page.
        const QString text = pdfText(pdf).simplified();
        // The uren layouts and lijst must show kMechanic whole, and onderdelen is held to no name.
        // The rest must show kClient with its SQL-doubled apostrophe turned back into one, as the
        // PDF prints it.
        const QString wanted = QByteArrayView(name).startsWith("uren") || QByteArrayView(name) == "lijst" ? kMechanic
                               : QByteArrayView(name) == "onderdelen"                                     ? QString()
                                                                      : QString(kClient).replace(u"''"_s, u"'"_s);
        EXPECT_TRUE(text.contains(wanted)) << name << ": " << text.left(600).toStdString();
    }
}

} // namespace
} // namespace klusvel::test
