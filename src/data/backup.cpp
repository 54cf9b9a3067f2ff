#include "data/backup.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariant>

#include <sqlite3.h>

namespace klusvel {

namespace {

struct CloseConnection {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

/// How long a backup waits for a writer of another connection to finish its commit.
constexpr std::chrono::milliseconds kBusyWait{10000};
/// The suffix QTemporaryFile puts after the target's name: a dot and six letters or digits.
const QString kTemporarySuffix = QStringLiteral("\\.[A-Za-z0-9]{6}");

sqlite3 *engineHandle(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

QString engineWords(sqlite3 *db, int code)
{
    const char *text = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return QString::fromUtf8(text ? text : sqlite3_errstr(code));
}

bool isDamage(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

/// Pages copied in one step of the backup: a megabyte, so that the progress is told often.
constexpr int kPagesPerStep = 256;
/// How often the copy may start over, because another connection wrote to the database between
/// two steps, before the rest is copied in one step.
constexpr int kRestarts = 3;

/// What PRAGMA quick_check finds wrong with the database open on `db`: empty when sound.
QString quickCheck(sqlite3 *db, bool &failed)
{
    failed = false;
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr);
    QStringList faults;
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW)
            break;
        const auto *line = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        const QString text = QString::fromUtf8(line ? line : "");
        if (text != u"ok")
            faults << text;
    }
    if (rc != SQLITE_DONE) {
        failed = !isDamage(rc);
        faults << engineWords(db, rc);
    }
    sqlite3_finalize(statement);
    return faults.mid(0, 3).join(QStringLiteral("; "));
}

void tellProgress(const BackupProgress &progress, qint64 done, qint64 total)
{
    if (!progress)
        return;
    try {
        progress(done, total);
    } catch (...) {
    }
}

/// Copies every page of `source` into `target` as one state of the database, a few megabytes a
/// step, telling the progress between steps. A write through `source` itself between two steps
/// goes into the copy too; a write of another connection starts the copy over, and after a few
/// such restarts the rest is copied in one step. A connection that is writing holds the copy up
/// for a while; past that, the copy fails rather than keep the user waiting.
int copyPages(sqlite3 *source, sqlite3 *target, const BackupProgress &progress)
{
    sqlite3_backup *backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup)
        return sqlite3_errcode(target);
    const QDeadlineTimer deadline(kBusyWait);
    int rc = SQLITE_OK;
    int restarts = 0;
    int lastRemaining = -1;
    for (;;) {
        rc = sqlite3_backup_step(backup, restarts >= kRestarts ? -1 : kPagesPerStep);
        if (rc == SQLITE_OK) {
            const int remaining = sqlite3_backup_remaining(backup);
            const int total = sqlite3_backup_pagecount(backup);
            if (lastRemaining >= 0 && remaining > lastRemaining)
                ++restarts;
            lastRemaining = remaining;
            tellProgress(progress, total - remaining, total);
            continue;
        }
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || deadline.hasExpired())
            break;
        // Whatever holds the copy up (a store of the program's own, or another program) may need
        // the windows' turn to finish.
        if (lastRemaining >= 0)
            tellProgress(progress, sqlite3_backup_pagecount(backup) - lastRemaining, sqlite3_backup_pagecount(backup));
        sqlite3_sleep(50);
    }
    const int pages = sqlite3_backup_pagecount(backup);
    const int finished = sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE) {
        tellProgress(progress, pages, pages);
        return finished;
    }
    return rc;
}

} // namespace

BackupResult backupDatabase(const QSqlDatabase &sourceDb, const QString &sourcePath, const QString &target,
                            const BackupProgress &progress)
{
    const auto over = qScopeGuard([&progress] { tellProgress(progress, 0, -1); });
    const auto failed = [](BackupResult::Kind kind, QString why) { return BackupResult{kind, std::move(why)}; };

    // The copy goes to a name of its own beside the backup; a rename puts it in place, all at once.
    // The file stays locked while it is in the making, so that a start-up's clean-up of stale
    // temporary files passes it by.
    QTemporaryFile temp(target + QStringLiteral(".XXXXXX"));
    temp.setAutoRemove(true);
    if (!temp.open())
        return failed(BackupResult::Kind::Failed, temp.errorString());
    ::flock(temp.handle(), LOCK_EX | LOCK_NB);

    sqlite3 *source = engineHandle(sourceDb);
    Connection ownSource;
    if (!source) {
        sqlite3 *opened = nullptr;
        const int rc =
            sqlite3_open_v2(QFile::encodeName(sourcePath).constData(), &opened, SQLITE_OPEN_READONLY, nullptr);
        ownSource.reset(opened);
        if (rc != SQLITE_OK)
            return failed(BackupResult::Kind::Failed, engineWords(opened, rc));
        sqlite3_busy_timeout(opened, 5000);
        source = opened;
    }

    sqlite3 *opened = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(temp.fileName()).constData(), &opened, SQLITE_OPEN_READWRITE, nullptr);
    Connection copy(opened);
    if (rc != SQLITE_OK)
        return failed(BackupResult::Kind::Failed, engineWords(opened, rc));
    // The copy is thrown away whole when anything fails, so it needs no journal of its own (and
    // leaves no second temporary file behind when the program is killed).
    sqlite3_exec(opened, "PRAGMA journal_mode = OFF", nullptr, nullptr, nullptr);
    // Nor does it wait at its end for the disk to have every page: that took seconds for a large
    // database with nothing told meanwhile. The disk is asked to write the pages as they come, and
    // the copy is made durable before it takes the backup's place.
    sqlite3_exec(opened, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    const int tempFile = temp.handle();
    const BackupProgress writing = [&](qint64 done, qint64 total) {
        ::sync_file_range(tempFile, 0, 0, SYNC_FILE_RANGE_WRITE);
        tellProgress(progress, done, total);
    };

    rc = copyPages(source, opened, writing);
    if (rc != SQLITE_OK) {
        const QString why = engineWords(isDamage(rc) ? source : opened, rc);
        return failed(isDamage(rc) ? BackupResult::Kind::Damaged : BackupResult::Kind::Failed, why);
    }
    rc = sqlite3_close(copy.release());
    if (rc != SQLITE_OK)
        return failed(BackupResult::Kind::Failed, QString::fromUtf8(sqlite3_errstr(rc)));
    // The check of a large copy takes seconds, much of it in one step of the engine: it runs, and the
    // copy is put in place, on a thread of its own with a connection of its own to the copy, while
    // the progress is told.
    const QString copyPath = temp.fileName();
    const auto checkCopy = [copyPath, tempFile, &sourcePath, &target]() -> BackupResult {
        sqlite3 *checking = nullptr;
        int code = sqlite3_open_v2(QFile::encodeName(copyPath).constData(), &checking, SQLITE_OPEN_READONLY, nullptr);
        const Connection checked(checking);
        if (code != SQLITE_OK)
            return {BackupResult::Kind::Failed, engineWords(checking, code)};
        bool checkFailed = false;
        const QString damage = quickCheck(checking, checkFailed);
        if (!damage.isEmpty())
            return {checkFailed ? BackupResult::Kind::Failed : BackupResult::Kind::Damaged, damage};
        if (::fsync(tempFile) != 0)
            return {BackupResult::Kind::Failed, QString::fromLocal8Bit(std::strerror(errno))};
        // The backup keeps the database file's permissions, as a copy of it would. Putting it in
        // place lets the file system free the earlier backup, which takes a while for a large one.
        const QFileInfo original(sourcePath);
        if (original.exists())
            QFile::setPermissions(copyPath, original.permissions());
        if (std::rename(QFile::encodeName(copyPath).constData(), QFile::encodeName(target).constData()) != 0)
            return {BackupResult::Kind::Failed, QString::fromLocal8Bit(std::strerror(errno))};
        return {};
    };
    tellProgress(progress, 0, 0);
    BackupResult checked;
    if (progress) {
        auto pending = std::async(std::launch::async, checkCopy);
        while (pending.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            tellProgress(progress, 0, 0);
        checked = pending.get();
    } else {
        checked = checkCopy();
    }
    if (checked.kind != BackupResult::Kind::Done)
        return checked;
    temp.setAutoRemove(false); // it is the backup now
    return {};
}

void removeStaleBackupFiles(const QString &target)
{
    const QFileInfo info(target);
    const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(info.fileName()) + kTemporarySuffix));
    const QDir folder = info.absoluteDir();
    for (const QString &name : folder.entryList({info.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden)) {
        if (!pattern.match(name).hasMatch())
            continue;
        const QString path = folder.filePath(name);
        QFile file(path);
        // A backup that runs right now (of another program on the same database) holds its file.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (::flock(file.handle(), LOCK_EX | LOCK_NB) != 0)
            continue;
        QFile::remove(path);
    }
}

} // namespace klusvel
