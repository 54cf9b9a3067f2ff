#pragma once

#include <functional>

#include <QString>

class QSqlDatabase;

namespace klusvel {

/// How a backup ended.
struct BackupResult {
    enum class Kind {
        Done,    ///< the copy is complete, checked and in its place
        Damaged, ///< the database itself is damaged: nothing replaced
        Failed,  ///< the copy could not be made (disk full, no permission, busy): nothing replaced
    };
    Kind kind = Kind::Done;
    /// The engine's or the file system's words for what went wrong; empty when done.
    QString why;
};

/// How far a backup is, told often while it runs: `done` of `total` pages copied (total > 0), the
/// copy being checked (total == 0), and once at the end, however it ended (total < 0). A window
/// shown meanwhile can paint: nothing of the backup runs while the callback does.
using BackupProgress = std::function<void(qint64 done, qint64 total)>;

/// Copies the database into `target` through SQLite's online backup, which copies one consistent
/// state of the database while other connections go on writing (a plain file copy taken during a
/// commit mixes pages of two states). `source` is the connection to copy from when it is open on
/// `sourcePath`; otherwise the file is opened read-only for the copy. The copy is written to a
/// temporary file beside `target` and checked there; only a sound copy replaces `target`, so a
/// failure at any point leaves the earlier backup as it was.
BackupResult backupDatabase(const QSqlDatabase &source, const QString &sourcePath, const QString &target,
                            const BackupProgress &progress = {});

/// Removes the temporary files that a backup to `target` left behind when its program was killed
/// while it copied. A temporary file that a running backup still holds is left alone.
void removeStaleBackupFiles(const QString &target);

} // namespace klusvel
