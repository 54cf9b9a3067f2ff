#pragma once

#include <exception>

#include <QByteArray>
#include <QString>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

namespace klusvel {

/// An error meant for the user: the global handler shows its text in the standard error box.
class Error : public std::exception {
public:
    explicit Error(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}
    const QString &text() const noexcept { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};

/// A database error, carrying what was being done and the engine's own text.
class DatabaseError final : public Error {
public:
    using Error::Error;
};

/// Ends the routine that raised it and everything up to the event handler that started the work,
/// without anything being shown. Deliberately not derived from Error, so no `catch (const Error &)`
/// swallows it by accident.
class SilentAbort final : public std::exception {
public:
    const char *what() const noexcept override { return "silent abort"; }
};

/// The engine's own words for an error ("database disk image is malformed"); the driver's generic
/// words ("Unable to fetch row") only when the engine said nothing.
QString engineText(const QSqlError &error);
/// Where a connection's data lives, for error texts: the local database file, or database@host.
QString databaseLabel(const QSqlDatabase &db);

/// Throws a DatabaseError: the action, then the engine's text, as one sentence.
[[noreturn]] void throwDatabaseError(const QString &action, const QSqlError &error);
[[noreturn]] void throwQueryError(const QString &action, const QSqlQuery &query);

} // namespace klusvel
