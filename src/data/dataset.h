#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "data/datasetkeys.h"

namespace klusvel {

/// Logical field types; decided from the declared SQL type of the column.
enum class FieldType { Text, Memo, Integer, Float, Boolean, Binary };

FieldType fieldTypeFromDeclared(const QString &declaredType);

struct FieldDef {
    QString name;         ///< as the table declares it
    QString declaredType; ///< as the table declares it ("FLOAT(10,2)", "BOOLEAN", "VARCHAR(50)")
    FieldType type = FieldType::Text;
    bool visible = true;
    QString displayFormat; ///< "#,##0.00" or empty
};

enum class DatasetState { Inactive, Browse, Edit, Insert };

/// The record events other parts of the program hang their handlers on. Handlers run in the
/// order in which they were added; an exception thrown by a handler travels to whoever caused
/// the event (a SilentAbort included).
enum class DatasetEvent { AfterOpen, AfterEdit, BeforePost, AfterPost, BeforeScroll, AfterScroll, NewRecord };

/// One condition of a record filter. The value is always bound as a parameter, never pasted into SQL.
/// Comparisons are those of the database: whole-text equality and text ordering for text columns.
/// BeginsWith holds for texts that begin with the value exactly, to the letter; the value's
/// characters are taken as they are, so "_" and "%" are no wildcards.
struct FilterCondition {
    enum class Op { Equal, GreaterOrEqual, LessOrEqual, BeginsWith };
    QString field;
    Op op = Op::Equal;
    QVariant value;

    friend bool operator==(const FilterCondition &, const FilterCondition &) = default;
};

/// Identifies a record of a dataset: its row key, and where it stood when the bookmark was taken
/// so that going back to it is cheap.
struct Bookmark {
    QVariant key;
    int hint = -1;
    bool isValid() const { return key.isValid(); }
    friend bool operator==(const Bookmark &a, const Bookmark &b) { return a.key == b.key; }
};

/// A whole-table dataset on one database table: a cursor over the rows that pass the filter, in
/// the sort order, with one current record that can be edited and posted. Only the row keys are
/// held for the whole table; the current record and the rows a grid shows are read on demand.
///
/// Local (SQLite) tables are keyed by rowid; tables on other servers by their `id` column.
/// Every change is a single statement, committed at once.
class Dataset final : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(Dataset &)>;

    /// `name` is the component's name, used in error texts ("Bontable: Field 'x' not found").
    Dataset(QString name, QString connectionName, QObject *parent = nullptr);
    ~Dataset() override;

    const QString &name() const { return m_name; }
    QSqlDatabase database() const;

    // --- configuration -------------------------------------------------------------------
    /// Setting another name on an open dataset closes it first.
    void setTableName(const QString &table);
    const QString &tableName() const { return m_table; }
    /// The default sort order: ascending by this field, then by row key.
    void setIndexFieldName(const QString &field) { m_indexField = field; }
    const QString &indexFieldName() const { return m_indexField; }
    /// When on, opening reads the table's fields and no rows (for looking at a table's columns).
    void setStructureOnly(bool on) { m_structureOnly = on; }
    /// When on, an update or delete that does not touch exactly one row fails.
    void setStrictUpdate(bool on) { m_strictUpdate = on; }
    bool strictUpdate() const { return m_strictUpdate; }

    // --- open and close ------------------------------------------------------------------
    /// Opens the table (nothing happens when it is open): runs AfterOpen, then, when there is a
    /// record, AfterScroll on the first one.
    void open();
    /// Closes the table. A record being edited or inserted is discarded without a question.
    void close();
    bool isActive() const { return m_state != DatasetState::Inactive; }
    DatasetState state() const { return m_state; }
    bool isEditing() const { return m_state == DatasetState::Edit || m_state == DatasetState::Insert; }

    // --- navigation ------------------------------------------------------------------------
    // Every move first ends a pending edit: a changed record is posted (with its hooks), an
    // unchanged one leaves edit mode.
    void first();
    void last();
    void next();
    void prior();
    /// Goes to the row at `row` (0-based, in the list as filtered and sorted).
    void moveTo(int row);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const { return m_keys.empty(); }
    int recordCount() const { return static_cast<int>(m_keys.size()); }
    /// The current row (0-based), or -1 when there is none or the current record is one that
    /// the filter hides (see locate).
    int currentRow() const { return m_row; }
    /// Runs the move handlers for the current record as a move onto it does: for a record that was
    /// changed under the cursor (stored through another dataset on the same table).
    void showCurrentAgain();
    /// Finds the first record whose field equals `value` exactly, in the sort order. Finds a
    /// record also when the filter hides it; that record is then current without being in the
    /// list (currentRow() is -1) until the next move.
    bool locate(const QString &field, const QVariant &value);
    Bookmark bookmark() const;
    bool bookmarkValid(const Bookmark &bm) const;
    /// Returns false when the record is no longer in the list.
    bool gotoBookmark(const Bookmark &bm);
    /// Re-reads the table, keeping the current record where it still passes the filter.
    void refresh();
    /// After the database renumbered rows (a VACUUM does that to a local table without an
    /// integer primary key): re-reads the list and comes back to the same current record, whose
    /// old key maps to its new one in `newKeys`. A record being edited must have been posted.
    void replaceKeys(const QHash<qint64, qint64> &newKeys);

    // --- fields ----------------------------------------------------------------------------
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    const FieldDef &fieldDef(int index) const { return m_fields.at(static_cast<std::size_t>(index)); }
    const std::vector<FieldDef> &fieldDefs() const { return m_fields; }
    /// -1 when there is no such field (names compare without regard to letter case).
    int fieldIndex(const QString &name) const;
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }
    /// Throws "<name>: Field '<field>' not found".
    int checkedFieldIndex(const QString &name) const;

    void setFieldVisible(const QString &field, bool visible);
    /// Throws "Invalid type cast" for a field that is not a floating-point field.
    void setDisplayFormat(const QString &field, const QString &format);

    /// The current record's value (the edit buffer while editing); null when there is no record.
    QVariant value(const QString &field) const;
    QVariant value(int fieldIndex) const;
    bool isNull(const QString &field) const { return value(field).isNull(); }
    QString asString(const QString &field) const;
    qint64 asInteger(const QString &field) const;
    double asFloat(const QString &field) const;
    bool asBoolean(const QString &field) const;
    QByteArray asBytes(const QString &field) const;
    /// The value as shown: display format applied, process number format.
    QString displayText(int fieldIndex) const;
    QString displayText(const QString &field) const { return displayText(checkedFieldIndex(field)); }

    /// Setting a field needs edit or insert mode ("<name>: Dataset not in edit or insert mode").
    void setValue(const QString &field, const QVariant &value);
    void setValue(int fieldIndex, const QVariant &value);
    void setNull(const QString &field) { setValue(field, QVariant()); }
    bool isModified() const { return m_modified; }

    // --- editing -----------------------------------------------------------------------------
    /// Puts the current record into edit mode (nothing when already editing or inserting) and
    /// runs AfterEdit. On an empty table it appends instead.
    void edit();
    /// Adds a new record at the end (append) or before the current one (insert): BeforeScroll,
    /// NewRecord, AfterScroll. A NewRecord handler that throws leaves no record behind.
    void append();
    void insert();
    /// Stores the record being edited or inserted: BeforePost, the statement, AfterPost. Nothing
    /// happens in browse mode.
    void post();
    /// Stores many records in one pass, without moving through the list. Each record is matched
    /// byte for byte on `matchField` (one of `fields`) with a record of the table, the filter
    /// notwithstanding (the first in list order when several match; a record stored earlier in the
    /// same call counts): that record is edited, or else a new record is added. Its `fields` are
    /// set to the given values, in that order, and it is posted. Each runs the record handlers that
    /// edit() or append(), setValue() and post() would run (AfterEdit or NewRecord, BeforePost,
    /// AfterPost), with this dataset's values those of that record; no move handler runs. The list
    /// is not re-read (refresh() after) and no record is current afterwards. Records stored before
    /// a failure stay stored; a transaction around the call is the caller's.
    void storeRecords(const QString &matchField, const QStringList &fields,
                      const std::vector<std::vector<QVariant>> &records);
    /// Drops the changes of the record being edited, or the record being inserted.
    void cancel();
    /// Deletes the current record (cancels an insert instead); the next record becomes current.
    void remove();
    /// Ends a pending edit: post when changed, cancel when not.
    void checkBrowseMode();

    // --- filter and sort ---------------------------------------------------------------------
    void setFilter(const QList<FilterCondition> &conditions);
    const QList<FilterCondition> &filter() const { return m_filter; }
    /// Switching the filter on or off re-reads the list and goes to its first record.
    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered; }
    /// The filter as readable text, e.g. (OPDRACHTGEVER = 'Jansen') AND ( DATUM >= '2021-01-04' ).
    QString filterText() const;
    /// Sorts the list by one field; an empty field returns to the index field's order. Keeps the
    /// current record.
    void setSort(const QString &field, bool ascending = true);
    const QString &sortField() const { return m_sortField; }
    bool sortAscending() const { return m_sortAscending; }

    // --- events ------------------------------------------------------------------------------
    void addHandler(DatasetEvent event, Handler handler);
    void clearHandlers(DatasetEvent event);
    /// Adds the handlers that `other` has for `event` (a second dataset on the same table that
    /// stores records with the same record hooks).
    void copyHandlers(const Dataset &other, DatasetEvent event);
    const QString &connectionName() const { return m_connection; }

    // --- rows for list grids -----------------------------------------------------------------
    /// The value of one field of any row of the list, read in pages and cached; binary fields are
    /// read on their own. The row being edited or inserted shows its edit buffer.
    QVariant rowValue(int row, int fieldIndex) const;
    /// A read-only, forward-only query over the rows of the list as it stands (filter and sort),
    /// with the given columns (all when none), for reading every row at once without moving the
    /// cursor and without running a handler. A pending
    /// edit is not in it: post it first. A damaged page shows only while stepping: check the
    /// query's lastError() after the last row.
    QSqlQuery selectList(const QStringList &fields = {}) const;
    /// The stored values of one field for every row of the list, in list order, read in one
    /// statement (for a walk through a long list that needs one field only).
    std::vector<QVariant> columnValues(int fieldIndex) const;
    /// Row key of a row of the list.
    QVariant rowKey(int row) const { return m_keys.at(static_cast<std::size_t>(row)); }
    Bookmark rowBookmark(int row) const { return Bookmark{rowKey(row), row}; }
    /// The row of a bookmark in the list, or -1.
    int rowOfBookmark(const Bookmark &bm) const;

signals:
    /// The list of rows is about to be / has been rebuilt (open, close, filter, sort, refresh).
    void rowsAboutToReset();
    void rowsReset();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    /// A row's stored values changed (after a post).
    void rowUpdated(int row);
    /// Another record became current, or the current record's values were reloaded.
    void currentChanged();
    void stateChanged(klusvel::DatasetState state);
    /// A field of the edit buffer was set.
    void fieldChanged(int fieldIndex);
    /// The row keys were renumbered (old key -> new key); whoever keeps bookmarks maps them.
    void keysReplaced(const QHash<qint64, qint64> &newKeys);

private:
    struct Page;
    /// One call of storeRecords(), in its steps.
    class BatchStore;

    bool isLocal() const;
    QString keyColumn() const;
    QString quoted(const QString &identifier) const;
    /// `column` compared byte for byte, whatever collation the database gives it.
    QString byteExact(const QString &column) const;
    /// The key of the record that the insert `q` has just stored.
    QVariant insertedKey(const QSqlQuery &q) const;
    QString whereClause(QVariantList &binds) const;
    QString orderClause() const;
    void readFieldDefs();
    /// Fills m_fieldSlots from m_fields.
    void indexFieldNames();
    int lookUpFieldIndex(const QString &name) const;
    void loadKeys();
    void resetRows();
    void reloadAtTop();
    void loadCurrent();
    bool loadCurrentFromPage();
    /// Reads the current record on its own.
    void readCurrentRecord() const;
    void loadPendingBinaries() const;
    /// Gives the current record's values a copy of their own (see m_recordPage).
    void ownRecord() const;
    /// The page of a walk through the list (every field but the pictures); with `keepValues` off
    /// its rows are read but their values not kept (a walk that looks at no field).
    const std::shared_ptr<Page> &pageAt(int pageNo, bool keepValues = true) const;
    /// The block of rows a list grid reads that holds `row` (a few rows, the fields the grid has
    /// asked for), and its first row.
    const Page &gridBlockAt(int row, int fieldIndex, int &first) const;
    /// Keeps the grid's block at `from` as the most recently used, dropping the least recently
    /// used beyond the rows kept.
    void keepGridBlock(int from) const;
    /// Reads the rows of `page.keys` of a local table through the engine's own interface.
    void readPageFromEngine(Page &page, const QStringList &cols, const std::vector<int> &fieldOfColumn,
                            bool keepValues) const;
    /// Reads the rows of `page.keys`, the given columns, from whichever database.
    void readPage(Page &page, const QStringList &cols, const std::vector<int> &fieldOfColumn,
                  bool keepValues = true) const;
    /// The quoted columns and their fields that a walk's page reads (every field but the pictures).
    void makePageColumns() const;
    /// Where the current record's value of a field lies in its page (its tag first), or null when
    /// the value is not read from a page (editing, a server's row, a picture).
    const char *currentRaw(int fieldIndex) const;
    /// Reads the current record's page again with its values, when it was read without them.
    void keepCurrentValues() const;
    void clearCurrent();
    void setState(DatasetState state);
    void runHandlers(DatasetEvent event);
    void scrollTo(int row);
    int findKey(const QVariant &key, int hint) const;
    void dropCaches() const;
    void beginAddRecord(bool atEnd);
    void requireEditing() const;
    void requireActive() const;
    QVariant storedValue(int fieldIndex, const QVariant &v) const;
    QSqlQuery exec(const QString &action, const QString &sql, const QVariantList &binds) const;
    QString actionText(const QString &action) const;
    [[noreturn]] void fail(const QString &action, const QSqlError &error, const QString &statement = {}) const;
    void checkFetched(const QSqlQuery &q, const QString &action) const;
    /// A statement prepared once and kept (m_writeStatements): an insert, update or delete, or a
    /// lookup that runs again and again (its caller finishes it once read, so it holds no lock).
    QSqlQuery &execKept(const QString &action, const QString &sql, const QVariantList &binds);
    /// The key of the first row `sql` finds, or an invalid one.
    QVariant firstKey(const QString &sql, const QVariantList &binds);

    QString m_name;
    QString m_connection;
    QString m_table;
    QString m_indexField = QStringLiteral("id");
    bool m_strictUpdate = true;
    bool m_structureOnly = false;

    DatasetState m_state = DatasetState::Inactive;
    std::vector<FieldDef> m_fields;
    // The fields by name, letter case aside: an open-addressed table of field indexes (-1 empty),
    // its size a power of two. A lookup costs a few nanoseconds where hashing a QString costs far
    // more, and a walk that reads every field of a work order looks up 130 names per record.
    std::vector<int> m_fieldSlots;
    struct NameCacheEntry {
        QString name;
        int index = -1;
    };
    // The names looked up so far, open-addressed by where their letters lie (index -1 empty), room
    // for every field name of the table several times over; emptied when half full.
    mutable std::vector<NameCacheEntry> m_nameCache;
    mutable std::size_t m_nameCacheUsed = 0;

    RowKeys m_keys;

    int m_row = -1;        // current row in m_keys, -1 for none or off the list
    QVariant m_currentKey; // key of the current record (also when off the list)
    bool m_eof = true;
    bool m_bof = true;

    mutable std::vector<QVariant> m_record; // stored values of the current record
    // While a walk reads the current record from a page, its values stay there (row m_recordPageRow)
    // until something needs a copy of its own (an edit, its pictures): a copy per step would cost
    // more than reading the page.
    mutable std::shared_ptr<const Page> m_recordPage;
    mutable int m_recordPageRow = -1;
    mutable bool m_recordUnread = false; // reading the current record failed: read it when asked
    std::vector<QVariant> m_buffer;      // edit buffer
    bool m_modified = false;
    int m_insertRow = -1; // where a record being inserted stands in the list
    int m_rowBeforeInsert = -1;

    QList<FilterCondition> m_filter;
    bool m_filtered = false;
    QString m_sortField;
    bool m_sortAscending = true;

    std::map<DatasetEvent, std::vector<Handler>> m_handlers;

    mutable std::map<int, std::shared_ptr<Page>> m_pages; // page number -> rows
    mutable std::vector<int> m_pageOrder;                 // least recently used first
    // A walk that looks at no field has its pages read without keeping their values; whether the
    // last one was looked at decides for the next.
    mutable bool m_valuesLookedAt = true;
    // What a list grid reads: small blocks of rows with only the fields the grid has asked for.
    mutable std::map<int, std::shared_ptr<Page>> m_gridBlocks; // first row -> rows
    mutable std::vector<int> m_gridBlockOrder;                 // least recently used first
    mutable const Page *m_lastGridBlock = nullptr;             // the block read from last
    mutable int m_lastGridFirst = 0;
    mutable std::vector<char> m_gridFields; // per field: the grid asked for it
    mutable QStringList m_gridColumns;      // quoted (empty: to be made)
    mutable std::vector<int> m_gridColumnFields;
    /// Reads of a local file prepared once and kept while the dataset is open; the SQL module
    /// finalizes them when the connection closes.
    struct ReadStatementKey {
        bool grid = false;  ///< the grid's columns, or a walk's
        bool values = true; ///< false: the rows only, not their values
        int rows = 0;
        auto operator<=>(const ReadStatementKey &) const = default;
    };
    mutable std::map<ReadStatementKey, std::unique_ptr<QSqlQuery>> m_readStatements;
    /// The bytes a packed row took lately, a walk's and the grid's: a page is given its room at once.
    mutable std::size_t m_packedRowBytes[2] = {1024, 1024};
    /// Inserts, updates and deletes prepared once and kept while the dataset is open: a run of
    /// posts (a download) would otherwise have SQLite parse the same long statement every time.
    std::map<QString, std::unique_ptr<QSqlQuery>> m_writeStatements;
    mutable std::unique_ptr<QSqlQuery> m_binaryQuery; // the binary fields of the current record
    mutable bool m_binaryPending = false;             // they are still to be read
    int m_lastLoadedRow = -1;
    mutable QStringList m_pageColumns;     // the columns a page reads, quoted (empty: to be made)
    mutable std::vector<int> m_pageFields; // the field of each of them
};

/// Runs VACUUM on a local database and brings each of the open datasets on it back to the same
/// records (a pending edit is posted first): VACUUM may renumber the rowids they hold.
void vacuumKeepingRecords(QSqlDatabase db, const std::vector<Dataset *> &open);

} // namespace klusvel
