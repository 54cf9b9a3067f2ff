// The local database when it is not what it should be: renumbered by a vacuum, not writable,
// damaged, empty.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include "data/datasetmodel.h"
#include "data/errors.h"
#include "data/globals.h"
#include "data/id.h"
#include "globalstest.h"
#include "testsupport.h"

using namespace klusvel;

namespace {

using DamageTest = test::GlobalsTest;

TEST_F(DamageTest, VacuumKeepsEveryRecordsIdentity)
{
    // Without an index VACUUM renumbers the rows of a table that has gaps.
    base.execSql({QStringLiteral("DROP INDEX onderdeel_id"), QStringLiteral("DROP INDEX onderdeel_bestelnr")});
    addParts(10);
    // The three deletions leave gaps in the rowids for the vacuum to close.
    base.execSql({QStringLiteral("DELETE FROM onderdeel WHERE id IN ('P001', 'P003', 'P004')")});
    globals->Initialiseer_DB();
    Dataset &parts = globals->OnderdeelTable;
    ASSERT_TRUE(parts.locate(QStringLiteral("id"), QStringLiteral("P006")));
    // The current row is kept to check that the cursor is still on the same record, at the same
    // position, after the vacuum.
    const int row = parts.currentRow();

    globals->Vacuum();

    EXPECT_EQ(parts.asString(QStringLiteral("id")), QStringLiteral("P006"));
    EXPECT_EQ(parts.currentRow(), row);
    // The edit and the delete after the vacuum must reach P006 and P008 themselves, not whatever
    // rows carry their old rowids now.
    parts.edit();
    parts.setValue(QStringLiteral("omschr"), QStringLiteral("changed"));
    parts.post();
    ASSERT_TRUE(parts.locate(QStringLiteral("id"), QStringLiteral("P008")));
    parts.remove();

    EXPECT_EQ(test::queryRows(base.dbPath(), QStringLiteral("SELECT id FROM onderdeel WHERE omschr = 'changed'")),
              QStringList{QStringLiteral("P006")});
    // Six remain: ten parts, less the three deleted before the vacuum and P008 deleted after it.
    EXPECT_EQ(test::queryRows(base.dbPath(), QStringLiteral("SELECT id FROM onderdeel ORDER BY id")),
              (QStringList{QStringLiteral("P000"), QStringLiteral("P002"), QStringLiteral("P005"),
                           QStringLiteral("P006"), QStringLiteral("P007"), QStringLiteral("P009")}));
    // The list shows the same records as the file.
    QStringList shown;
    // The list is read row by row through rowValue and must match the ids in the file in the same
    // order.
    for (int r = 0; r < parts.recordCount(); ++r)
        shown << parts.rowValue(r, parts.fieldIndex(QStringLiteral("id"))).toString();
    EXPECT_EQ(shown, test::queryRows(base.dbPath(), QStringLiteral("SELECT id FROM onderdeel ORDER BY id")));
}

TEST_F(DamageTest, VacuumKeepsTwinRecordsApart)
{
    // Work orders may share an id; each keeps its own row.
    QStringList dropIndexes;
    // Every index on bon is dropped, with the names read from sqlite_master, so that the vacuum
    // may renumber the rows and the twin ids can both be stored.
    for (const QString &index : test::queryRows(
             base.dbPath(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'bon'")))
        dropIndexes << QStringLiteral("DROP INDEX ") + index;
    base.execSql(dropIndexes);
    // X1 and X2 sit before and between the twins and are deleted, leaving gaps; the two TWIN rows
    // share their id and differ only in bonnr.
    base.execSql(
        {QStringLiteral("INSERT INTO bon (id, bonnr) VALUES ('X1', 'gone'), ('TWIN', 'first'), ('X2', 'gone'), "
                        "('TWIN', 'second')"),
         QStringLiteral("DELETE FROM bon WHERE bonnr = 'gone'")});
    globals->Initialiseer_DB();
    Dataset &bon = globals->Bontable;
    bon.last();
    ASSERT_EQ(bon.asString(QStringLiteral("bonnr")), QStringLiteral("second"));
    globals->Vacuum();
    EXPECT_EQ(bon.asString(QStringLiteral("bonnr")), QStringLiteral("second"));
    bon.edit();
    bon.setValue(QStringLiteral("opm"), QStringLiteral("edited"));
    bon.post();
    // Only the second twin may carry the edit, so the post must find its own row rather than the
    // first row with id TWIN; "first|" shows the first row with no opm.
    EXPECT_EQ(test::queryRows(base.dbPath(), QStringLiteral("SELECT bonnr, opm FROM bon ORDER BY rowid")),
              (QStringList{QStringLiteral("first|"), QStringLiteral("second|edited")}));
}

TEST_F(DamageTest, ADatabaseTheUserCannotWriteIsFoundAtStart)
{
    struct Case {
        const char *what;
        QFileDevice::Permissions file;
        QFileDevice::Permissions folder;
    };
    const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                     QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto folderAll = all | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    const auto folderReadOnly = readOnly | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    const Case cases[] = {
        {"read-only file", readOnly, folderAll},
        {"read-only folder", all, folderReadOnly},
        {"writable", all, folderAll}, // last: it upgrades the file
    };
    const QString folder = base.path() + QStringLiteral("db");
    // The child runs as nobody, so the db folder and the folders above it need r-x for others.
    test::openFolderToOthers(folder);
    // The bytes are read before any case, so that a refused open can be shown to have left the
    // file as it was.
    const QByteArray bytes = test::readFile(base.dbPath());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is made fully open before the file's permissions are set, so a read-only
        // folder from one case does not carry over into the next.
        QFile::setPermissions(folder, folderAll);
        QFile::setPermissions(base.dbPath(), c.file);
        QFile::setPermissions(folder, c.folder);
        // The child runs as nobody because the tests may run as root, for whom permission bits
        // would stop no write.
        const QString result = test::runInChild(
            [] {
                TFGlobals g;
                try {
                    g.Initialiseer_DB();
                } catch (const DatabaseError &e) {
                    return e.text();
                }
                return QStringLiteral("opened");
            },
            {.unprivileged = true});
        if (c.file == all && c.folder == folderAll) {
            EXPECT_EQ(result, QStringLiteral("opened"));
        } else {
            EXPECT_TRUE(result.startsWith(QStringLiteral("In de database ") + paths().ResultDB +
                                          QStringLiteral(" kan niet geschreven worden")))
                << result.toStdString();
            EXPECT_TRUE(
                result.endsWith(QStringLiteral("het bestand en zijn map moeten schrijfbaar zijn voor uw gebruiker.")))
                << result.toStdString();
            // A database found not writable must be left untouched, with no journal file beside
            // it.
            EXPECT_EQ(test::readFile(base.dbPath()), bytes);
            EXPECT_FALSE(QFile::exists(base.dbPath() + QStringLiteral("-journal")));
        }
    }
    // The folder is left writable so its files can go with the temporary directory.
    QFile::setPermissions(folder, folderAll);
}

TEST_F(DamageTest, AnEmptyFileIsNotAKlusvelDatabase)
{
    // A file of zero bytes where the database should be.
    test::writeFile(base.dbPath(), QByteArray());
    try {
        globals->Initialiseer_DB();
        FAIL() << "no error";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.text(), QStringLiteral("Het bestand ") + paths().ResultDB +
                                QStringLiteral(" is leeg: het is geen Klusvel-database."));
    }
    // The empty file stays empty: the failed start does not turn it into a new database.
    EXPECT_EQ(QFileInfo(base.dbPath()).size(), 0);
}

TEST_F(DamageTest, AFileThatIsNoDatabaseSaysSoInOneSentence)
{
    // 8192 bytes of one character give a file with no database header.
    test::writeFile(base.dbPath(), QByteArray(8192, 'x'));
    try {
        globals->Initialiseer_DB();
        FAIL() << "no error";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.text(),
                  QStringLiteral("Het databasebestand ") + paths().ResultDB +
                      QStringLiteral(" kan niet geopend worden: het bestand is geen SQLite-database of het is "
                                     "beschadigd; zet een goede database (of een back-up) op die plaats."));
    }
}

/// Overwrites the table page of the file that holds `marker` with rubbish.
void damagePageHolding(const QString &path, const QByteArray &marker)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray all = f.readAll();
    // Bytes 16 and 17 of an SQLite file hold the page size, high byte first: 0x10 and 0x00, for
    // example, give 4096.
    const int pageSize = (static_cast<unsigned char>(all[16]) << 8) | static_cast<unsigned char>(all[17]);
    // The descriptions repeat "part N " twenty times, so this marker appears only in the row of
    // part 150.
    const qsizetype at = all.indexOf(marker);
    // The marker must lie past the first page, which holds the header and the schema; damage there
    // would stop the file from opening at all rather than damage one table page.
    ASSERT_GE(at, pageSize) << "marker not found past the first page";
    // Rounds down to the start of the page: an offset of 10000 with 4096-byte pages gives 8192.
    const qsizetype page = at / pageSize * pageSize;
    // A leaf page of a table begins with the type byte 13.
    ASSERT_EQ(all[page], 13);
    f.seek(page);
    // The whole page is overwritten with one byte value and the file keeps its size.
    f.write(QByteArray(pageSize, '\x5a'));
}

TEST_F(DamageTest, ADamagedPageIsReportedOnEveryRead)
{
    // 200 parts with long descriptions fill several pages, so one page can be damaged while the
    // others can still be read.
    addParts(200);
    damagePageHolding(base.dbPath(), "part 150 part 150");
    const QString malformed = QStringLiteral("database disk image is malformed");
    QStringList errors;
    // The try covers both opening and walking the list: exactly one error is expected, at
    // whichever step first meets the damaged page.
    try {
        globals->Initialiseer_DB();
        Dataset &parts = globals->OnderdeelTable;
        // A walk through the list reaches the damaged page.
        while (!parts.eof())
            parts.next();
    } catch (const DatabaseError &e) {
        errors << e.text();
    }
    ASSERT_EQ(errors.size(), 1) << "a damaged page read as if it were fine";
    EXPECT_TRUE(errors[0].contains(malformed)) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(paths().ResultDB)) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("OnderdeelTable: "))) << errors[0].toStdString();

    // The rows a grid asks for: the damaged ones raise, none comes back blank.
    Dataset &parts = globals->OnderdeelTable;
    // After the error the table is still open, so its rows can still be asked for one by one.
    ASSERT_TRUE(parts.isActive());
    int failed = 0;
    // Each row is read through rowValue: a row on the damaged page must throw the malformed error,
    // and any other row must give its description.
    for (int r = 0; r < parts.recordCount(); ++r) {
        try {
            EXPECT_FALSE(parts.rowValue(r, parts.fieldIndex(QStringLiteral("omschr"))).toString().isEmpty()) << r;
        } catch (const DatabaseError &e) {
            ++failed;
            EXPECT_TRUE(e.text().contains(malformed)) << e.text().toStdString();
        }
    }
    EXPECT_GT(failed, 0);
}

TEST_F(DamageTest, AListShowingADamagedPageSaysSoOnceAfterThePaint)
{
    addParts(200);
    damagePageHolding(base.dbPath(), "part 150 part 150");
    globals->Initialiseer_DB();
    DatasetModel model(globals->OnderdeelTable);
    QSignalSpy failed(&model, &DatasetModel::readFailed);
    // The column showing omschr is looked up in the model's column list; -1 when it is not shown.
    const int omschr = [&] {
        for (int c = 0; c < model.columnCount(); ++c)
            if (model.columns()[static_cast<std::size_t>(c)].field == u"omschr")
                return c;
        return -1;
    }();
    ASSERT_GE(omschr, 0);
    // Cells are read while a view paints: no exception may leave them.
    for (int r = 0; r < model.rowCount(); ++r)
        EXPECT_NO_THROW(model.data(model.index(r, omschr)));
    // readFailed is not sent while a cell is being read. QTRY_COMPARE runs the event loop until
    // the signal has come, and it must come once, however many cells failed.
    EXPECT_EQ(failed.count(), 0); // not inside the paint
    QTRY_COMPARE(failed.count(), 1);
    EXPECT_TRUE(failed.at(0).at(0).toString().contains(QStringLiteral("database disk image is malformed")));
    EXPECT_TRUE(failed.at(0).at(0).toString().contains(paths().ResultDB));
}

TEST_F(DamageTest, APostThatFailsKeepsTheEdit)
{
    addParts(3);
    // The trigger makes every update of onderdeel fail with the text SQLite gives for a damaged
    // file, so a post fails while the file itself is sound.
    base.execSql({QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON onderdeel "
                                 "BEGIN SELECT RAISE(ABORT, 'database disk image is malformed'); END")});
    globals->Initialiseer_DB();
    Dataset &parts = globals->OnderdeelTable;
    parts.edit();
    parts.setValue(QStringLiteral("omschr"), QStringLiteral("typed"));
    // After the failed post the record stays in edit with the typed value, so nothing the user
    // typed is lost.
    EXPECT_THROW(parts.post(), DatabaseError);
    EXPECT_EQ(parts.state(), DatasetState::Edit);
    EXPECT_EQ(parts.asString(QStringLiteral("omschr")), QStringLiteral("typed"));
    EXPECT_THROW(parts.next(), DatabaseError); // a move posts first, and does not go on
    EXPECT_EQ(parts.state(), DatasetState::Edit);
    EXPECT_EQ(parts.asString(QStringLiteral("omschr")), QStringLiteral("typed"));
}

TEST_F(DamageTest, TheBackupCheckFindsDamageAndNothingElse)
{
    addParts(200);
    const QString damaged = base.path() + QStringLiteral("db/damaged.db3");
    const QString garbage = base.path() + QStringLiteral("db/garbage.db3");
    ASSERT_TRUE(QFile::copy(base.dbPath(), damaged));
    // Owner read and write are set so that damagePageHolding can open the copy for writing,
    // whatever permissions it came with.
    QFile::setPermissions(damaged, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    damagePageHolding(damaged, "part 150 part 150");
    test::writeFile(garbage, QByteArray(8192, 'x'));
    struct Case {
        QString path;
        bool sound;
    };
    // A sound file, or one that is missing, must give an empty report from checkDatabase; the
    // damaged and the garbage file must give text.
    const Case cases[] = {
        {base.dbPath(), true},
        {base.path() + QStringLiteral("db/missing.db3"), true}, // the copy fails quietly, as ever
        {damaged, false},
        {garbage, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TFGlobals::checkDatabase(c.path).isEmpty(), c.sound) << c.path.toStdString();
}

TEST_F(DamageTest, ADamagedFileNeverReplacesABackup)
{
    addParts(200);
    globals->Initialiseer_DB();
    globals->BackUp_DB();
    const QString backup = TFGlobals::backupPath(paths().ResultDB, QDate::currentDate().day());
    const QByteArray good = test::readFile(backup);
    ASSERT_FALSE(good.isEmpty());
    // The new backup passes the same check that is later used on the damaged database.
    EXPECT_EQ(TFGlobals::checkDatabase(backup), QString());
    // Damaged while the program does not run (its connection would keep the sound page it read).
    globals->disconnect();
    damagePageHolding(base.dbPath(), "part 150 part 150");

    // Answers every box that opens, so a second one would be counted rather than wait forever.
    QStringList told;
    // Every 10 ms the timer looks for an active modal message box, records its text and accepts
    // it. A modal box runs its own event loop, so the timer fires while the backup waits on it.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            told << box->text();
            box->accept();
        }
    });
    answer.start();
    globals->BackUp_DB();
    // A second backup of the same damaged file must show no second box.
    globals->BackUp_DB(); // told once
    answer.stop();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("De database ") + QDir::toNativeSeparators(paths().ResultDB) +
                                   QStringLiteral(" is beschadigd")))
        << told[0].toStdString();
    // The damaged database is not copied over the good backup.
    EXPECT_EQ(test::readFile(backup), good);
    // The database and its backup; beside them only the lock that keeps a second program off it.
    EXPECT_EQ(
        QDir(base.path() + QStringLiteral("db")).entryList(QDir::Files | QDir::Hidden),
        QStringList({QFileInfo(paths().ResultDB).fileName(),
                     QFileInfo(paths().ResultDB).fileName() + QStringLiteral(".lock"), QFileInfo(backup).fileName()}));
}

} // namespace
