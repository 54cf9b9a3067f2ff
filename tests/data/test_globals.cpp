// The data module on real database files: connecting, the schema upgrade, the record hooks,
// backups.
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include "data/errors.h"
#include "data/globals.h"
#include "data/id.h"
#include "globalstest.h"
#include "testsupport.h"

using namespace klusvel;

namespace {

/// The columns of a table as PRAGMA table_info lists them: names, or "name type" with `withTypes`.
QStringList columnsOf(const QString &db, const QString &table, bool withTypes = false)
{
    return test::queryRows(db, QStringLiteral("SELECT name%1 FROM pragma_table_info('%2')")
                                   .arg(withTypes ? QStringLiteral(" || ' ' || type") : QString(), table));
}

using test::GlobalsTest;

// A file whose bon table has 126 columns gets 12 columns appended. opdrachtgever gains 8 after its
// first 12, and onderdeel gains synced after its first 4. The old columns keep their order.
TEST_F(GlobalsTest, UpgradeAddsTheMissingColumnsInOrderOnce)
{
    const QStringList before = columnsOf(base.dbPath(), QStringLiteral("bon"));
    ASSERT_EQ(before.size(), 126);
    // A row that exists before the upgrade holds only id and bonnr, so every added column reads
    // NULL for it.
    base.execSql({QStringLiteral("INSERT INTO bon (id, bonnr) VALUES ('OLD000000000001', '17')")});
    globals->Initialiseer_DB();
    globals->disconnect();

    // The added columns, written out here rather than taken from the code's own list, so that a
    // wrong name, type or order shows.
    const QStringList addedBon{
        QStringLiteral("uurprijswerk FLOAT(10,2)"), QStringLiteral("uurprijsover FLOAT(10,2)"),
        QStringLiteral("uurprijsreis FLOAT(10,2)"), QStringLiteral("kmprijs FLOAT(10,2)"),
        QStringLiteral("percob FLOAT(10,2)"),       QStringLiteral("autocomp BOOLEAN"),
        QStringLiteral("prijsinc BOOLEAN"),         QStringLiteral("monteur CHAR(50)"),
        QStringLiteral("numnodig INTEGER(2)"),      QStringLiteral("intdev INTEGER(2)"),
        QStringLiteral("intbon INTEGER(10)"),       QStringLiteral("synced BOOLEAN"),
    };
    const QStringList addedOg{
        QStringLiteral("uurprijswerk FLOAT(10,2)"), QStringLiteral("uurprijsover FLOAT(10,2)"),
        QStringLiteral("uurprijsreis FLOAT(10,2)"), QStringLiteral("kmprijs FLOAT(10,2)"),
        QStringLiteral("percob FLOAT(10,2)"),       QStringLiteral("autocomp BOOLEAN"),
        QStringLiteral("prijsinc BOOLEAN"),         QStringLiteral("synced BOOLEAN"),
    };
    const QStringList bon = columnsOf(base.dbPath(), QStringLiteral("bon"), true);
    const QStringList og = columnsOf(base.dbPath(), QStringLiteral("opdrachtgever"), true);
    const QStringList od = columnsOf(base.dbPath(), QStringLiteral("onderdeel"), true);
    ASSERT_EQ(bon.size(), 138);
    ASSERT_EQ(og.size(), 20);
    ASSERT_EQ(od.size(), 5);
    EXPECT_EQ(columnsOf(base.dbPath(), QStringLiteral("bon")).mid(0, 126), before);
    EXPECT_EQ(bon.mid(126), addedBon);
    EXPECT_EQ(og.mid(12), addedOg);
    EXPECT_EQ(od.mid(4), QStringList{QStringLiteral("synced BOOLEAN")});

    // A second start finds every column and changes nothing; the old row reads false.
    globals->Initialiseer_DB();
    // A second run still finds 138 columns, so the upgrade adds only the columns that are missing.
    EXPECT_EQ(columnsOf(base.dbPath(), QStringLiteral("bon")).size(), 138);
    // The old row holds NULL in synced, and asBoolean reads NULL as false.
    EXPECT_TRUE(globals->Bontable.isNull(QStringLiteral("synced")));
    EXPECT_FALSE(globals->Bontable.asBoolean(QStringLiteral("synced")));
    EXPECT_FALSE(globals->Bontable.asBoolean(QStringLiteral("prijsinc")));
    // The index the number proposal reads a device's work orders through, made once.
    QSqlQuery q(QSqlDatabase::database(kLocalConnection));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT group_concat(name) FROM pragma_index_info('bon_intdev_intbon')")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("intdev,intbon"));
}

TEST_F(GlobalsTest, AFileWithoutAnIndexOnIdGetsOneAndAFileWithItsOwnKeepsIt)
{
    // The id indexes are dropped from all three tables, and onderdeel gets its own index whose
    // first column is id.
    base.execSql({QStringLiteral("DROP INDEX bon_id"), QStringLiteral("DROP INDEX opdrachtgever_id"),
                  QStringLiteral("DROP INDEX onderdeel_id"),
                  QStringLiteral("CREATE INDEX eigen_onderdeel ON onderdeel (id, bestelnr)")});
    globals->Initialiseer_DB();
    globals->disconnect();
    const auto indexesOnId = [&](const QString &table) {
        // Lists each index whose first key column (seqno 0) is id.
        return test::queryRows(base.dbPath(),
                               QStringLiteral("SELECT l.name FROM pragma_index_list('%1') AS l, "
                                              "pragma_index_info(l.name) AS i WHERE i.seqno = 0 AND i.name = 'id'")
                                   .arg(table));
    };
    // bon and opdrachtgever get their named id index back. onderdeel keeps eigen_onderdeel as its
    // only index leading with id, so no second one is made.
    EXPECT_EQ(indexesOnId(QStringLiteral("bon")), QStringList{QStringLiteral("bon_id")});
    EXPECT_EQ(indexesOnId(QStringLiteral("opdrachtgever")), QStringList{QStringLiteral("opdrachtgever_id")});
    EXPECT_EQ(indexesOnId(QStringLiteral("onderdeel")), QStringList{QStringLiteral("eigen_onderdeel")});
}

TEST_F(GlobalsTest, BadDatabaseFilesAreErrorsNamingTheFileAndStayUntouched)
{
    struct Case {
        const char *what;
        std::function<void()> make;
    };
    const QString path = base.path() + QStringLiteral("db/ander.db3");
    // The three cases are a missing file, 4096 bytes of 'x', and a copy of the database without
    // the onderdeel table.
    const Case cases[] = {
        {"missing", [] {}},
        {"not sqlite",
         [&] {
             QFile f(path);
             f.open(QIODevice::WriteOnly);
             f.write(QByteArray(4096, 'x'));
         }},
        {"no part table",
         [&] {
             QFile::copy(base.dbPath(), path);
             // QFile::copy carries over the source's permissions, so owner read and write are set
             // before the copy is opened for the DROP.
             QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
             QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("drop"));
             c.setDatabaseName(path);
             c.open();
             QSqlQuery(c).exec(QStringLiteral("DROP TABLE onderdeel"));
             c.close();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        c.make();
        // Runs after the lambda has ended and its QSqlDatabase is gone, so the named connection
        // can be removed.
        QSqlDatabase::removeDatabase(QStringLiteral("drop"));
        const bool existed = QFile::exists(path);
        // The file's bytes are kept so the file can be compared after the failed start.
        QByteArray bytes;
        if (existed) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            bytes = f.readAll();
        }
        // Points the database path at the bad file, so that Initialiseer_DB opens it.
        paths().ResultDB = path;
        try {
            globals->Initialiseer_DB();
            // Reached only when no exception was thrown.
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError &e) {
            EXPECT_TRUE(e.text().contains(path)) << e.text().toStdString();
        }
        // A missing file must stay missing; a new, empty database would count as a failure.
        EXPECT_EQ(QFile::exists(path), existed); // never a new, empty database
        if (existed) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            EXPECT_EQ(f.readAll(), bytes);
        }
        // A failed start leaves the work order table closed.
        EXPECT_FALSE(globals->Bontable.isActive());
    }
}

TEST_F(GlobalsTest, OpenHidesTheDetailFieldsOfTheWorkOrderList)
{
    globals->Initialiseer_DB();
    QStringList visible;
    for (const FieldDef &f : globals->Bontable.fieldDefs())
        if (f.visible)
            visible << f.name;
    // Of the work order fields, only these 16 stay visible after open, in field order.
    EXPECT_EQ(visible, (QStringList{QStringLiteral("bonnr"), QStringLiteral("datum"), QStringLiteral("opdrachtgever"),
                                    QStringLiteral("contactpers"), QStringLiteral("email"), QStringLiteral("adres"),
                                    QStringLiteral("pcplaats"), QStringLiteral("projectnr"),
                                    QStringLiteral("opdrachtnr"), QStringLiteral("code"), QStringLiteral("werklocatie"),
                                    QStringLiteral("ondertekend"), QStringLiteral("monteur"), QStringLiteral("intdev"),
                                    QStringLiteral("intbon"), QStringLiteral("synced")}));
    // Hidden price fields still carry the money display format.
    const FieldDef &prijs = globals->Bontable.fieldDef(globals->Bontable.fieldIndex(QStringLiteral("prijs7")));
    EXPECT_EQ(prijs.displayFormat, QStringLiteral("#,##0.00"));
    const FieldDef &kmprijs =
        globals->OpdrachtgeverTable.fieldDef(globals->OpdrachtgeverTable.fieldIndex(QStringLiteral("kmprijs")));
    EXPECT_FALSE(kmprijs.visible);
    EXPECT_EQ(kmprijs.displayFormat, QStringLiteral("#,##0.00"));
}

TEST_F(GlobalsTest, NewRecordsGetAnIdAndEditsClearSynced)
{
    // onderdeel gets synced before the start, with one row marked as synced, so the edit hooks
    // have a true value to clear.
    base.execSql(
        {QStringLiteral("ALTER TABLE onderdeel ADD synced BOOLEAN"),
         QStringLiteral("INSERT INTO onderdeel (id, bestelnr, prijs, synced) VALUES ('DEV000000000001', 'A1', 5, 1)")});
    globals->Initialiseer_DB();

    globals->OpdrachtgeverTable.append();
    const QString id = globals->OpdrachtgeverTable.asString(QStringLiteral("id"));
    // A new record gets an id at once, on append, 15 characters long with the "KDKL" letters at
    // the front, while synced stays NULL.
    EXPECT_EQ(id.size(), 15);
    EXPECT_TRUE(id.startsWith(QStringLiteral("KDKL")));
    EXPECT_TRUE(globals->OpdrachtgeverTable.isNull(QStringLiteral("synced")));
    globals->OpdrachtgeverTable.setValue(QStringLiteral("naam"), QStringLiteral("Jansen"));
    globals->OpdrachtgeverTable.post();

    Dataset &parts = globals->OnderdeelTable;
    // The rest of the test relies on the row starting out as synced.
    ASSERT_TRUE(parts.asBoolean(QStringLiteral("synced")));
    parts.edit();
    // Entering edit clears synced at once, and cancel brings back the stored true.
    EXPECT_FALSE(parts.asBoolean(QStringLiteral("synced")));
    parts.cancel();
    EXPECT_TRUE(parts.asBoolean(QStringLiteral("synced")));
    parts.edit();
    parts.setValue(QStringLiteral("prijs"), 6.0);
    parts.post();
    globals->Sluit_Tabellen();
    globals->Open_Tabellen();
    // After a posted edit, synced is stored as false rather than NULL, as the close and reopen
    // show.
    EXPECT_FALSE(globals->OnderdeelTable.isNull(QStringLiteral("synced")));
    EXPECT_FALSE(globals->OnderdeelTable.asBoolean(QStringLiteral("synced")));
}

TEST_F(GlobalsTest, BackupPathRotatesOverSevenSlots)
{
    struct Case {
        const char *db;
        int day;
        const char *backup;
    };
    // Each case is a file path, a day of the month and the expected backup path. Days 6, 12 and 30
    // share slot 1, while 31 gets slot 7. The extension of an upper-case ".DB3" file comes back in
    // lower case, and a ".sqlite" path comes back unchanged.
    const Case cases[] = {
        {"/kv/db/klusvelx.db3", 2, "/kv/db/klusvelxbu3.db3"},  {"/kv/db/klusvelx.db3", 1, "/kv/db/klusvelxbu2.db3"},
        {"/kv/db/klusvelx.db3", 5, "/kv/db/klusvelxbu6.db3"},  {"/kv/db/klusvelx.db3", 6, "/kv/db/klusvelxbu1.db3"},
        {"/kv/db/klusvelx.db3", 12, "/kv/db/klusvelxbu1.db3"}, {"/kv/db/klusvelx.db3", 30, "/kv/db/klusvelxbu1.db3"},
        {"/kv/db/klusvelx.db3", 31, "/kv/db/klusvelxbu7.db3"}, {"/kv/kv.DB3", 3, "/kv/kvbu4.db3"},
        {"/data.db3/kv.DB3", 3, "/databu4.db3/kv.DB3"},        {"/kv/klusvel.sqlite", 3, "/kv/klusvel.sqlite"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TFGlobals::backupPath(QString::fromLatin1(c.db), c.day), QString::fromLatin1(c.backup))
            << c.db << " " << c.day;
}

TEST_F(GlobalsTest, BackupCopiesTheFileAndVacuumRuns)
{
    globals->Initialiseer_DB();
    globals->OnderdeelTable.append();
    globals->OnderdeelTable.setValue(QStringLiteral("bestelnr"), QStringLiteral("X"));
    globals->OnderdeelTable.post();
    // Vacuum must not throw after a posted append.
    EXPECT_NO_THROW(globals->Vacuum());
    // The backup is taken while the tables are open.
    globals->BackUp_DB(); // while the tables are open, as the menu does
    // The expected name comes from today's day of the month through the same backupPath.
    const QString backup = TFGlobals::backupPath(paths().ResultDB, QDate::currentDate().day());
    ASSERT_TRUE(QFile::exists(backup));
    // An equal size and the synced column as the last onderdeel column show that the copy holds
    // the upgraded file.
    EXPECT_EQ(QFileInfo(backup).size(), QFileInfo(paths().ResultDB).size());
    const QStringList cols = columnsOf(backup, QStringLiteral("onderdeel"));
    EXPECT_EQ(cols.last(), QStringLiteral("synced"));
}

} // namespace
