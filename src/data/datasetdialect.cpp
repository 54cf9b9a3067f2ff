#include "data/dataset.h"

// What differs between the local SQLite file and the MariaDB server tables: the key column, how
// identifiers are quoted, how the fields are listed, and how a value is bound.

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include "data/datasetshared.h"
#include "data/errors.h"

namespace klusvel {

namespace datasetshared {

/// SQLite reads a byte-order mark at the start of a UTF-16 text as the text's byte order and drops
/// it, so a text that begins with U+FEFF (as a device may send it) would lose that character. A
/// second mark in front is the one dropped, and the text is stored whole.
QVariant boundValue(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        if (s.startsWith(QChar(0xFEFF)))
            return QVariant(QChar(0xFEFF) + s);
    }
    return v;
}

} // namespace datasetshared

QSqlDatabase Dataset::database() const { return QSqlDatabase::database(m_connection, false); }

bool Dataset::isLocal() const { return database().driverName() == u"QSQLITE"; }

QString Dataset::keyColumn() const { return isLocal() ? QStringLiteral("rowid") : QStringLiteral("id"); }

QString Dataset::quoted(const QString &identifier) const
{
    return database().driver()->escapeIdentifier(identifier, QSqlDriver::FieldName);
}

FieldType fieldTypeFromDeclared(const QString &declaredType)
{
    const QString t = declaredType.trimmed().toUpper();
    if (t.contains(u"BOOL") || t.startsWith(u"TINYINT(1)") || t == u"BIT" || t.startsWith(u"BIT(1)"))
        return FieldType::Boolean;
    if (t.contains(u"INT"))
        return FieldType::Integer;
    if (t.contains(u"FLOA") || t.contains(u"REAL") || t.contains(u"DOUB") || t.contains(u"DEC") ||
        t.contains(u"NUMERIC"))
        return FieldType::Float;
    if (t.contains(u"BLOB") || t.contains(u"BINARY"))
        return FieldType::Binary;
    if (t.contains(u"TEXT") || t.contains(u"CLOB"))
        return FieldType::Memo;
    return FieldType::Text;
}

void Dataset::readFieldDefs()
{
    m_fields.clear();
    m_fieldSlots.clear();
    m_pageColumns.clear();
    QSqlDatabase db = database();
    if (!db.isOpen())
        throw DatabaseError(m_name + QStringLiteral(": database not connected"));
    if (isLocal()) {
        // The declared types matter (FLOAT(10,2), BOOLEAN, INTEGER(2)); QSqlRecord reports them all as text.
        QSqlQuery q =
            exec(QStringLiteral("open"), QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {m_table});
        while (q.next())
            m_fields.push_back(FieldDef{
                q.value(0).toString(), q.value(1).toString(), fieldTypeFromDeclared(q.value(1).toString()), true, {}});
        checkFetched(q, QStringLiteral("open"));
    } else if (db.driverName() == u"QMYSQL") {
        QSqlQuery q =
            exec(QStringLiteral("open"),
                 QStringLiteral("SELECT COLUMN_NAME, COLUMN_TYPE FROM information_schema.COLUMNS "
                                "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? ORDER BY ORDINAL_POSITION"),
                 {m_table});
        while (q.next())
            m_fields.push_back(FieldDef{
                q.value(0).toString(), q.value(1).toString(), fieldTypeFromDeclared(q.value(1).toString()), true, {}});
        checkFetched(q, QStringLiteral("open"));
    } else {
        const QSqlRecord rec = db.record(m_table);
        for (int i = 0; i < rec.count(); ++i) {
            const QSqlField f = rec.field(i);
            FieldType type = FieldType::Text;
            switch (f.metaType().id()) {
            case QMetaType::Bool:
                type = FieldType::Boolean;
                break;
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
                type = FieldType::Integer;
                break;
            case QMetaType::Double:
                type = FieldType::Float;
                break;
            case QMetaType::QByteArray:
                type = FieldType::Binary;
                break;
            default:
                break;
            }
            m_fields.push_back(FieldDef{f.name(), QString(), type, true, {}});
        }
    }
    if (m_fields.empty())
        throw DatabaseError(m_name + QStringLiteral(": no such table: ") + m_table);
    indexFieldNames();
}

QString Dataset::byteExact(const QString &column) const
{
    // The local file compares texts byte for byte already; a server table may have a collation
    // that takes "a" and "A" as one.
    return isLocal() ? column : QStringLiteral("BINARY ") + column;
}

QVariant Dataset::insertedKey(const QSqlQuery &q) const
{
    // Local records are keyed by the row SQLite gave them, server records by their id.
    return isLocal() ? q.lastInsertId() : value(QStringLiteral("id"));
}

} // namespace klusvel
