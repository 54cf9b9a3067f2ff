/*
 * Tests the layouts shipped in dist/rapport against a fixture with four work orders, two clients,
 * two parts and the day and hour tables built from the work orders. Each layout's dump after
 * layOut is compared with a reference dump in tests/reports/data, which is rewritten first when
 * KLUSVEL_UPDATE_REFERENCES is set. PDF exports are read back as text to check filtering, page
 * numbers and grouped hour totals. Unusable layout files must give one Dutch error that names the
 * file once and gives the reason, and leave no PDF. Layout lookup must match a name whatever the
 * case of its extension.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "../workorder/bontestdb.h"
#include "data/errors.h"
#include "pdftext.h"
#include "reports/layoutreports.h"
#include "reports/uurtabellen.h"
#include "testsupport.h"

namespace klusvel::test {
namespace {

/// The three tables of the program and the two hour tables, filled with a small company's records.
class ShippedLayoutsTest : public ::testing::Test {
protected:
    // With i running from 1, the work orders get ids B1 to B4, bonnr 2021-001 to 2021-004
    // (zero-padded to three digits), datum 2021-01-04 to 2021-01-07, overtime 0.5 × i and 10 × i
    // km. Work hours per mechanic: Jansen 7.5 + 6.25 = 13.75, Pietersen 8, De Vries 4, in all
    // 25.75; overtime totals 0.5 + 1 + 1.5 + 2 = 5.
    void SetUp() override
    {
        const struct {
            const char *monteur;
            const char *opdrachtgever;
            const char *dag;
            double werk;
        } bonnen[] = {
            {"Jansen", "Bakkerij De Korf", "04-01-2021", 7.5},
            {"Pietersen", "Garage Noord", "04-01-2021", 8},
            {"Jansen", "Garage Noord", "05-01-2021", 6.25},
            {"De Vries", "Bakkerij De Korf", "11-01-2021", 4},
        };
        int i = 0;
        for (const auto &b : bonnen) {
            ++i;
            db.insertBon({{QStringLiteral("id"), QStringLiteral("B%1").arg(i)},
                          {QStringLiteral("bonnr"), QStringLiteral("2021-%1").arg(i, 3, 10, QLatin1Char('0'))},
                          {QStringLiteral("datum"), QStringLiteral("2021-01-0%1").arg(i + 3)},
                          {QStringLiteral("monteur"), QString::fromUtf8(b.monteur)},
                          {QStringLiteral("opdrachtgever"), QString::fromUtf8(b.opdrachtgever)},
                          {QStringLiteral("dag1"), QString::fromUtf8(b.dag)},
                          {QStringLiteral("werk1"), b.werk},
                          {QStringLiteral("over1"), 0.5 * i},
                          {QStringLiteral("km1"), 10 * i},
                          {QStringLiteral("numodd"), 1},
                          {QStringLiteral("bestelnr1"), QStringLiteral("K-%1").arg(i)},
                          {QStringLiteral("aantal1"), i},
                          {QStringLiteral("omschr1"), QStringLiteral("Koppeling %1").arg(i)},
                          {QStringLiteral("prijs1"), 2.5},
                          {QStringLiteral("uurprijswerk"), 45.0}});
        }
        // Clients and parts are inserted as plain rows, since only work orders have an insert
        // helper here.
        db.base.execSql({QStringLiteral("INSERT INTO opdrachtgever (id, naam, contactpers, adres, pc, plaats) VALUES "
                                        "('O1', 'Bakkerij De Korf', 'Els', 'Dorpsstraat 1', '1234 AB', 'Ede'), "
                                        "('O2', 'Garage Noord', 'Kees', 'Industrieweg 9', '5678 CD', 'Assen')"),
                         QStringLiteral("INSERT INTO onderdeel (id, bestelnr, omschr, prijs) VALUES "
                                        "('P1', 'K-1', 'Koppeling', 1234.5), ('P2', 'S-7', 'Slang', 3.25)")});
        clients.setTableName(QStringLiteral("opdrachtgever"));
        parts.setTableName(QStringLiteral("onderdeel"));
        // Both datasets are keyed on id and opened before being registered as sources.
        for (Dataset *t : {&clients, &parts}) {
            t->setIndexFieldName(QStringLiteral("id"));
            t->open();
        }
        db.table->open();
        // Builds DagTable and TabTable from the work orders for the three named hour kinds; they
        // are registered below as DagSource and TabSource.
        tabellen.Maak_Dag_Tab(*db.table,
                              {QStringLiteral("Werktijd"), QStringLiteral("Overwerk"), QStringLiteral("Reistijd")});
        env.sources = {{QStringLiteral("BonSource"), db.table.get()},
                       {QStringLiteral("OpdrachtgeverSource"), &clients},
                       {QStringLiteral("OnderdeelSource"), &parts},
                       {QStringLiteral("DagSource"), &tabellen.DagTable},
                       {QStringLiteral("TabSource"), &tabellen.TabTable}};
        // This label's value shows up in the exported PDF as "Monteur: Jansen".
        env.labels[QStringLiteral("RapportLabelMonteur")] = QStringLiteral("Jansen");
    }

    static QString layout(const char *name)
    {
        return sourcePath(QStringLiteral("dist/rapport/")) + QString::fromLatin1(name);
    }

    BonDatabase db;
    // These members are declared after db, so db and its connection are constructed before the
    // datasets that use them.
    Dataset clients{QStringLiteral("OpdrachtgeverTable"), db.connection};
    Dataset parts{QStringLiteral("OnderdeelTable"), db.connection};
    UurTabellen tabellen;
    rpt::Environment env;
    QTemporaryDir out;
};

TEST_F(ShippedLayoutsTest, EachLayoutMatchesItsReferenceDump)
{
    for (const char *name : {"klusvelnen.qr2", "opdrachtgevers.qr2", "onderdelen.qr2", "uren-datum-monteur.qr2",
                             "uren-monteur-datum.qr2", "lijst.qr2"}) {
        // Layouts whose name starts with uren-datum sort the day table by date then mechanic, and
        // all others by mechanic then date, so each dump matches its reference.
        if (QByteArrayView(name).startsWith("uren-datum"))
            tabellen.setDagSort(QStringLiteral("datum;monteur"));
        else
            tabellen.setDagSort(QStringLiteral("monteur;datum"));
        std::unique_ptr<rpt::Report> report = openReport(layout(name), env);
        ASSERT_TRUE(report) << name;
        report->layOut();
        const QString reference = sourcePath(QStringLiteral("tests/reports/data/")) +
                                  QString::fromLatin1(name).replace(QStringLiteral(".qr2"), QStringLiteral(".dump"));
        // With the variable set, the reference is overwritten with the current dump, so the
        // comparison below then passes by construction.
        if (qEnvironmentVariableIsSet("KLUSVEL_UPDATE_REFERENCES"))
            writeFile(reference, report->dump().toUtf8());
        EXPECT_EQ(report->dump(), QString::fromUtf8(readFile(reference))) << name;
    }
}

TEST_F(ShippedLayoutsTest, WorkOrderOverviewShowsTheFilteredRowsAndTheirTotals)
{
    // Filtering on Jansen leaves B1 and B3, numbered 2021-001 and 2021-003; B2 and Pietersen must
    // be absent.
    db.table->setFilter({{QStringLiteral("monteur"), FilterCondition::Op::Equal, QStringLiteral("Jansen")}});
    db.table->setFiltered(true);
    const QString pdf = out.filePath(QStringLiteral("klusvelnen.pdf"));
    ASSERT_TRUE(exportLayout(layout("klusvelnen.qr2"), env, pdf));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("2021-001")));
    EXPECT_TRUE(text.contains(QStringLiteral("2021-003")));
    EXPECT_FALSE(text.contains(QStringLiteral("2021-002")));
    EXPECT_FALSE(text.contains(QStringLiteral("Pietersen")));
    EXPECT_TRUE(text.contains(QStringLiteral("Monteur: Jansen")));
    EXPECT_TRUE(text.contains(QStringLiteral("Aantal werkbonnen: 2")));
    EXPECT_TRUE(text.contains(QStringLiteral("13:45"))); // 7,5 + 6,25 hours
    // B3's datum 2021-01-06, printed in day-month-year form.
    EXPECT_TRUE(text.contains(QStringLiteral("06-01-2021")));
    // Word boundaries and optional spaces accept "1/1" or "1 / 1" as the only page, but not a
    // number such as 11/1.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b1 ?/ ?1\\b"))));
}

TEST_F(ShippedLayoutsTest, HourReportTotalsPerGroupAndOverall)
{
    tabellen.setDagSort(QStringLiteral("monteur;datum"));
    const QString pdf = out.filePath(QStringLiteral("uren-monteur-datum.pdf"));
    ASSERT_TRUE(exportLayout(layout("uren-monteur-datum.qr2"), env, pdf));
    const QString text = pdfText(pdf);
    // Hours are printed as hh:mm, so 13.75 becomes 13:45 and 8 becomes 08:00.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Totaal Jansen\\s+13:45"))));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Totaal Pietersen\\s+08:00"))));
    // The grand totals are 25.75 work hours, printed as 25:45, and 5 overtime hours, printed as
    // 05:00.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Totaal, 4 dagen\\s+25:45\\s+05:00"))));
    // With monteur;datum sorting, De Vries comes before Jansen.
    EXPECT_LT(text.indexOf(QStringLiteral("Totaal De Vries")), text.indexOf(QStringLiteral("Totaal Jansen")));
}

TEST_F(ShippedLayoutsTest, LayoutsThatCannotBeUsedSayWhichFileAndWhy)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    // A directory with a layout's name, so opening it as a file fails with "kan niet worden
    // geopend".
    QDir().mkpath(folder + QStringLiteral("map.qr2"));
    QByteArray huge = "<klusvel-layout version=\"1\">";
    // kMaxLayoutBytes spaces plus the tags put the file over the size limit.
    huge += QByteArray(rpt::kMaxLayoutBytes, ' ');
    huge += "</klusvel-layout>";
    writeFile(folder + QStringLiteral("groot.qr2"), huge);
    QByteArray bands = "<klusvel-layout version=\"1\">";
    // Using <= writes kMaxLayoutParts + 1 bands, one over the limit.
    for (int i = 0; i <= rpt::kMaxLayoutParts; ++i)
        bands += "<band type=\"detail\"/>";
    bands += "</klusvel-layout>";
    writeFile(folder + QStringLiteral("banden.qr2"), bands);
    writeFile(folder + QStringLiteral("kapot.qr2"), "<klusvel-layout version=\"1\"><band");
    writeFile(folder + QStringLiteral("bron.qr2"),
              "<klusvel-layout version=\"1\"><section source=\"Elders\"/></klusvel-layout>");
    writeFile(folder + QStringLiteral("getal.qr2"), "<klusvel-layout version=\"1\">\n<band type=\"detail\">\n"
                                                    "<label x=\"0\" y=\"0\" w=\"breed\" h=\"12\">A</label>\n"
                                                    "</band></klusvel-layout>");
    writeFile(folder + QStringLiteral("script.qr2"),
              "<klusvel-layout version=\"1\"><section source=\"BonSource\"><band type=\"detail\">"
              "<expression name=\"Som\" x=\"0\" y=\"0\" w=\"40\" h=\"12\">1 +</expression>"
              "</band></section></klusvel-layout>");
    // Each reason in Dutch, saying what in the layout and where.
    const struct {
        const char *name;
        const char *why;
    } cases[] = {
        {"kapot.qr2", "beschadigd of onvolledig (regel 1)"},
        {"getal.qr2", "de waarde \"breed\" van w is geen getal (regel 3)"},
        {"script.qr2", "Het script van element \"Som\" bevat een fout"},
        {"groot.qr2", "te groot"},
        {"banden.qr2", "meer dan"},
        {"map.qr2", "kan niet worden geopend"},
        {"bron.qr2", "Elders"},
    };
    for (const auto &c : cases) {
        const QString path = folder + QString::fromLatin1(c.name);
        QElapsedTimer clock;
        clock.start();
        try {
            exportLayout(path, env, folder + QStringLiteral("x.pdf"));
            ADD_FAILURE() << c.name << " was used";
        } catch (const Error &e) {
            EXPECT_TRUE(e.text().contains(path)) << e.what();
            EXPECT_TRUE(e.text().contains(QString::fromLatin1(c.why))) << e.what();
            // The path must appear exactly once, so a reason wrapped by several layers does not
            // repeat it.
            EXPECT_EQ(e.text().count(path), 1) << e.what();
        }
        EXPECT_LT(clock.elapsed(), 5000) << c.name;
        // A refused layout must leave no PDF behind.
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("x.pdf")));
    }
}

TEST_F(ShippedLayoutsTest, LayoutNamesMatchWhateverTheCaseOfTheExtension)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    QFile::copy(layout("onderdelen.qr2"), folder + QStringLiteral("onderdelen.QR2"));
    // The lookup returns the file that exists, with its own upper-case extension. When no file
    // matches, the asked name comes back unchanged, as the next line shows.
    EXPECT_EQ(layoutPath(folder, QStringLiteral("onderdelen.qr2")), folder + QStringLiteral("onderdelen.QR2"));
    EXPECT_EQ(layoutPath(folder, QStringLiteral("lijst.qr2")), folder + QStringLiteral("lijst.qr2"));
    // A missing layout gives no report and no file.
    EXPECT_FALSE(openReport(folder + QStringLiteral("lijst.qr2"), env));
    EXPECT_FALSE(exportLayout(folder + QStringLiteral("lijst.qr2"), env, folder + QStringLiteral("x.pdf")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("x.pdf")));
    // A PDF that can't be written is an error, and an earlier file stays as it was.
    EXPECT_THROW(exportLayout(layout("onderdelen.qr2"), env, folder + QStringLiteral("geen/map/x.pdf")), Error);
}

} // namespace
} // namespace klusvel::test
