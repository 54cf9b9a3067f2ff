#pragma once

#include <vector>

#include <QString>

namespace klusvel {

/// How a column travels between a local record and a server row.
enum class Conversie {
    Text,          ///< null reads as ""
    Integer,       ///< null reads as 0
    Real,          ///< null reads as 0
    Flag,          ///< null reads as false
    Whole,         ///< taken over as it is (signatures); null or empty leaves the target empty
    Datum,         ///< work-order date: "DD-MM-YYYY" on the server, "YYYY-MM-DD" locally
    Memo,          ///< memo text: download drops a leading byte-order mark, upload sends it as it is
    UploadText,    ///< sent as text but never taken over (photo names)
    UploadInteger, ///< sent as an integer but never taken over (photo count)
};

struct ServerColumn {
    QString name;
    Conversie conversie;
    bool downloads() const { return conversie != Conversie::UploadText && conversie != Conversie::UploadInteger; }
};

/// The three kinds of records that travel, each with its table prefix and its columns in the
/// order in which they are copied (the same order up and down).
struct RecordKind {
    QString prefix; ///< "kl", "og" or "od"
    std::vector<ServerColumn> columns;
    QString enkelvoud;  ///< the user's word for one record: "werkbon"
    QString meervoud;   ///< and for several: "werkbonnen"
    QString labelField; ///< the field by which the user knows a record: "bonnr", "naam", "bestelnr"
};
const RecordKind &werkbonKind();
const RecordKind &opdrachtgeverKind();
const RecordKind &onderdeelKind();

/// One server table component: a kind of record and the table name it works on, which the
/// routines set ("kl0", "kl3", ...) before each use. Reads count rows and look rows up by `id`
/// on the server instead of reading whole tables, so polling and uploads cost one keyed
/// statement each, however full a device's table is.
class ServerTable final {
public:
    ServerTable(QString componentName, const RecordKind &kind);

    const QString &componentName() const { return m_componentName; }
    const RecordKind &kind() const { return m_kind; }
    /// Throws Error for a name that is not the kind's prefix followed by a device number.
    void setTableName(const QString &table);
    const QString &tableName() const { return m_table; }

private:
    QString m_componentName;
    const RecordKind &m_kind;
    QString m_table;
};

ServerTable &KLTable();
ServerTable &OGTable();
ServerTable &ODTable();

/// The server table name of a kind for a device: "kl" + 3 gives "kl3".
QString serverTableName(const RecordKind &kind, int device);
/// Statements of one server table, built from its kind's columns.
///
/// `id` is compared byte for byte: a user's own server table usually has a case-insensitive
/// collation, and base-62 ids may differ only in letter case. Each comparison pairs the column's
/// own `=` or range (so a key on `id` is still used) with a comparison of the bytes.
struct ServerStatements {
    QString table; ///< the table's name, quoted
    QString count;
    QString firstBound; ///< the n-th `id` in the table's own order of `id` (n - 1 bound)
    QString nextBound;  ///< the same after a given `id` (bound first)
    QString select;     ///< the downloaded columns and the row's hash, up to WHERE
    QString insert;
    QString update;
    QString rowHash; ///< a hash of a row's downloaded columns, `id` included, as the server has them

    /// A page of rows: after a given `id` and up to a bound one, when given.
    QString page(bool after, bool bound) const;
    /// The ids, as the table holds them, of the rows whose `id` is one of `ids` bound values (the
    /// caller compares them byte for byte).
    QString held(int ids) const;
    /// Deletes `rows` rows, each given by its `id` and then, after all ids, by its hash.
    QString deleteRead(int rows) const;
};

/// The statements of `table`, a table of `kind`; throws Error for a name not of that kind.
ServerStatements statementsFor(const RecordKind &kind, const QString &table);

} // namespace klusvel
