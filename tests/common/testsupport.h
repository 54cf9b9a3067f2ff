#pragma once

#include <functional>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace klusvel::test {

/// A fresh base folder in a temporary directory: "data/", "rapport/" and "db/klusvelx.db3",
/// a copy of the shipped database file. Removed with the object.
class BaseFolder {
public:
    BaseFolder();
    /// The base folder, ending in "/".
    QString path() const;
    QString dbPath() const { return path() + QStringLiteral("db/klusvelx.db3"); }
    QString dataPath() const { return path() + QStringLiteral("data/"); }
    /// Runs SQL statements on the database file through a separate connection.
    void execSql(const QStringList &statements) const;

private:
    QTemporaryDir m_dir;
};

/// Writes `bytes` as the whole of a file (a failed write fails the test).
void writeFile(const QString &path, const QByteArray &bytes);
/// The whole of a file; empty when it can't be read.
QByteArray readFile(const QString &path);

/// Path of the shipped database file made by the build.
QString shippedDatabase();
/// Path of a file below the source tree.
QString sourcePath(const QString &relative);

/// Calls `answer` on the next modal widget that opens (queued, so it runs inside the modal's
/// own event loop). Gives up after `timeoutMs`.
void whenModalOpens(std::function<void(QWidget *)> answer, int timeoutMs = 5000);

} // namespace klusvel::test
