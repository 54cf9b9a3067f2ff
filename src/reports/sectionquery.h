#pragma once

#include <functional>
#include <map>
#include <memory>

#include <QString>
#include <QStringList>

namespace klusvel {
class Dataset;
}

namespace klusvel::rpt {

/// How long a section's own query may run before it is stopped.
inline constexpr int kQueryTimeLimitMs = 10000;
/// The most values (rows times columns) a section's own query may bring.
inline constexpr qint64 kQueryMaxValues = 5'000'000;
/// The most bytes a section's own query may bring, all its values together.
inline constexpr qint64 kQueryMaxBytes = qint64{256} << 20;
/// The longest text or blob one value of a query may be.
inline constexpr int kQueryMaxValueBytes = 16 << 20;

/// The rows of a section's own query. A layout comes from outside, so its SQL runs on a connection
/// of its own that opens the local database file read-only and allows nothing but reading: one
/// single SELECT (or WITH ... SELECT), no PRAGMA, no ATTACH, no change, within a time limit and a
/// size limit. The rows are kept in a table of their own, which the report reads like any data
/// source.
class SectionQuery final {
public:
    /// Runs `sql` over `databaseFile`. Throws Error with the reason when the SQL is not one
    /// reading statement, calls a function that makes no plain value, fails, runs longer than
    /// `timeLimitMs` or brings more than `maxValues` values or `maxBytes` bytes.
    /// With `keepGoing`, the query runs on a thread of its own and `keepGoing` is asked every few
    /// milliseconds on this one (the window's turn, the progress dialog); when it says stop, the
    /// query is interrupted and SilentAbort thrown.
    SectionQuery(const QString &databaseFile, const QString &sql, const std::function<bool()> &keepGoing = {},
                 int timeLimitMs = kQueryTimeLimitMs, qint64 maxValues = kQueryMaxValues,
                 qint64 maxBytes = kQueryMaxBytes);
    ~SectionQuery();
    SectionQuery(const SectionQuery &) = delete;
    SectionQuery &operator=(const SectionQuery &) = delete;

    /// The rows, in the query's order; the columns by the names the query gives them.
    Dataset &table() { return *m_table; }

private:
    /// The copy's connection, let go when the query is (also when it fails half-way).
    struct Connection {
        QString name;
        ~Connection();
    };
    Connection m_connection;
    std::unique_ptr<Dataset> m_table; // goes before its connection
};

/// The file of the local database that the work orders are read from (the data source
/// `BonSource`); throws Error when there is none.
QString localDatabaseFile(const std::map<QString, Dataset *> &sources);

/// The columns a query would bring, checked as SectionQuery checks it but without running it.
/// Throws Error with the reason.
QStringList queryColumns(const QString &databaseFile, const QString &sql);

} // namespace klusvel::rpt
