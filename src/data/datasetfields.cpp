#include "data/dataset.h"

// The fields of the current record: their values as each type reads them, and setting them.

#include <QSqlError>

#include "data/datasetshared.h"
#include "data/errors.h"
#include "data/fieldformat.h"

namespace klusvel {

using namespace datasetshared;

int Dataset::fieldIndex(const QString &name) const { return m_fieldByName.value(name.toLower(), -1); }

int Dataset::checkedFieldIndex(const QString &name) const
{
    const int idx = fieldIndex(name);
    if (idx < 0)
        throw Error(QStringLiteral("%1: Field '%2' not found").arg(m_name, name));
    return idx;
}

void Dataset::setFieldVisible(const QString &field, bool visible)
{
    m_fields[static_cast<std::size_t>(checkedFieldIndex(field))].visible = visible;
}

void Dataset::setDisplayFormat(const QString &field, const QString &format)
{
    FieldDef &f = m_fields[static_cast<std::size_t>(checkedFieldIndex(field))];
    if (f.type != FieldType::Float)
        throw Error(QStringLiteral("Invalid type cast"));
    f.displayFormat = format;
}

QVariant Dataset::value(int fieldIndex) const
{
    const auto i = static_cast<std::size_t>(fieldIndex);
    if (m_binaryPending && i < m_fields.size() && m_fields[i].type == FieldType::Binary)
        loadPendingBinaries();
    if (isEditing())
        return i < m_buffer.size() ? m_buffer[i] : QVariant();
    if (m_recordPage)
        return i < m_fields.size() ? m_recordPage->value(static_cast<std::size_t>(m_recordPageRow), i) : QVariant();
    return i < m_record.size() ? m_record[i] : QVariant();
}

QVariant Dataset::value(const QString &field) const { return value(checkedFieldIndex(field)); }

QString Dataset::asString(const QString &field) const
{
    const int idx = checkedFieldIndex(field);
    const QVariant v = value(idx);
    if (v.isNull())
        return QString();
    FieldDef plain = m_fields[static_cast<std::size_t>(idx)];
    if (plain.type == FieldType::Binary)
        return v.toString();
    plain.displayFormat.clear(); // the value as text, not as shown
    return formatFieldValue(plain, v);
}

qint64 Dataset::asInteger(const QString &field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return static_cast<qint64>(v.toDouble());
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    return static_cast<qint64>(v.toDouble());
}

double Dataset::asFloat(const QString &field) const
{
    const QVariant v = value(field);
    return v.isNull() ? 0.0 : v.toDouble();
}

bool Dataset::asBoolean(const QString &field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        bool ok = false;
        const qint64 n = s.toLongLong(&ok);
        if (ok)
            return n != 0;
        return s.compare(u"true", Qt::CaseInsensitive) == 0;
    }
    return v.toBool();
}

QByteArray Dataset::asBytes(const QString &field) const
{
    const QVariant v = value(field);
    return v.isNull() ? QByteArray() : v.toByteArray();
}

QString Dataset::displayText(int fieldIndex) const
{
    return formatFieldValue(m_fields.at(static_cast<std::size_t>(fieldIndex)), value(fieldIndex));
}

QVariant Dataset::storedValue(int fieldIndex, const QVariant &v) const
{
    if (v.isNull() || !v.isValid())
        return QVariant();
    switch (m_fields[static_cast<std::size_t>(fieldIndex)].type) {
    case FieldType::Integer:
        return v.toLongLong();
    case FieldType::Float:
        return v.toDouble();
    case FieldType::Boolean:
        return v.toBool() ? 1 : 0;
    case FieldType::Binary:
        return v.toByteArray();
    default:
        return v.toString();
    }
}

void Dataset::requireEditing() const
{
    if (!isEditing())
        throw Error(m_name + QStringLiteral(": Dataset not in edit or insert mode"));
}

void Dataset::setValue(int fieldIndex, const QVariant &value)
{
    requireEditing();
    const auto i = static_cast<std::size_t>(fieldIndex);
    if (i >= m_buffer.size())
        throw Error(QStringLiteral("%1: Field index %2 out of range").arg(m_name).arg(fieldIndex));
    m_buffer[i] = storedValue(fieldIndex, value);
    m_modified = true;
    emit fieldChanged(fieldIndex);
}

void Dataset::setValue(const QString &field, const QVariant &value) { setValue(checkedFieldIndex(field), value); }

} // namespace klusvel
