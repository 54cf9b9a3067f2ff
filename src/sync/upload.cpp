#include "sync/upload.h"

#include <algorithm>
#include <map>
#include <mutex>

#include <QSet>
#include <QSqlQuery>

#include "data/dataset.h"
#include "sync/serverconnection.h"
#include "sync/servervalues.h"

using namespace Qt::StringLiterals;

namespace klusvel {

UploadRecord prepareUpload(const RecordKind &kind, const Dataset &local)
{
    UploadRecord r;
    r.id = serverText(local.asString(u"id"_s));
    r.label = local.asString(kind.labelField);
    r.values.reserve(static_cast<qsizetype>(kind.columns.size()));
    for (const ServerColumn &c : kind.columns)
        r.values << toServer(c.conversie, local, c.name);
    return r;
}

namespace {

/// Characters MySQL's latin1 (Windows-1252) holds beyond ASCII and U+00A0..U+00FF.
bool inCp1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return true;
    // The five bytes Windows-1252 leaves undefined map to the C1 controls of the same number.
    if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D)
        return true;
    static const char32_t extra[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                                     0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                     0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
    return std::find(std::begin(extra), std::end(extra), c) != std::end(extra);
}

/// Whether a column of `charset` holds `c`; unknown sets are taken to hold everything.
bool holds(const QString &charset, char32_t c)
{
    if (charset == u"utf8mb3" || charset == u"utf8" || charset == u"ucs2")
        return c <= 0xFFFF;
    if (charset == u"latin1")
        return inCp1252(c);
    if (charset == u"ascii")
        return c < 0x80;
    return true;
}

/// `text` with every character that `held` refuses replaced by "?"; sets `changed` when any was.
template <typename Held>
QString replaceUnheld(const QString &text, Held held, bool &changed)
{
    const QList<uint> chars = text.toUcs4();
    if (std::all_of(chars.begin(), chars.end(), [&](uint c) { return held(c); }))
        return text;
    changed = true;
    QString out;
    out.reserve(text.size());
    for (const uint c : chars) {
        const char32_t ch = c;
        out.append(held(ch) ? QString::fromUcs4(&ch, 1) : u"?"_s);
    }
    return out;
}

} // namespace

QString fitToCharset(const QString &text, const QString &charset, bool &changed)
{
    return replaceUnheld(
        text, [&](char32_t c) { return holds(charset, c); }, changed);
}

namespace {

using Charsets = std::map<QString, QString>; ///< column (lower case) -> character set (lower case)

std::mutex g_charsetMutex;
std::map<QString, Charsets> g_charsets;

/// The character sets of the text columns of `table`, asked once per table and account.
Charsets columnCharsets(CloudConnection &cloud, const QString &table)
{
    const QString key = cloud.server() + u'/' + cloud.databaseName() + u'/' + table;
    {
        const std::lock_guard lock(g_charsetMutex);
        if (const auto it = g_charsets.find(key); it != g_charsets.end())
            return it->second;
    }
    QSqlQuery &q = cloud.prepared(u"SELECT COLUMN_NAME, CHARACTER_SET_NAME FROM information_schema.COLUMNS "
                                  u"WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?"_s);
    q.bindValue(0, table);
    execChecked(cloud, q, table + u": character sets"_s);
    Charsets sets;
    while (q.next())
        if (!q.value(1).isNull())
            sets[q.value(0).toString().toLower()] = q.value(1).toString().toLower();
    q.finish();
    const std::lock_guard lock(g_charsetMutex);
    g_charsets[key] = sets;
    return sets;
}

void forgetCharsets()
{
    const std::lock_guard lock(g_charsetMutex);
    g_charsets.clear();
}

/// The column an "Incorrect string value" error names ("... for column `db`.`kl1`.`werkzh` at row 1").
QString columnOfError(const QString &text)
{
    const qsizetype from = text.indexOf(u"for column "_s);
    if (from < 0)
        return {};
    QString col = text.mid(from + 11);
    col = col.left(col.indexOf(u" at row"_s));
    col.remove(u'`');
    col.remove(u'\'');
    return col.mid(col.lastIndexOf(u'.') + 1).toLower();
}

/// Ids asked for in one statement when looking which records a device table holds already.
constexpr std::size_t kLookupIds = 250;

/// The ids among `records[from, to)` that `table` holds, compared byte for byte.
QSet<QString> heldIds(CloudConnection &cloud, const ServerStatements &sql, const QString &table,
                      const std::vector<UploadRecord> &records, std::size_t from, std::size_t to)
{
    QSqlQuery &q = cloud.prepared(sql.held(static_cast<int>(to - from)));
    for (std::size_t i = from; i < to; ++i)
        q.bindValue(static_cast<int>(i - from), records[i].id);
    execChecked(cloud, q, table);
    QSet<QString> held;
    while (q.next())
        held.insert(serverText(q.value(0)));
    q.finish();
    return held;
}

/// Writes `values` into the row of `table` with `id` (`held`: there is one), or into a new row.
void writeRow(CloudConnection &cloud, const ServerStatements &sql, const QString &table, const QString &id,
              const QVariantList &values, bool held)
{
    QSqlQuery &q = cloud.prepared(held ? sql.update : sql.insert);
    int i = 0;
    for (const QVariant &v : values)
        q.bindValue(i++, v);
    if (held) {
        q.bindValue(i++, id);
        q.bindValue(i, id);
    }
    execChecked(cloud, q, table);
}

/// The record's values with what the table's columns can't hold replaced; `replaced` names the
/// fields changed.
QVariantList fitted(const RecordKind &kind, const Charsets &sets, const QVariantList &values, QStringList &replaced)
{
    QVariantList out = values;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].typeId() != QMetaType::QString)
            continue;
        const QString &name = kind.columns[static_cast<std::size_t>(i)].name;
        const auto set = sets.find(name.toLower());
        if (set == sets.end())
            continue;
        bool changed = false;
        out[i] = fitToCharset(out[i].toString(), set->second, changed);
        if (changed && !replaced.contains(name))
            replaced << name;
    }
    return out;
}

/// Sends one record; a column that still can't take a text (a character set not known here) gets
/// it with every non-ASCII character replaced, and the write is tried again.
QStringList sendOne(CloudConnection &cloud, const RecordKind &kind, const ServerStatements &sql, const QString &table,
                    const Charsets &sets, const UploadRecord &r, bool held)
{
    QStringList replaced;
    QVariantList values = fitted(kind, sets, r.values, replaced);
    for (std::size_t attempt = 0;; ++attempt) {
        try {
            writeRow(cloud, sql, table, r.id, values, held);
            return replaced;
        } catch (const DatabaseError &e) {
            if (e.code() != u"1366" || attempt >= kind.columns.size())
                throw;
            const QString column = columnOfError(e.text());
            qsizetype at = -1;
            for (std::size_t c = 0; c < kind.columns.size(); ++c)
                if (kind.columns[c].name.toLower() == column)
                    at = static_cast<qsizetype>(c);
            if (at < 0 || values[at].typeId() != QMetaType::QString)
                throw;
            bool changed = false;
            values[at] = replaceUnheld(
                values[at].toString(), [](char32_t c) { return c < 0x80; }, changed);
            if (!replaced.contains(kind.columns[static_cast<std::size_t>(at)].name))
                replaced << kind.columns[static_cast<std::size_t>(at)].name;
            forgetCharsets();
        }
    }
}

} // namespace

void sendRecords(CloudConnection &cloud, const RecordKind &kind, const QString &table,
                 const std::vector<UploadRecord> &records, SendResult &out, std::atomic<int> *progress)
{
    const ServerStatements sql = statementsFor(kind, table);
    try {
        Charsets sets;
        try {
            sets = columnCharsets(cloud, table);
        } catch (const ConnectionLostError &) {
            throw;
        } catch (const DatabaseError &) {
            // Without the character sets a text that doesn't fit is still caught by its error.
        }
        QSet<QString> held;
        for (; out.done < static_cast<int>(records.size()); ++out.done) {
            const auto at = static_cast<std::size_t>(out.done);
            // Which records the table holds is asked for many at a time: a record then costs one
            // statement, its insert or its update.
            if (at % kLookupIds == 0)
                held = heldIds(cloud, sql, table, records, at, std::min(records.size(), at + kLookupIds));
            const UploadRecord &r = records[at];
            try {
                QStringList replaced = sendOne(cloud, kind, sql, table, sets, r, held.contains(r.id));
                held.insert(r.id); // a second record with the same id updates the row the first made
                if (!replaced.isEmpty())
                    out.replaced.emplace_back(out.done, std::move(replaced));
            } catch (const ConnectionLostError &) {
                throw;
            } catch (const DatabaseError &e) {
                out.refused.emplace_back(out.done, e);
            }
            if (progress)
                progress->store(out.done + 1);
        }
    } catch (const ConnectionLostError &e) {
        out.lost = e;
    }
}

} // namespace klusvel
