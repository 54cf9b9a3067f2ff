#include "data/dataset.h"

// The fields of the current record: their values as each type reads them, and setting them.

#include <algorithm>

#include <QSqlError>

#include "data/datasetshared.h"
#include "data/errors.h"
#include "data/fieldformat.h"

namespace klusvel {

using namespace datasetshared;

namespace {

char16_t foldedAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

/// The hash of a name, letter case aside (other letters than a-z by their lower case).
quint32 nameHash(QStringView name)
{
    quint32 h = 2166136261u;
    for (const QChar c : name) {
        h ^= c.unicode() < 0x80 ? foldedAscii(c.unicode()) : QChar::toLower(c.unicode());
        h *= 16777619u;
    }
    return h;
}

bool isAscii(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}

/// Whether two names are the same when both are written in lower case.
bool sameName(QStringView a, QStringView b)
{
    if (a.size() == b.size()) {
        qsizetype i = 0;
        for (; i < a.size(); ++i) {
            const char16_t ca = a[i].unicode();
            const char16_t cb = b[i].unicode();
            if ((ca | cb) >= 0x80)
                break;
            if (foldedAscii(ca) != foldedAscii(cb))
                return false;
        }
        if (i == a.size())
            return true;
    } else if (isAscii(a) && isAscii(b)) {
        return false;
    }
    return a.toString().toLower() == b.toString().toLower();
}

} // namespace

void Dataset::indexFieldNames()
{
    std::size_t size = 16;
    while (size < m_fields.size() * 4)
        size *= 2;
    m_nameCache.assign(std::max<std::size_t>(64, size), NameCacheEntry{});
    m_nameCacheUsed = 0;
    m_fieldSlots.assign(size, -1);
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        std::size_t slot = nameHash(m_fields[i].name) & (size - 1);
        while (m_fieldSlots[slot] >= 0)
            slot = (slot + 1) & (size - 1);
        m_fieldSlots[slot] = static_cast<int>(i);
    }
}

int Dataset::fieldIndex(const QString &name) const
{
    // The names a caller passes are nearly always the same strings (literals, or the names of the
    // fields themselves, a hundred and more for a record read whole): each is kept by where its
    // letters lie. Keeping a string that owns its letters keeps them where they are and unchanged,
    // so the same place means the same name; letters the string does not own (a literal's, or raw
    // data) are compared.
    if (m_nameCache.empty())
        return lookUpFieldIndex(name);
    const std::size_t mask = m_nameCache.size() - 1;
    const auto where = reinterpret_cast<quintptr>(name.constData());
    const std::size_t home = static_cast<std::size_t>((quint64(where >> 3) * 0x9E3779B97F4A7C15ULL) >> 40) & mask;
    std::size_t slot = home;
    for (; m_nameCache[slot].index >= 0; slot = (slot + 1) & mask) {
        const NameCacheEntry &cached = m_nameCache[slot];
        if (cached.name.constData() != name.constData())
            continue;
        if (cached.name.size() == name.size() &&
            (cached.name.data_ptr().isMutable() || sameName(name, m_fields[std::size_t(cached.index)].name)))
            return cached.index;
        break; // the same place with other letters: this entry is replaced
    }
    const int index = lookUpFieldIndex(name);
    if (index < 0)
        return index;
    if (m_nameCache[slot].index < 0 && ++m_nameCacheUsed > m_nameCache.size() / 2) {
        std::fill(m_nameCache.begin(), m_nameCache.end(), NameCacheEntry{});
        m_nameCacheUsed = 1;
        slot = home;
    }
    m_nameCache[slot] = NameCacheEntry{name, index};
    return index;
}

int Dataset::lookUpFieldIndex(const QString &name) const
{
    const std::size_t size = m_fieldSlots.size();
    if (size == 0)
        return -1;
    for (std::size_t slot = nameHash(name) & (size - 1);; slot = (slot + 1) & (size - 1)) {
        const int i = m_fieldSlots[slot];
        if (i < 0)
            break;
        if (sameName(name, m_fields[static_cast<std::size_t>(i)].name))
            return i;
    }
    // A name whose lower case is not the lower case of each of its letters (rare letters only).
    if (isAscii(name))
        return -1;
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (sameName(name, m_fields[i].name))
            return static_cast<int>(i);
    return -1;
}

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
    if (m_recordUnread)
        readCurrentRecord();
    if (m_recordPage) {
        keepCurrentValues();
        return i < m_fields.size() ? m_recordPage->value(static_cast<std::size_t>(m_recordPageRow), i) : QVariant();
    }
    return i < m_record.size() ? m_record[i] : QVariant();
}

QVariant Dataset::value(const QString &field) const { return value(checkedFieldIndex(field)); }

// The typed reads below take a value straight from the page it was read into where its stored type
// is the usual one, and give the same as reading it as a QVariant would.

QString Dataset::asString(const QString &field) const
{
    const int idx = checkedFieldIndex(field);
    const FieldDef &def = m_fields[static_cast<std::size_t>(idx)];
    const bool text = def.type == FieldType::Text || def.type == FieldType::Memo;
    if (const char *raw = currentRaw(idx)) {
        if (Page::tag(raw) == Page::kNull)
            return QString();
        if (text && (Page::tag(raw) == Page::kText || Page::tag(raw) == Page::kText16))
            return Page::text(raw);
    }
    const QVariant v = value(idx);
    if (v.isNull())
        return QString();
    if (text || def.type == FieldType::Binary)
        return v.toString();
    FieldDef plain = def;
    plain.displayFormat.clear(); // the value as text, not as shown
    return formatFieldValue(plain, v);
}

qint64 Dataset::asInteger(const QString &field) const
{
    const int idx = checkedFieldIndex(field);
    if (const char *raw = currentRaw(idx)) {
        switch (Page::tag(raw)) {
        case Page::kNull:
            return 0;
        case Page::kInteger:
            return Page::integer(raw);
        case Page::kReal:
            return static_cast<qint64>(Page::real(raw));
        default:
            break;
        }
    }
    const QVariant v = value(idx);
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
    const int idx = checkedFieldIndex(field);
    if (const char *raw = currentRaw(idx)) {
        switch (Page::tag(raw)) {
        case Page::kNull:
            return 0.0;
        case Page::kInteger:
            return static_cast<double>(Page::integer(raw));
        case Page::kReal:
            return Page::real(raw);
        default:
            break;
        }
    }
    const QVariant v = value(idx);
    return v.isNull() ? 0.0 : v.toDouble();
}

bool Dataset::asBoolean(const QString &field) const
{
    const int idx = checkedFieldIndex(field);
    if (const char *raw = currentRaw(idx)) {
        switch (Page::tag(raw)) {
        case Page::kNull:
            return false;
        case Page::kInteger:
            return Page::integer(raw) != 0;
        case Page::kReal:
            return Page::real(raw) != 0.0;
        default:
            break;
        }
    }
    const QVariant v = value(idx);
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
    // A value of the stored type is kept as it is (a download sets thousands of them).
    switch (m_fields[static_cast<std::size_t>(fieldIndex)].type) {
    case FieldType::Integer:
        return v.typeId() == QMetaType::LongLong ? v : QVariant(v.toLongLong());
    case FieldType::Float:
        return v.typeId() == QMetaType::Double ? v : QVariant(v.toDouble());
    case FieldType::Boolean:
        return v.toBool() ? 1 : 0;
    case FieldType::Binary:
        return v.typeId() == QMetaType::QByteArray ? v : QVariant(v.toByteArray());
    default:
        return v.typeId() == QMetaType::QString ? v : QVariant(v.toString());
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
