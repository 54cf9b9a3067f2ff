// The day's backup of a database that is in use: a consistent copy, checked, or none at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <sys/file.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include "data/globals.h"
#include "data/meldingen.h"
#include "globalstest.h"
#include "testsupport.h"

using namespace klusvel;

namespace {

/// Records the messages the data layer shows instead of showing them.
class RecordedMeldingen final : public MeldingHandler {
public:
    // Keeps the handler that was installed before it and puts that one back in the destructor, so
    // recorders made one inside another unwind in the reverse order of their making.
    RecordedMeldingen() : m_before(meldingHandler()) { installMeldingHandler(this); }
    ~RecordedMeldingen() override { installMeldingHandler(m_before); }
    // Every question the data layer asks is answered no at once, so no test waits on a user;
    // sounds are ignored.
    bool vraag(const QString &) override { return false; }
    void melding(const QString &melding) override { told << melding; }
    void stopGeluid() override {}
    void speelGeluid(const QString &) override {}
    // The messages in the order they were given; the tests expect none, or join them with newlines
    // to count them.
    QStringList told;

private:
    MeldingHandler *m_before;
};

/// What PRAGMA integrity_check says of a file, through a read-only connection of its own.
QString integrity(const QString &path)
{
    sqlite3 *db = nullptr;
    // sqlite3_open_v2 can hand back a connection even when it fails, so it is closed on that path
    // too; "cannot open" never equals "ok", so the caller counts such a file as damaged.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return QStringLiteral("cannot open");
    }
    QStringList lines;
    sqlite3_stmt *st = nullptr;
    // integrity_check gives one row per finding; a sound file gives the single row "ok", so the
    // joined text is "ok" only then.
    int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    if (rc == SQLITE_OK)
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            lines << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    // When preparing fails, or a step stops with an error, the connection's message is added, so a
    // file that can't be read also differs from "ok". Finalizing a null statement does nothing, so
    // this path needs no separate check.
    if (rc != SQLITE_DONE)
        lines << QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return lines.join(u'\n');
}

/// Every file in the database's folder but the database itself, its lock and the named backup.
QStringList strayFiles(const QString &db, const QString &backup)
{
    // QDir::Hidden also lists files whose names start with a dot, so leftovers of that kind are
    // caught too; the tests expect this list to be empty.
    QStringList names = QDir(QFileInfo(db).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QFileInfo(db).fileName());
    // The ".lock" file beside the database belongs there and is not counted as a stray file.
    names.removeAll(QFileInfo(db).fileName() + QStringLiteral(".lock"));
    names.removeAll(QFileInfo(backup).fileName());
    return names;
}

class BackupTest : public test::GlobalsTest {
protected:
    // backupPath gets the database path and today's day of the month (1 to 31); the tests read
    // whatever file that names.
    QString backup() const { return TFGlobals::backupPath(paths().ResultDB, QDate::currentDate().day()); }
};

TEST_F(BackupTest, EveryBackupIsSoundWhileAnotherConnectionCommits)
{
    // 3000 parts with long descriptions spread the file over many pages, so the copy takes long
    // enough for the writer to commit while it runs.
    addParts(3000);
    // The recorder is installed after the connection is made, so only messages given during the
    // backups are checked.
    globals->Initialiseer_DB();
    RecordedMeldingen meldingen;

    // Another program's connection adds, rewrites and removes parts as fast as it can, in small
    // transactions that move rows between pages.
    std::atomic<bool> stop{false};
    std::atomic<int> commits{0};
    // The writer opens its own sqlite3 connection on the same file, as another program would, and
    // shares no connection with the data module.
    std::thread writer([&] {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(paths().ResultDB).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // A 20-second busy timeout lets the writer wait out the backup's locks rather than fail
        // every BEGIN IMMEDIATE with SQLITE_BUSY.
        sqlite3_busy_timeout(db, 20000);
        // With synchronous OFF the rounds skip waiting for the disk and follow each other fast;
        // the test checks the copy's consistency, not whether the writer's commits survive.
        sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
        for (int round = 0; !stop; ++round) {
            // Each round inserts one new row, deletes the lowest rowid and rewrites the
            // descriptions of one row in 53 to a length that keeps changing. For example, round 4
            // gives the length 20 + (4 × 337) % 1100 = 20 + 248 = 268 and updates the rows with
            // rowid % 53 = 4. Lengths run from 20 to 1119, so rows grow and shrink and move
            // between pages.
            const QByteArray sql =
                QStringLiteral("BEGIN IMMEDIATE;"
                               "INSERT INTO onderdeel (id, bestelnr, omschr) VALUES ('W%1', 'W', "
                               "substr(hex(randomblob(600)), 1, %2));"
                               "DELETE FROM onderdeel WHERE rowid = (SELECT min(rowid) FROM onderdeel);"
                               "UPDATE onderdeel SET omschr = substr(omschr || omschr, 1, %2) WHERE rowid % 53 = %3;"
                               "COMMIT;")
                    .arg(round)
                    .arg(20 + (round * 337) % 1100)
                    .arg(round % 53)
                    .toUtf8();
            // A failed round is rolled back so the connection is not left inside a transaction
            // when the next BEGIN comes; only rounds that committed are counted.
            if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
                ++commits;
            else
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
    });

    // damaged counts the backups whose check was not "ok"; faults keeps the first 200 characters
    // of each report for the failure message.
    int damaged = 0;
    QStringList faults;
    const int backups = 60;
    for (int i = 0; i < backups; ++i) {
        // The count taken before each backup, together with the wait below, means at least one
        // commit falls after every backup. That makes commits reach at least 60 by the end of the
        // loop, but the loop spins for as long as the writer commits nothing.
        const int before = commits;
        globals->BackUp_DB();
        const QString result = integrity(backup());
        if (result != u"ok") {
            ++damaged;
            faults << result.left(200);
        }
        // Each backup had commits around it.
        while (commits == before)
            std::this_thread::yield();
    }
    // stop is set only after the last wait, and join waits until the writer has closed its
    // connection before the folder is listed.
    stop = true;
    writer.join();
    // This holds whenever the loop has ended, because every pass waited for at least one new
    // commit.
    EXPECT_GE(commits, backups);
    EXPECT_EQ(damaged, 0) << faults.join(u'\n').toStdString();
    // No message may have been given during the backups: a message here would mean a backup was
    // reported as failed.
    EXPECT_TRUE(meldingen.told.isEmpty()) << meldingen.told.join(u'\n').toStdString();
    EXPECT_EQ(strayFiles(paths().ResultDB, backup()), QStringList());
}

// A backup of a database of some size is told as it goes: the pages copied, then the check, then
// its end. What the program itself stores meanwhile (a window painting, a download coming in while
// the progress is shown) is in the copy, which is sound.
TEST_F(BackupTest, TheProgressIsToldAndWhatIsStoredMeanwhileIsInTheCopy)
{
    // 6000 rows with 1000 hex characters each (ids G00001 to G06000) make the copy take several
    // steps, so the callback runs between them.
    base.execSql({QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
                                 "INSERT INTO onderdeel (id, bestelnr, omschr) "
                                 "SELECT printf('G%05d', i), 'G', hex(randomblob(500)) FROM n")});
    globals->Initialiseer_DB();
    RecordedMeldingen meldingen;
    // One call of the progress callback. As the assertions below read it: pages done and pages in
    // total while copying, a total of 0 for the check, and a negative total for the end.
    struct Told {
        qint64 done;
        qint64 total;
    };
    std::vector<Told> told;
    bool stored = false;
    // The callback runs on this thread during the backup. The first time it reports a copy step
    // that is not yet complete, it stores a part once through the data module's own table.
    globals->BackUp_DB([&](qint64 done, qint64 total) {
        told.push_back({done, total});
        if (total > 0 && done < total && !stored) {
            Dataset &parts = globals->OnderdeelTable;
            parts.append();
            parts.setValue(QStringLiteral("omschr"), QStringLiteral("tijdens de back-up"));
            parts.post();
            stored = true;
        }
    });
    ASSERT_TRUE(stored) << "the copy was made in one step";
    // At least four calls: two copy steps, the check and the end.
    ASSERT_GE(told.size(), 4u);
    EXPECT_LT(told.back().total, 0);           // the end
    EXPECT_EQ(told[told.size() - 2].total, 0); // the check
    // Searching from the back finds the last call with a positive total, the final copy step,
    // which must report every page copied.
    const auto copied = std::find_if(told.rbegin(), told.rend(), [](const Told &t) { return t.total > 0; });
    ASSERT_NE(copied, told.rend());
    EXPECT_EQ(copied->done, copied->total); // every page
    EXPECT_TRUE(meldingen.told.isEmpty()) << meldingen.told.join(u'\n').toStdString();
    EXPECT_EQ(integrity(backup()), QStringLiteral("ok"));
    // The part stored during the copy must be in the backup, and exactly once.
    EXPECT_EQ(
        test::queryRows(backup(), QStringLiteral("SELECT count(*) FROM onderdeel WHERE omschr = 'tijdens de back-up'")),
        QStringList{QStringLiteral("1")});
}

TEST_F(BackupTest, AFailedBackupKeepsTheEarlierOneAndIsToldOnce)
{
    addParts(1000);
    globals->Initialiseer_DB();
    globals->BackUp_DB();
    // The bytes of the first backup are kept, to compare with the file after the run that fails.
    const QByteArray earlier = test::readFile(backup());
    ASSERT_FALSE(earlier.isEmpty());
    // A part added after that backup makes the database differ from it, so a backup written over
    // it could not equal the earlier bytes.
    globals->OnderdeelTable.append();
    globals->OnderdeelTable.setValue(QStringLiteral("bestelnr"), QStringLiteral("NEW"));
    globals->OnderdeelTable.post();
    // The data module goes here so that its connection is closed before the child opens the same
    // file.
    globals.reset();

    // A disk that fills up halfway through the copy, in a process of its own.
    const qint64 limit = QFileInfo(paths().ResultDB).size() / 2;
    const QString told = test::runInChild(
        [] {
            // The child makes its own recorder and its own data module; the text it returns is all
            // the parent learns of what happened.
            RecordedMeldingen meldingen;
            TFGlobals g;
            g.Initialiseer_DB();
            // Two backups in the same process: the failure must be told once, not once for each
            // attempt.
            g.BackUp_DB();
            g.BackUp_DB();
            return meldingen.told.join(u'\n');
        },
        {false, limit});
    EXPECT_TRUE(told.startsWith(QStringLiteral("De back-up van de database ") +
                                QDir::toNativeSeparators(paths().ResultDB) + QStringLiteral(" is niet gelukt (")))
        << told.toStdString();
    EXPECT_EQ(told.count(u'\n'), 0) << "told once: " << told.toStdString();
    // The earlier backup must still be there, byte for byte.
    EXPECT_EQ(test::readFile(backup()), earlier);
    // Nothing of the broken copy may be left beside the database.
    EXPECT_EQ(strayFiles(paths().ResultDB, backup()), QStringList());
}

TEST_F(BackupTest, TemporaryFilesOfAKilledBackupGoAndARunningOnesStays)
{
    globals->Initialiseer_DB();
    const QString target = backup();
    // The test expects a file named as the target plus a dot and six characters to be taken for a
    // backup's temporary file. Each name in others differs from that in its ending, has an extra
    // part or starts from the database path, and must be left alone.
    const QString stale = target + QStringLiteral(".aBcD12");
    const QString running = target + QStringLiteral(".QwErTy");
    const QStringList others{target + QStringLiteral(".old"), target + QStringLiteral(".aBcD12.keep"),
                             paths().ResultDB + QStringLiteral(".aBcD12")};
    for (const QString &f : QStringList{stale, running} + others)
        test::writeFile(f, "x");
    // This file stands for a backup that is still running. LOCK_NB makes flock fail at once rather
    // than wait if another process already held the lock.
    QFile held(running);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    ASSERT_EQ(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);

    // Of the two files named like temporary files, only the one nobody holds a lock on may go.
    globals->removeStaleBackupFiles();

    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(running));
    for (const QString &f : others)
        EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
}

} // namespace
