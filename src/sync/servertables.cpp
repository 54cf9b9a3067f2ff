#include "sync/servertables.h"

#include <QRegularExpression>
#include <QStringList>

#include "data/errors.h"

using namespace Qt::StringLiterals;

namespace klusvel {

namespace {

void addNumbered(std::vector<ServerColumn> &columns, const QString &prefix, int from, int to, Conversie conversie)
{
    for (int i = from; i <= to; ++i)
        columns.push_back({prefix + QString::number(i), conversie});
}

std::vector<ServerColumn> werkbonColumns()
{
    std::vector<ServerColumn> c;
    c.push_back({u"id"_s, Conversie::Text});
    c.push_back({u"bonnr"_s, Conversie::Text});
    c.push_back({u"handtekening"_s, Conversie::Whole});
    for (const QString &n :
         {u"projectnr"_s, u"werklocatie"_s, u"contactpers"_s, u"opdrachtgever"_s, u"email"_s, u"opdrachtnr"_s})
        c.push_back({n, Conversie::Text});
    c.push_back({u"datum"_s, Conversie::Datum});
    c.push_back({u"werkzh1"_s, Conversie::Text});
    c.push_back({u"werkzh2"_s, Conversie::Text});
    addNumbered(c, u"tw"_s, 1, 10, Conversie::Flag);
    addNumbered(c, u"twd"_s, 7, 10, Conversie::Text);
    addNumbered(c, u"dag"_s, 1, 7, Conversie::Text);
    addNumbered(c, u"werk"_s, 1, 7, Conversie::Real);
    addNumbered(c, u"over"_s, 1, 7, Conversie::Real);
    addNumbered(c, u"reis"_s, 1, 7, Conversie::Real);
    addNumbered(c, u"km"_s, 1, 7, Conversie::Integer);
    addNumbered(c, u"bestelnr"_s, 1, 13, Conversie::Text);
    addNumbered(c, u"aantal"_s, 1, 13, Conversie::Integer);
    addNumbered(c, u"omschr"_s, 1, 13, Conversie::Text);
    addNumbered(c, u"prijs"_s, 1, 13, Conversie::Real);
    c.push_back({u"numodd"_s, Conversie::Integer});
    addNumbered(c, u"foto"_s, 1, 4, Conversie::UploadText);
    c.push_back({u"numfoto"_s, Conversie::UploadInteger});
    c.push_back({u"ondertekend"_s, Conversie::Flag});
    c.push_back({u"code"_s, Conversie::Text});
    c.push_back({u"werkzh"_s, Conversie::Memo});
    c.push_back({u"opm"_s, Conversie::Memo});
    c.push_back({u"adres"_s, Conversie::Text});
    c.push_back({u"pcplaats"_s, Conversie::Text});
    for (const QString &n : {u"uurprijswerk"_s, u"uurprijsover"_s, u"uurprijsreis"_s, u"kmprijs"_s, u"percob"_s})
        c.push_back({n, Conversie::Real});
    c.push_back({u"autocomp"_s, Conversie::Flag});
    c.push_back({u"prijsinc"_s, Conversie::Flag});
    c.push_back({u"monteur"_s, Conversie::Text});
    c.push_back({u"handtekening2"_s, Conversie::Whole});
    c.push_back({u"numnodig"_s, Conversie::Integer});
    return c;
}

std::vector<ServerColumn> opdrachtgeverColumns()
{
    std::vector<ServerColumn> c;
    for (const QString &n : {u"id"_s, u"naam"_s, u"contactpers"_s, u"email"_s, u"adres"_s, u"pc"_s, u"plaats"_s,
                             u"land"_s, u"btwnr"_s, u"debnr"_s, u"telnr"_s, u"mobnr"_s})
        c.push_back({n, Conversie::Text});
    for (const QString &n : {u"uurprijswerk"_s, u"uurprijsover"_s, u"uurprijsreis"_s, u"kmprijs"_s, u"percob"_s})
        c.push_back({n, Conversie::Real});
    c.push_back({u"autocomp"_s, Conversie::Flag});
    c.push_back({u"prijsinc"_s, Conversie::Flag});
    return c;
}

std::vector<ServerColumn> onderdeelColumns()
{
    return {{u"id"_s, Conversie::Text},
            {u"bestelnr"_s, Conversie::Text},
            {u"omschr"_s, Conversie::Text},
            {u"prijs"_s, Conversie::Real}};
}

} // namespace

const RecordKind &werkbonKind()
{
    static const RecordKind kind{u"kl"_s, werkbonColumns(), u"werkbon"_s, u"werkbonnen"_s, u"bonnr"_s};
    return kind;
}

const RecordKind &opdrachtgeverKind()
{
    static const RecordKind kind{u"og"_s, opdrachtgeverColumns(), u"opdrachtgever"_s, u"opdrachtgevers"_s, u"naam"_s};
    return kind;
}

const RecordKind &onderdeelKind()
{
    static const RecordKind kind{u"od"_s, onderdeelColumns(), u"onderdeel"_s, u"onderdelen"_s, u"bestelnr"_s};
    return kind;
}

// --- Server tables ----------------------------------------------------------------------------------------

namespace {

/// Table names go into statements as identifiers, so only the kind's own names pass.
void checkTableName(const RecordKind &kind, const QString &table)
{
    static const QRegularExpression number(u"^[0-9]+$"_s);
    if (!table.startsWith(kind.prefix) || !number.match(QStringView(table).mid(kind.prefix.size())).hasMatch())
        throw Error(u"Invalid server table name '%1'"_s.arg(table));
}

QString quoted(const QString &identifier) { return u'`' + identifier + u'`'; }

/// A column as a download selects it. Texts come as their UTF-8 bytes, whatever the column's own
/// character set, so that they are read whole. A text the server can't convert within its
/// max_allowed_packet gives null with a warning; it comes as the one byte 0xFF instead (which no
/// UTF-8 text holds), so that it is never taken for an empty value.
QString selected(const ServerColumn &c)
{
    switch (c.conversie) {
    case Conversie::Text:
    case Conversie::Datum:
    case Conversie::Memo:
        return u"IFNULL(CAST(CONVERT(%1 USING utf8mb4) AS BINARY), IF(%1 IS NULL, NULL, X'FF'))"_s.arg(quoted(c.name));
    default:
        return quoted(c.name);
    }
}

/// A column as the row's hash takes it. Memos and pictures may be large, so they go in by their
/// own hash: the joined row must stay within the server's max_allowed_packet.
QString hashed(const ServerColumn &c)
{
    const QString q = quoted(c.name);
    if (c.conversie == Conversie::Memo || c.conversie == Conversie::Whole)
        return u"IFNULL(LENGTH(%1), -1), MD5(%1)"_s.arg(q);
    return u"IFNULL(LENGTH(%1), -1), %1"_s.arg(q);
}

} // namespace

ServerTable::ServerTable(QString componentName, const RecordKind &kind)
    : m_componentName(std::move(componentName)), m_kind(kind)
{}

void ServerTable::setTableName(const QString &table)
{
    checkTableName(m_kind, table);
    m_table = table;
}

ServerTable &KLTable()
{
    static ServerTable table(u"KLTable"_s, werkbonKind());
    return table;
}

ServerTable &OGTable()
{
    static ServerTable table(u"OGTable"_s, opdrachtgeverKind());
    return table;
}

ServerTable &ODTable()
{
    static ServerTable table(u"ODTable"_s, onderdeelKind());
    return table;
}

QString serverTableName(const RecordKind &kind, int device) { return kind.prefix + QString::number(device); }

// --- Statements -------------------------------------------------------------------------------------------

namespace {

/// `id` equal to the bound value, byte for byte.
const QString kSameId = u"`id` = ? AND CAST(`id` AS BINARY) = CAST(? AS BINARY)"_s;

} // namespace

QString ServerStatements::page(bool after, bool bound) const
{
    QStringList where{u"1 = 1"_s};
    if (after)
        where << u"`id` > ?"_s;
    if (bound)
        where << u"`id` <= ?"_s;
    // In the order of a key on `id` alone, so that the server reads the range in that key's order
    // and sorts nothing. Ids that differ only in letter case (equal under a case-insensitive
    // collation) go to records of their own, so their order among themselves changes nothing
    // stored; exact duplicates come in the server's order, as a sort on the bytes left them too.
    return select + where.join(u" AND "_s) + u" ORDER BY `id`"_s;
}

QString ServerStatements::held(int ids) const
{
    return u"SELECT CAST(`id` AS BINARY) FROM %1 WHERE `id` IN (%2)"_s.arg(table,
                                                                           QStringList(ids, u"?"_s).join(u", "_s));
}

QString ServerStatements::deleteRead(int rows) const
{
    const QString marks = QStringList(rows, u"?"_s).join(u", "_s);
    return u"DELETE FROM %1 WHERE `id` IN (%2) AND %3 IN (%2)"_s.arg(table, marks, rowHash);
}

ServerStatements statementsFor(const RecordKind &kind, const QString &table)
{
    checkTableName(kind, table);
    const QString t = quoted(table);
    QStringList down;
    QStringList all;
    QStringList sets;
    QStringList hashes;
    for (const ServerColumn &c : kind.columns) {
        all << quoted(c.name);
        sets << quoted(c.name) + u" = ?"_s;
        if (c.downloads()) {
            down << selected(c);
            // Each value with its length in front (-1 for null), so no two rows read alike.
            hashes << hashed(c);
        }
    }
    ServerStatements s;
    s.table = t;
    s.rowHash = u"MD5(CONCAT_WS(',', %1))"_s.arg(hashes.join(u", "_s));
    s.count = u"SELECT COUNT(*) FROM %1"_s.arg(t);
    // A page ends with its last row in the table's own order of `id` together with every row
    // equal to it in that order (duplicates, and ids that differ only in letter case under a
    // case-insensitive collation), so the next page, after that id, skips none of them. The bound
    // is read first, so that the page itself is a plain range on a key on `id`.
    const QString bound = u"SELECT %1 FROM %2 %3 ORDER BY `id` LIMIT ?, 1"_s;
    s.firstBound = bound.arg(selected(kind.columns.front()), t, QString());
    s.nextBound = bound.arg(selected(kind.columns.front()), t, u"WHERE `id` > ?"_s);
    s.select = u"SELECT %1, %2 FROM %3 WHERE "_s.arg(down.join(u", "_s), s.rowHash, t);
    s.insert =
        u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(t, all.join(u", "_s), QStringList(all.size(), u"?"_s).join(u", "_s));
    s.update = u"UPDATE %1 SET %2 WHERE %3"_s.arg(t, sets.join(u", "_s), kSameId);
    return s;
}

} // namespace klusvel
