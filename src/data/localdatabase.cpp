// The local database file opened at start and when the settings name another: every check that
// keeps the program off a file it must not or can't work on, each with a Dutch text that names
// the file and what to do.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include "data/errors.h"
#include "data/globals.h"

namespace klusvel {

namespace {

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

/// Closes what connect opened, then throws.
[[noreturn]] void refuse(TFGlobals &globals, const QString &action, const QSqlError &error)
{
    globals.disconnect();
    throwDutchDatabaseError(action, error);
}

/// One program per database: two base folders whose settings name the same file would each write
/// over the other's work. The lock stands beside the file; where the folder can't be written, the
/// write check of the connect says so.
void takeDatabaseLock(FileLock &lock, const QFileInfo &file)
{
    const QString path = file.filePath();
    const QString lockFile = file.absoluteFilePath() + QStringLiteral(".lock");
    switch (lock.take(lockFile)) {
    case FileLock::Result::Taken:
    case FileLock::Result::NoLocks:
        return;
    case FileLock::Result::HeldElsewhere:
        throw DatabaseError(
            QStringLiteral("De database %1 is al geopend door een ander Klusvel DeskTop (ook als dat op "
                           "een andere basismap draait). Er kan maar \u00e9\u00e9n programma tegelijk "
                           "met een database werken: sluit het andere eerst.")
                .arg(native(path)));
    case FileLock::Result::CannotOpen:
        break;
    }
    if (lock.error() == EACCES || lock.error() == EROFS || lock.error() == EPERM)
        return;
    std::fprintf(stderr, "Klusvel DeskTop: lock %s: %s\n", qPrintable(lockFile), std::strerror(lock.error()));
    throw DatabaseError(QStringLiteral("Klusvel DeskTop kan de database %1 niet voor zich alleen nemen: het bestand %2 "
                                       "kan niet geopend worden. Verwijder %2 en start opnieuw.")
                            .arg(native(path), native(lockFile)));
}

} // namespace

void TFGlobals::connectLocalDatabase()
{
    const QString path = paths().ResultDB;
    const QFileInfo file(path);
    if (!file.isFile())
        throw DatabaseError(QStringLiteral("Het databasebestand %1 bestaat niet.").arg(native(path)));
    // SQLite takes an empty file for a new, empty database; it is never one of ours.
    if (file.size() == 0)
        throw DatabaseError(QStringLiteral("Het bestand %1 is leeg: het is geen Klusvel-database.").arg(native(path)));
    takeDatabaseLock(m_databaseLock, file);
    QSqlDatabase db = QSqlDatabase::contains(kLocalConnection)
                          ? QSqlDatabase::database(kLocalConnection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kLocalConnection);
    // Opened read-write through a URI so that a missing file is an error and never a new, empty database.
    db.setDatabaseName(QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded) +
                       QStringLiteral("?mode=rw"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    const QString cannotOpen = QStringLiteral("Het databasebestand %1 kan niet geopend worden").arg(native(path));
    if (!db.open())
        refuse(*this, cannotOpen, db.lastError());
    m_connectedPath = path;
    QSqlQuery q(db);
    // A file that is not SQLite opens without complaint; the first statement finds out.
    if (!q.exec(QStringLiteral("PRAGMA foreign_keys = ON")) ||
        !q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        const QSqlError err = q.lastError();
        q.finish();
        refuse(*this, cannotOpen, err);
    }
    // A file (or folder) the user may read but not write opens read-only without a word, and
    // even takes a write lock; only a real change finds out. Done now, while nothing of the
    // user's is at stake, and rolled back. A full disk shows here too: the start is refused with
    // that reason, since nothing could be saved.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")) || !q.exec(QStringLiteral("CREATE TABLE klusvel_write_check (x)")) ||
        !q.exec(QStringLiteral("ROLLBACK"))) {
        const QSqlError err = q.lastError();
        q.exec(QStringLiteral("ROLLBACK"));
        q.finish();
        const QString action =
            sqliteResultCode(err) == 13
                ? QStringLiteral("Op de schijf waarop de database %1 staat is geen ruimte meer. Klusvel DeskTop kan zo "
                                 "niets opslaan en start daarom niet")
                : QStringLiteral("In de database %1 kan niet geschreven worden (map %2)");
        refuse(*this, action.arg(native(path), native(file.absolutePath())), err);
    }
    q.finish();
    for (const char *table : {"bon", "opdrachtgever", "onderdeel"}) {
        QSqlQuery t(db);
        t.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"));
        t.addBindValue(QString::fromLatin1(table));
        if (!t.exec() || !t.next()) {
            const QSqlError err = t.lastError();
            t.finish();
            refuse(*this, QStringLiteral("Het databasebestand %1 kan niet gelezen worden").arg(native(path)), err);
        }
        if (t.value(0).toInt() == 0) {
            t.finish();
            disconnect();
            throw DatabaseError(QStringLiteral("Het bestand %1 is geen Klusvel-database: de tabel %2 ontbreekt.")
                                    .arg(native(path), QString::fromLatin1(table)));
        }
    }
}

} // namespace klusvel
