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

/// A database error, carrying what was being done and the engine's own text, and the engine's
/// error number when it gave one (callers that explain errors in the user's words look at it).
class DatabaseError : public Error {
public:
    using Error::Error;
    DatabaseError(QString text, QString code) : Error(std::move(text)), m_code(std::move(code)) {}
    const QString &code() const noexcept { return m_code; }

private:
    QString m_code;
};

/// A database error that says the server's connection is gone (shut down, restarted, hung). One
/// outage is shown once: see firstReportOfOutage.
class ConnectionLostError final : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

/// True for the first lost connection shown since the server last answered a login, false for
/// every later one of the same outage (which is then not shown). Any thread may ask.
bool firstReportOfOutage();
/// A login succeeded: the next lost connection is a new outage.
void serverAnswered();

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

/// Throws a DatabaseError whose text (what the box shows) is the action, then the engine's text,
/// as one sentence. The details go to standard error first: the action, the engine's and the
/// driver's texts and, when given, the statement, which has no place in a box.
[[noreturn]] void throwDatabaseError(const QString &action, const QSqlError &error, const QString &statement = {});
/// The same for a query that failed, with its statement.
[[noreturn]] void throwQueryError(const QString &action, const QSqlQuery &query);

/// SQLite's primary result code of an error of the local database (13 for a full disk), or -1.
int sqliteResultCode(const QSqlError &error);
/// What an error of the local database means, in Dutch words the user can act on (the full disk,
/// a file that can't be written, one that is not a database); the engine's words otherwise.
QString dutchReason(const QSqlError &error);
/// throwDatabaseError for the user: the box says `action` (a Dutch text naming the file) and
/// dutchReason; the engine's and driver's words and the statement go to standard error only.
[[noreturn]] void throwDutchDatabaseError(const QString &action, const QSqlError &error, const QString &statement = {});

/// A transaction on a connection that is rolled back unless it is committed: an exception on its
/// way out leaves the database as it was. A transaction that cannot begin, or a commit that
/// fails, is a DatabaseError naming `action`.
class Transaction {
public:
    Transaction(const QSqlDatabase &db, QString action);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    /// Makes the work permanent; on failure the work is rolled back and a DatabaseError thrown.
    void commit();
    /// The same without throwing: empty when committed, else the engine's text (the details went
    /// to standard error) with the work rolled back.
    QString tryCommit();
    /// Gives up the work now.
    void rollback();
    bool isActive() const { return m_active; }

private:
    QString m_connection;
    QString m_action;
    QString m_error;
    bool m_active = false;
};

} // namespace klusvel
