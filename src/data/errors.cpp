/*
 * Turns Qt SQL errors into exceptions whose text is meant for the user, while the full details
 * (driver text, native code, statement) go to standard error just before the throw. dutchReason
 * maps SQLite result codes to Dutch advice, and throwDutchDatabaseError puts that advice in the
 * box text. A process-wide atomic flag lets one connection outage be reported once until
 * serverAnswered resets it. Transaction wraps begin/commit/rollback on a named connection, so
 * leaving its scope without a commit undoes the work.
 */
#include "data/errors.h"

#include <atomic>

#include <cstdio>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace klusvel {

QString engineText(const QSqlError &error)
{
    // Qt joins the two texts with a blank ("file is not a database Unable to execute statement"),
    // which reads as nonsense; the engine's part is the one that says what is wrong.
    QString text = error.databaseText().trimmed();
    // An error that carries only the driver's text still gets a message here.
    if (text.isEmpty())
        text = error.driverText().trimmed();
    return text;
}

QString databaseLabel(const QSqlDatabase &db)
{
    const QString name = db.databaseName();
    if (db.driverName() == u"QSQLITE") {
        // The local file is opened through a "file:" URI with options; the user knows the path.
        if (name.startsWith(u"file:")) {
            // Dropping the query keeps only the path, e.g. "file:/home/u/klusvelx.db3?mode=rw"
            // becomes "/home/u/klusvelx.db3".
            QUrl url(name);
            url.setQuery(QString());
            return url.toLocalFile();
        }
        return name;
    }
    // For a server database, name "klusvel" on host "srv" gives "klusvel@srv".
    return db.hostName().isEmpty() ? name : name + u'@' + db.hostName();
}

void throwDatabaseError(const QString &action, const QSqlError &error, const QString &statement)
{
    QString text = engineText(error);
    if (text.isEmpty())
        text = QStringLiteral("unknown database error");
    const QString sentence = action.isEmpty() ? text : action + QStringLiteral(": ") + text;
    // For whoever looks into it later: the driver's words and the statement.
    QString details = sentence;
    // The driver text is added only when it says something the sentence does not, so it is not
    // shown twice when engineText fell back to it.
    if (const QString driver = error.driverText().trimmed(); !driver.isEmpty() && driver != text)
        details += QStringLiteral(" (") + driver + u')';
    if (!error.nativeErrorCode().isEmpty())
        details += QStringLiteral(" [") + error.nativeErrorCode() + u']';
    if (!statement.isEmpty())
        details += QStringLiteral("\n  statement: ") + statement;
    std::fprintf(stderr, "Klusvel DeskTop: database error: %s\n", qPrintable(details));
    throw DatabaseError(sentence, error.nativeErrorCode());
}

namespace {
std::atomic<bool> g_outageReported{false};
} // namespace

// exchange returns the old value, so among callers racing after a reset exactly one gets true.
bool firstReportOfOutage() { return !g_outageReported.exchange(true); }

void serverAnswered() { g_outageReported = false; }

void throwQueryError(const QString &action, const QSqlQuery &query)
{
    throwDatabaseError(action, query.lastError(), query.lastQuery());
}

int sqliteResultCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // Extended codes keep the primary code in the low byte, e.g. 1038 & 0xff is 14. A non-numeric
    // or empty code gives -1, which falls to dutchReason's default.
    return ok ? (code & 0xff) : -1;
}

QString dutchReason(const QSqlError &error)
{
    switch (sqliteResultCode(error)) {
    case 13: // SQLITE_FULL
        return QStringLiteral("de schijf is vol; maak ruimte vrij op die schijf en probeer het opnieuw");
    case 8: // SQLITE_READONLY
    case 3: // SQLITE_PERM
        return QStringLiteral("er kan niet in geschreven worden; het bestand en zijn map moeten schrijfbaar zijn "
                              "voor uw gebruiker");
    case 14: // SQLITE_CANTOPEN
        return QStringLiteral("het bestand kan niet geopend worden; controleer of het bestaat en of uw gebruiker het "
                              "mag lezen en schrijven");
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return QStringLiteral("het bestand is geen SQLite-database of het is beschadigd; zet een goede database (of "
                              "een back-up) op die plaats");
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return QStringLiteral("een ander programma houdt de database bezet; sluit dat en probeer het opnieuw");
    case 10: // SQLITE_IOERR
        return QStringLiteral("de schijf gaf een lees- of schrijffout");
    default:
        return QStringLiteral("de database-engine meldt: ") + engineText(error);
    }
}

void throwDutchDatabaseError(const QString &action, const QSqlError &error, const QString &statement)
{
    QString details = action + QStringLiteral(": ") + engineText(error);
    if (!error.nativeErrorCode().isEmpty())
        details += QStringLiteral(" [") + error.nativeErrorCode() + u']';
    if (!statement.isEmpty())
        details += QStringLiteral("\n  statement: ") + statement;
    std::fprintf(stderr, "Klusvel DeskTop: database error: %s\n", qPrintable(details));
    // Built without the native code, so code() on this exception is empty.
    throw DatabaseError(action + QStringLiteral(": ") + dutchReason(error) + u'.');
}

Transaction::Transaction(const QSqlDatabase &db, QString action)
    : m_connection(db.connectionName()), m_action(std::move(action))
{
    // The second argument false fetches the connection without trying to open it again.
    QSqlDatabase conn = QSqlDatabase::database(m_connection, false);
    if (!conn.transaction())
        throwDatabaseError(m_action + QStringLiteral(": cannot begin a transaction"), conn.lastError());
    // Set only after begin succeeded, so the destructor never rolls back a transaction that never
    // started.
    m_active = true;
}

Transaction::~Transaction()
{
    if (m_active)
        rollback();
}

void Transaction::commit()
{
    // A second commit, or one after rollback, does nothing.
    if (!m_active)
        return;
    QSqlDatabase conn = QSqlDatabase::database(m_connection, false);
    if (conn.commit()) {
        m_active = false;
        return;
    }
    const QSqlError error = conn.lastError();
    // Saved before rollback, which can replace the connection's lastError; tryCommit returns this
    // text.
    m_error = engineText(error);
    rollback();
    throwDatabaseError(m_action + QStringLiteral(": commit"), error);
}

QString Transaction::tryCommit()
{
    try {
        commit();
        return {};
    } catch (const DatabaseError &) {
        return m_error;
    }
}

void Transaction::rollback()
{
    // Cleared first, so a rollback that fails is not retried by the destructor.
    m_active = false;
    QSqlDatabase conn = QSqlDatabase::database(m_connection, false);
    // A failed rollback is only logged: this runs from the destructor, where throwing would end
    // the program.
    if (conn.isOpen() && !conn.rollback())
        std::fprintf(stderr, "Klusvel DeskTop: %s: rollback: %s\n", qPrintable(m_action),
                     qPrintable(engineText(conn.lastError())));
}

} // namespace klusvel
