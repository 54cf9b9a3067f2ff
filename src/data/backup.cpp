#include "data/backup.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/file.h>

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

/// Pages copied in one step of the backup: a few megabytes, so that the progress is told often.
constexpr int kPagesPerStep = 1024;
/// How often the copy may start over, because another connection wrote to the database between
/// two steps, before the rest is copied in one step.
constexpr int kRestarts = 3;

/// Tells the progress while the engine runs a statement on `db` (the check of the copy).
class CheckProgress {
public:
    CheckProgress(sqlite3 *db, const BackupProgress &progress) : m_db(db), m_progress(progress)
    {
        if (m_progress)
            sqlite3_progress_handler(m_db, 200000, &CheckProgress::tell, this);
    }
    ~CheckProgress() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    CheckProgress(const CheckProgress &) = delete;
    CheckProgress &operator=(const CheckProgress &) = delete;

private:
    static int tell(void *self)
    {
        // Nothing may leave through the engine; a window's failure is its own.
        try {
            static_cast<CheckProgress *>(self)->m_progress(0, 0);
        } catch (...) {
        }
        return 0;
    }
    sqlite3 *m_db;
    const BackupProgress &m_progress;
};

/// What PRAGMA quick_check finds wrong with the database open on `db`: empty when sound.
QString quickCheck(sqlite3 *db, bool &failed, const BackupProgress &progress)
{
    failed = false;
    const CheckProgress telling(db, progress);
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

    rc = copyPages(source, opened, progress);
    if (rc != SQLITE_OK) {
        const QString why = engineWords(isDamage(rc) ? source : opened, rc);
        return failed(isDamage(rc) ? BackupResult::Kind::Damaged : BackupResult::Kind::Failed, why);
    }
    rc = sqlite3_close(copy.release());
    if (rc != SQLITE_OK)
        return failed(BackupResult::Kind::Failed, QString::fromUtf8(sqlite3_errstr(rc)));
    // Checked as it lies on the disk, through a connection of its own.
    opened = nullptr;
    rc = sqlite3_open_v2(QFile::encodeName(temp.fileName()).constData(), &opened, SQLITE_OPEN_READONLY, nullptr);
    copy.reset(opened);
    if (rc != SQLITE_OK)
        return failed(BackupResult::Kind::Failed, engineWords(opened, rc));
    bool checkFailed = false;
    tellProgress(progress, 0, 0);
    const QString damage = quickCheck(opened, checkFailed, progress);
    copy.reset();
    if (!damage.isEmpty())
        return failed(checkFailed ? BackupResult::Kind::Failed : BackupResult::Kind::Damaged, damage);

    // The backup keeps the database file's permissions, as a copy of it would.
    const QFileInfo original(sourcePath);
    if (original.exists())
        QFile::setPermissions(temp.fileName(), original.permissions());
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return failed(BackupResult::Kind::Failed, QString::fromLocal8Bit(std::strerror(errno)));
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
