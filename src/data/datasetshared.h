#pragma once

// What the dataset's own source files share, and nothing outside the data layer uses: the page
// cache's block of rows and its sizes, the text of a row key, the way a value is bound
// to a statement of the database at hand, and reading a local file through the
// engine's own interface.

#include <cstddef>
#include <string>
#include <vector>

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>

#include "data/dataset.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace klusvel {

namespace datasetshared {

/// Rows read in one statement for a list grid or a walk, and how many such pages are kept.
inline constexpr int kPageSize = 128;
inline constexpr std::size_t kMaxPages = 16;
/// Rows a list grid reads in one statement, and how many rows of such blocks are kept: a grid at a
/// new place reads the rows it shows and few more. A grid that reads on past the block it just
/// read (a page filled from the top, or scrolled down) reads a longer run in one statement: each
/// statement on its own starts and ends a read of the file, which on a large file costs about as
/// much as the rows themselves.
inline constexpr int kGridBlockRows = 8;
inline constexpr int kGridRunRows = 32;
inline constexpr std::size_t kMaxGridRows = 64 * kGridBlockRows;

inline QString keyText(const QVariant &key) { return key.toString(); }

/// A value as it is bound to a statement (see datasetdialect.cpp).
QVariant boundValue(const QVariant &v);

/// The engine's own handle of a local connection; null for any other database.
sqlite3 *sqliteHandle(const QSqlDatabase &db);

/// The engine's last error on `db` as the SQL module would report it.
QSqlError sqliteError(sqlite3 *db, const QString &what, int code);

/// Binds `v` to parameter `at` (1-based) as the SQL module does: texts as UTF-16, byte arrays as
/// blobs, Booleans as 0 or 1. With `copy` off the value must stay as it is until the statement
/// has run.
int bindEngineValue(sqlite3_stmt *statement, int at, const QVariant &v, bool copy);

/// Column `column` of the row `statement` stands on, as the SQL module gives it (see EngineQuery).
QVariant engineValue(sqlite3_stmt *statement, int column);

/// A read statement on a local file, run through the engine's own interface: reading a long list
/// through the SQL module costs several times what the engine's own stepping does. Values come
/// out as the SQL module gives them (integers as qlonglong, reals as double, texts as QString,
/// blobs as QByteArray, null as a null QString).
class EngineQuery {
public:
    EngineQuery(sqlite3 *db, const QString &sql, const QVariantList &binds = {});
    ~EngineQuery();
    EngineQuery(const EngineQuery &) = delete;
    EngineQuery &operator=(const EngineQuery &) = delete;

    /// False when the statement could not be prepared or bound (see error()).
    bool isValid() const { return m_statement != nullptr && !m_error.isValid(); }
    /// The next row; false at the end and on a failure, which error() then holds.
    bool next();
    qint64 integer(int column) const;
    QVariant value(int column) const;
    const QSqlError &error() const { return m_error; }
    sqlite3_stmt *statement() const { return m_statement; }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
    QSqlError m_error;
};

} // namespace datasetshared

/// A block of consecutive rows of the list, read in one statement. Rows of a local file are kept
/// as the engine gave them (numbers and texts packed in one block) and become values only
/// when asked for: a walk through the list reads far more fields than anything looks at.
struct Dataset::Page {
    std::vector<QVariant> keys; // the keys the page was read for

    /// Whether row `r` was read (a row deleted meanwhile was not).
    bool hasRow(std::size_t r) const { return packed ? found[r] != 0 : !values[r].empty(); }
    /// A field of a row that was read; fields not read (pictures) are left null (invalid).
    QVariant value(std::size_t r, std::size_t field) const;
    std::vector<QVariant> row(std::size_t r) const;
    /// Where a packed field of a row starts in `data` (its tag first), or null when not read.
    const char *raw(std::size_t r, std::size_t field) const
    {
        if (starts.empty())
            return nullptr;
        const quint32 at = starts[r * fieldCount + field];
        return at >= kNotRead ? nullptr : data.data() + at;
    }

    /// How a packed value is kept: its tag, then the value (a 64-bit number; a 32-bit length and
    /// the bytes of a text or blob).
    enum Tag : char {
        kNull,
        kInteger,
        kReal,
        kText,   ///< UTF-8 that reads the same through QString::fromUtf8 as through the engine
        kText16, ///< any other text: as the engine gives it in UTF-16, as the SQL module reads it
        kBlob,
    };
    static Tag tag(const char *raw) { return static_cast<Tag>(*raw); }
    static qint64 integer(const char *raw);
    static double real(const char *raw);
    /// The text of a kText or kText16 value.
    static QString text(const char *raw);
    /// Appends a value of a row as the engine gives it.
    static void pack(std::string &data, sqlite3_value *v);

    // Rows from a server: per row, per field.
    std::vector<std::vector<QVariant>> values;
    // Rows of a local file: per row whether it was found, and per row and field where its value
    // starts in `data` (kNotRead for a field not read; nothing for a page read without values).
    bool packed = false;
    /// False for a page whose rows were read without keeping their values.
    bool hasValues = true;
    std::size_t fieldCount = 0;
    std::vector<char> found;
    std::vector<quint32> starts;
    std::string data;
    static constexpr quint32 kNotRead = 0xFFFFFFFEu;
};

} // namespace klusvel
