// Counting, downloading and uploading records against the real test server.
#include <gtest/gtest.h>

#include <QDate>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

#include "data/dataset.h"
#include "data/eigenschappen.h"
#include "data/errors.h"
#include "data/globals.h"
#include "sync/cloud.h"
#include "sync/tabelfunc.h"
#include "synctestsupport.h"

using namespace klusvel;
using namespace klusvel::test;
using namespace Qt::StringLiterals;

namespace {

const QString kBom = QString(QChar(0xFEFF));

struct ServerColumnType {
    QString name;
    QString type; // as SHOW COLUMNS reports it, lower case
};

bool isMemo(const QString &name) { return name == u"werkzh" || name == u"opm"; }
bool isUploadOnly(const QString &name) { return name.startsWith(u"foto") || name == u"numfoto"; }

/// A value that tells every column apart, chosen by the server column's type; texts carry
/// non-ASCII letters, memos the byte-order mark that devices put in front.
QVariant distinctServerValue(const ServerColumnType &c, int index, const QString &id)
{
    if (c.name == u"id")
        return id;
    if (c.name == u"datum")
        return u"07-03-2021"_s;
    if (isMemo(c.name))
        return kBom + u"%1 é ü € regel"_s.arg(c.name);
    if (c.type.startsWith(u"tinyint(1)"))
        return index % 2 == 0 ? 1 : 0;
    if (c.type.startsWith(u"int"))
        return 1000 + index;
    if (c.type.startsWith(u"double"))
        return index + 0.25;
    if (c.type.contains(u"blob"))
        return QByteArray("bytes of ") + c.name.toUtf8();
    static const QRegularExpression size(u"\\((\\d+)\\)"_s);
    const int length = size.match(c.type).captured(1).toInt();
    return (u"é ü € "_s + c.name).left(length);
}

std::vector<ServerColumnType> serverColumns(ServerSide &server, const QString &table)
{
    QSqlQuery q = server.exec(u"SHOW COLUMNS FROM `%1`"_s.arg(table));
    std::vector<ServerColumnType> out;
    while (q.next())
        out.push_back({q.value(0).toString(), q.value(1).toString().toLower()});
    return out;
}

int localCount(const QString &table, const QString &id)
{
    QSqlQuery q(QSqlDatabase::database(kLocalConnection, false));
    q.prepare(u"SELECT COUNT(*) FROM %1 WHERE id = ?"_s.arg(table));
    q.addBindValue(id);
    EXPECT_TRUE(q.exec());
    return q.next() ? q.value(0).toInt() : -1;
}

struct KindCase {
    const char *prefix;
    const char *localTable;
    Dataset TFGlobals::*dataset;
    bool (*download)();
    void (*upload)();
    ServerTable &(*component)();
    int downloadColumns;
    int uploadColumns;
};

const KindCase kKinds[] = {
    {"kl", "bon", &TFGlobals::Bontable, &Check_KLTable, &Copy_2_KLTable, &KLTable, 130, 135},
    {"og", "opdrachtgever", &TFGlobals::OpdrachtgeverTable, &Check_OGTable, &Copy_2_OGTable, &OGTable, 19, 19},
    {"od", "onderdeel", &TFGlobals::OnderdeelTable, &Check_ODTable, &Copy_2_ODTable, &ODTable, 4, 4},
};

class TransferTest : public SyncTest {
protected:
    Dataset &bon() { return globals->Bontable; }

    /// Adds a local record with the given id and fields and posts it.
    void addLocal(Dataset &table, const QString &id, const QVariantMap &fields)
    {
        table.append();
        table.setValue(u"id"_s, id);
        for (auto it = fields.begin(); it != fields.end(); ++it)
            table.setValue(it.key(), it.value());
        table.post();
    }
};

TEST_F(TransferTest, CountsAreTheRowsOfTheInboxTables)
{
    for (int i = 0; i < 3; ++i)
        server->insert(u"kl0"_s, {{u"id"_s, testId(u"K%1"_s.arg(i))}});
    for (int i = 0; i < 2; ++i)
        server->insert(u"og0"_s, {{u"id"_s, testId(u"O%1"_s.arg(i))}});
    server->insert(u"od0"_s, {{u"id"_s, testId(u"P"_s)}});
    server->insert(u"kl1"_s, {{u"id"_s, testId(u"X"_s)}}); // another device's table is not counted

    EXPECT_EQ(Check_Table_KL(), 3);
    EXPECT_EQ(Check_Table_OG(), 2);
    EXPECT_EQ(Check_Table_OD(), 1);
    EXPECT_TRUE(UniConnectionCloud().connected()); // the count connected on its own
    EXPECT_EQ(server->count(u"kl0"_s), 3);         // counting takes nothing away
}

// Every exchanged column arrives with its conversion, for a new record and for one that is
// already there; the columns that never come down keep their local values.
TEST_F(TransferTest, DownloadTakesOverEveryColumnIntoNewAndExistingRecords)
{
    for (const KindCase &k : kKinds) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::string(k.prefix) + (existing ? " existing" : " new"));
            Dataset &local = (*globals).*(k.dataset);
            const QString id = testId(QString::fromLatin1(k.prefix) + (existing ? u"E"_s : u"N"_s));
            const QString inbox = QString::fromLatin1(k.prefix) + u"0"_s;
            if (existing) {
                QVariantMap fields{{u"synced"_s, false}};
                if (&local == &bon())
                    fields.insert({{u"foto1"_s, u"lokaal1.jpg"_s},
                                   {u"foto4"_s, u"lokaal4.jpg"_s},
                                   {u"numfoto"_s, 4},
                                   {u"intdev"_s, 3},
                                   {u"intbon"_s, 77},
                                   {u"bonnr"_s, u"oud"_s}});
                addLocal(local, id, fields);
            }
            const std::vector<ServerColumnType> columns = serverColumns(*server, inbox);
            QVariantMap row;
            for (int i = 0; i < static_cast<int>(columns.size()); ++i)
                row.insert(columns[static_cast<std::size_t>(i)].name,
                           distinctServerValue(columns[static_cast<std::size_t>(i)], i, id));
            server->insert(inbox, row);

            ASSERT_TRUE(k.download());

            EXPECT_EQ(server->count(inbox), 0);
            EXPECT_EQ(localCount(QString::fromLatin1(k.localTable), id), 1);
            ASSERT_TRUE(local.locate(u"id"_s, id));
            int compared = 0;
            for (const ServerColumnType &c : columns) {
                if (isUploadOnly(c.name))
                    continue;
                SCOPED_TRACE(c.name.toStdString());
                const QVariant sent = row.value(c.name);
                ++compared;
                if (c.name == u"datum")
                    EXPECT_EQ(local.asString(c.name), u"2021-03-07"_s);
                else if (isMemo(c.name))
                    EXPECT_EQ(local.asString(c.name), sent.toString().mid(1));
                else if (c.type.startsWith(u"tinyint(1)"))
                    EXPECT_EQ(local.asBoolean(c.name), sent.toInt() != 0);
                else if (c.type.startsWith(u"int"))
                    EXPECT_EQ(local.asInteger(c.name), sent.toInt());
                else if (c.type.startsWith(u"double"))
                    EXPECT_DOUBLE_EQ(local.asFloat(c.name), sent.toDouble());
                else if (c.type.contains(u"blob"))
                    EXPECT_EQ(local.asBytes(c.name), sent.toByteArray());
                else
                    EXPECT_EQ(local.asString(c.name), sent.toString());
            }
            EXPECT_EQ(compared, k.downloadColumns);
            EXPECT_TRUE(local.asBoolean(u"synced"_s));
            if (&local == &bon()) {
                EXPECT_EQ(local.asString(u"foto1"_s), existing ? u"lokaal1.jpg"_s : QString());
                EXPECT_EQ(local.asString(u"foto4"_s), existing ? u"lokaal4.jpg"_s : QString());
                EXPECT_EQ(local.asInteger(u"numfoto"_s), existing ? 4 : 0);
                EXPECT_EQ(local.asInteger(u"intdev"_s), existing ? 3 : 0);
                EXPECT_EQ(local.asInteger(u"intbon"_s), existing ? 77 : 0);
            }
        }
    }
}

TEST_F(TransferTest, DownloadOfNullsGivesZeroFalseAndEmpty)
{
    const QString id = testId(u"NUL"_s);
    server->insert(u"kl0"_s, {{u"id"_s, id}});
    ASSERT_TRUE(Check_KLTable());
    ASSERT_TRUE(bon().locate(u"id"_s, id));
    EXPECT_EQ(bon().asInteger(u"km3"_s), 0);
    EXPECT_FALSE(bon().asBoolean(u"tw1"_s));
    EXPECT_EQ(bon().asFloat(u"prijs1"_s), 0.0);
    EXPECT_EQ(bon().asString(u"opm"_s), QString());
    EXPECT_EQ(bon().asString(u"werkzh"_s), QString());
    EXPECT_EQ(bon().asString(u"bonnr"_s), QString());
    EXPECT_TRUE(bon().asBytes(u"handtekening"_s).isEmpty());
    // A missing date is read as today, like every unreadable server date.
    EXPECT_EQ(bon().asString(u"datum"_s), QDate::currentDate().toString(u"yyyy-MM-dd"_s));
    EXPECT_TRUE(bon().asBoolean(u"synced"_s));
}

// Memos keep their text whole: only the byte-order mark a device puts in front goes. The marks are
// written as raw bytes, the way a device's UTF-8 arrives.
TEST_F(TransferTest, MemosLoseOnlyALeadingByteOrderMark)
{
    struct Case {
        const char *hexUtf8;
        QString expected;
    };
    const Case cases[] = {
        {"54657374", u"Test"_s},                             // "Test" stays whole
        {"EFBBBF54657374", u"Test"_s},                       // BOM + "Test"
        {"EFBBBFC3A920C3BC20E282AC", u"é ü €"_s},            // BOM + non-ASCII
        {"C3A9C3A9", u"éé"_s},                               // a non-ASCII first letter stays
        {"EFBBBF", u""_s},                                   // only the mark
        {"EFBBBFEFBBBF54657374", kBom + u"Test"_s},          // two marks: one goes
        {"", u""_s},                                         // empty
        {"4C696A6E20310A4C696A6E2032", u"Lijn 1\nLijn 2"_s}, // line breaks kept
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString id = testId(u"M%1"_s.arg(n++));
        server->exec(u"INSERT INTO kl0 (id, werkzh, opm) VALUES (?, CONVERT(UNHEX(?) USING utf8mb4), "
                     "CONVERT(UNHEX(?) USING utf8mb4))"_s,
                     {id, QString::fromLatin1(c.hexUtf8), QString::fromLatin1(c.hexUtf8)});
    }
    ASSERT_TRUE(Check_KLTable());
    EXPECT_EQ(bon().asString(u"id"_s), testId(u"M%1"_s.arg(n - 1))); // on the last one taken over
    n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hexUtf8);
        ASSERT_TRUE(bon().locate(u"id"_s, testId(u"M%1"_s.arg(n++))));
        EXPECT_EQ(bon().asString(u"werkzh"_s), c.expected);
        EXPECT_EQ(bon().asString(u"opm"_s), c.expected);
    }
}

// Any other text column keeps a leading byte-order mark: it is part of what the device sent.
TEST_F(TransferTest, TextsKeepALeadingByteOrderMark)
{
    struct Case {
        const char *table;
        const char *column;
        Dataset TFGlobals::*local;
        bool (*download)();
    };
    const Case cases[] = {
        {"kl0", "bonnr", &TFGlobals::Bontable, &Check_KLTable},
        {"kl0", "omschr13", &TFGlobals::Bontable, &Check_KLTable},
        {"og0", "naam", &TFGlobals::OpdrachtgeverTable, &Check_OGTable},
        {"od0", "omschr", &TFGlobals::OnderdeelTable, &Check_ODTable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        const QString id = testId(u"B"_s + QString::fromLatin1(c.column));
        server->exec(u"INSERT INTO %1 (id, %2) VALUES (?, CONVERT(UNHEX('EFBBBF4162') USING utf8mb4))"_s.arg(
                         QString::fromLatin1(c.table), QString::fromLatin1(c.column)),
                     {id});
        ASSERT_TRUE(c.download());
        Dataset &local = globals.get()->*c.local;
        ASSERT_TRUE(local.locate(u"id"_s, id));
        EXPECT_EQ(local.asString(QString::fromLatin1(c.column)), kBom + u"Ab"_s);
    }
}

TEST_F(TransferTest, NonAsciiTextRoundTripsAsUtf8BothWays)
{
    const QString text = u"Café Müller € 5 — ÿ"_s;
    const QString hex = QString::fromLatin1(text.toUtf8().toHex().toUpper());
    // Down: a device writes UTF-8 bytes.
    const QString id = testId(u"UTF"_s);
    server->exec(u"INSERT INTO og0 (id, naam, plaats) VALUES (?, CONVERT(UNHEX(?) USING utf8mb4), ?)"_s,
                 {id, hex, text});
    ASSERT_TRUE(Check_OGTable());
    Dataset &og = globals->OpdrachtgeverTable;
    ASSERT_TRUE(og.locate(u"id"_s, id));
    EXPECT_EQ(og.asString(u"naam"_s), text);
    EXPECT_EQ(og.asString(u"plaats"_s), text);

    // Up: the device table holds the same UTF-8 bytes, in plain and memo columns.
    bon().append();
    bon().setValue(u"opdrachtgever"_s, text);
    bon().setValue(u"opm"_s, text);
    bon().setValue(u"omschr13"_s, text);
    bon().post();
    const QString upId = bon().asString(u"id"_s);
    UniConnectionCloud().connect();
    KLTable().setTableName(u"kl3"_s);
    Copy_2_KLTable();
    for (const QString &column : {u"opdrachtgever"_s, u"opm"_s, u"omschr13"_s}) {
        QSqlQuery q = server->exec(u"SELECT HEX(`%1`) FROM kl3 WHERE id = ?"_s.arg(column), {upId});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), hex) << column.toStdString();
    }
}

TEST_F(TransferTest, DownloadUpdatesARecordThatTheListFilterHides)
{
    const QString id = testId(u"HID"_s);
    addLocal(bon(), id, {{u"opdrachtgever"_s, u"Jansen"_s}, {u"bonnr"_s, u"1"_s}});
    bon().setFilter({{u"opdrachtgever"_s, FilterCondition::Op::Equal, u"Pietersen"_s}});
    bon().setFiltered(true);
    ASSERT_EQ(bon().recordCount(), 0);

    server->insert(u"kl0"_s, {{u"id"_s, id}, {u"opdrachtgever"_s, u"Jansen"_s}, {u"bonnr"_s, u"2"_s}});
    ASSERT_TRUE(Check_KLTable());
    EXPECT_EQ(localCount(u"bon"_s, id), 1);
    QSqlQuery q(QSqlDatabase::database(kLocalConnection, false));
    ASSERT_TRUE(q.exec(u"SELECT bonnr FROM bon WHERE id = '%1'"_s.arg(id)));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), u"2"_s);

    // The same for clients, whose table stays open during the download.
    Dataset &og = globals->OpdrachtgeverTable;
    const QString ogId = testId(u"HOG"_s);
    addLocal(og, ogId, {{u"naam"_s, u"Verborgen"_s}});
    og.setFilter({{u"naam"_s, FilterCondition::Op::Equal, u"Zichtbaar"_s}});
    og.setFiltered(true);
    server->insert(u"og0"_s, {{u"id"_s, ogId}, {u"naam"_s, u"Verborgen"_s}, {u"plaats"_s, u"Delft"_s}});
    ASSERT_TRUE(Check_OGTable());
    EXPECT_EQ(localCount(u"opdrachtgever"_s, ogId), 1);
}

TEST_F(TransferTest, IdsMatchOnlyWithTheSameLetterCase)
{
    server->insert(u"od0"_s, {{u"id"_s, u""_s}, {u"omschr"_s, u"zonder id"_s}}); // comes like any other row
    const QString lower = u"AAAAAAAAAAAAAAa"_s;
    const QString upper = u"AAAAAAAAAAAAAAA"_s;
    addLocal(globals->OnderdeelTable, upper, {{u"omschr"_s, u"groot"_s}});
    server->insert(u"od0"_s, {{u"id"_s, lower}, {u"omschr"_s, u"klein"_s}});
    ASSERT_TRUE(Check_ODTable());
    EXPECT_EQ(localCount(u"onderdeel"_s, upper), 1);
    EXPECT_EQ(localCount(u"onderdeel"_s, lower), 1);
    EXPECT_EQ(localCount(u"onderdeel"_s, u""_s), 1);
    EXPECT_EQ(server->count(u"od0"_s), 0);
    Dataset &od = globals->OnderdeelTable;
    ASSERT_TRUE(od.locate(u"id"_s, upper));
    EXPECT_EQ(od.asString(u"omschr"_s), u"groot"_s);

    // Upload of the upper-case record leaves the device's lower-case row alone.
    server->insert(u"od4"_s, {{u"id"_s, lower}, {u"omschr"_s, u"op device"_s}});
    UniConnectionCloud().connect();
    ODTable().setTableName(u"od4"_s);
    Copy_2_ODTable();
    EXPECT_EQ(server->count(u"od4"_s), 2);
    EXPECT_EQ(server->row(u"od4"_s, lower).value(u"omschr"_s).toString(), u"op device"_s);
}

/// For the length of a test, server tables made the way a user's own server makes them: `id` in the
/// server's default (case-insensitive) collation, no primary key, and an index on `id` or none.
/// The tables of the test server are put back afterwards.
class DefaultCollationTables {
public:
    DefaultCollationTables(ServerSide &server, const QStringList &tables, bool indexed)
        : m_server(server), m_tables(tables)
    {
        for (const QString &t : m_tables) {
            putBack(t); // left over from a test that did not end
            m_server.exec(u"RENAME TABLE `%1` TO `%1_bin`"_s.arg(t));
            m_server.exec(u"CREATE TABLE `%1` LIKE `%1_bin`"_s.arg(t));
            m_server.exec(
                u"ALTER TABLE `%1` DROP PRIMARY KEY, MODIFY `id` VARCHAR(15) CHARACTER SET utf8mb4 NOT NULL%2"_s.arg(
                    t, indexed ? u", ADD KEY (`id`)"_s : QString()));
        }
    }
    ~DefaultCollationTables()
    {
        for (const QString &t : m_tables)
            putBack(t);
    }
    DefaultCollationTables(const DefaultCollationTables &) = delete;
    DefaultCollationTables &operator=(const DefaultCollationTables &) = delete;

private:
    void putBack(const QString &t)
    {
        if (!m_server.exec(u"SHOW TABLES LIKE '%1_bin'"_s.arg(t)).next())
            return;
        m_server.exec(u"DROP TABLE IF EXISTS `%1`"_s.arg(t));
        m_server.exec(u"RENAME TABLE `%1_bin` TO `%1`"_s.arg(t));
    }

    ServerSide &m_server;
    QStringList m_tables;
};

// Ids that differ only in letter case are different records, on a server whose collation holds
// them equal too: the download takes each over once, across page boundaries, and deletes only
// what it stored; the upload inserts and updates each one's own row.
TEST_F(TransferTest, IdsMatchExactlyOnCaseInsensitiveServerTables)
{
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "index on id" : "no index");
        const DefaultCollationTables tables(*server, {u"kl0"_s, u"kl1"_s}, indexed);
        const QString tag = indexed ? u"I"_s : u"N"_s;
        const QString lower = tag + u"DKLM17G38iB001"_s;
        const QString upper = tag + u"DKLM17G38IB001"_s;
        const QString dup = tag + u"DKLM17G38ZZ001"_s;
        const auto row = [](const QString &id, const QString &bonnr) {
            return QVariantMap{{u"id"_s, id}, {u"bonnr"_s, bonnr}, {u"datum"_s, u"07-03-2021"_s}};
        };
        // A download's first page holds 100 rows, the second 200. 99 rows, then the two case
        // variants across the first page boundary; 199 more rows after them, then two exact
        // duplicates across the next one.
        for (int i = 1; i <= 99; ++i)
            server->insert(u"kl0"_s, row(tag + u"A%1"_s.arg(i, 3, 10, QChar(u'0')), u"a"_s));
        server->insert(u"kl0"_s, row(lower, u"klein"_s));
        server->insert(u"kl0"_s, row(upper, u"groot"_s));
        for (int i = 1; i <= 199; ++i)
            server->insert(u"kl0"_s, row(tag + u"DKLM17G38X%1"_s.arg(i, 3, 10, QChar(u'0')), u"c"_s));
        server->insert(u"kl0"_s, row(dup, u"dubbel"_s));
        server->insert(u"kl0"_s, row(dup, u"dubbel"_s));
        ASSERT_EQ(server->count(u"kl0"_s, u"id = '%1'"_s.arg(lower.toLower())), 2); // the table is case-insensitive

        ASSERT_TRUE(Check_KLTable());
        EXPECT_EQ(server->count(u"kl0"_s), 0);
        EXPECT_EQ(localCount(u"bon"_s, lower), 1);
        EXPECT_EQ(localCount(u"bon"_s, upper), 1);
        EXPECT_EQ(localCount(u"bon"_s, dup), 1);
        ASSERT_TRUE(bon().locate(u"id"_s, lower));
        EXPECT_EQ(bon().asString(u"bonnr"_s), u"klein"_s);
        ASSERT_TRUE(bon().locate(u"id"_s, upper));
        EXPECT_EQ(bon().asString(u"bonnr"_s), u"groot"_s);

        // Up: each variant gets and keeps a row of its own.
        UniConnectionCloud().connect();
        KLTable().setTableName(u"kl1"_s);
        for (const QString &id : {lower, upper}) {
            ASSERT_TRUE(bon().locate(u"id"_s, id));
            Copy_2_KLTable();
        }
        ASSERT_TRUE(bon().locate(u"id"_s, upper));
        bon().edit();
        bon().setValue(u"bonnr"_s, u"groter"_s);
        bon().post();
        Copy_2_KLTable();
        QSqlQuery q = server->exec(u"SELECT CAST(id AS BINARY), bonnr FROM kl1 ORDER BY CAST(id AS BINARY)"_s);
        QStringList rows;
        while (q.next())
            rows << QString::fromUtf8(q.value(0).toByteArray()) + u'=' + q.value(1).toString();
        EXPECT_EQ(rows, (QStringList{upper + u"=groter"_s, lower + u"=klein"_s}));
    }
}

// A page is stored a slice at a time: a work order that comes twice, once on each side of a slice's
// edge, is still taken over as one record, and both rows leave the inbox.
TEST_F(TransferTest, ARowThatComesTwiceAcrossAStoredSliceIsOneRecord)
{
    const DefaultCollationTables tables(*server, {u"kl0"_s}, true);
    const auto idOf = [](int i) { return testId(u"SL%1"_s.arg(i, 3, 10, QChar(u'0'))); };
    const auto row = [](const QString &id, int bonnr) {
        return QVariantMap{{u"id"_s, id}, {u"bonnr"_s, QString::number(bonnr)}, {u"datum"_s, u"07-03-2021"_s}};
    };
    // Pages of 100, 200 and 400 rows; the third is stored 250 rows at a time, so the rows at 549
    // and 550 lie on both sides of a slice's edge.
    constexpr int kRows = 600;
    constexpr int kTwice = 549;
    for (int i = 0; i < kRows; ++i)
        if (i != kTwice + 1)
            server->insert(u"kl0"_s, row(idOf(i), i));
    server->insert(u"kl0"_s, row(idOf(kTwice), kTwice));

    ASSERT_TRUE(Check_KLTable());
    EXPECT_EQ(server->count(u"kl0"_s), 0);
    EXPECT_EQ(localCount(u"bon"_s, idOf(kTwice)), 1);
    bon().refresh();
    EXPECT_EQ(bon().recordCount(), kRows - 1);
    for (const int i : {0, kTwice - 1, kTwice, kTwice + 2, kRows - 1}) {
        ASSERT_TRUE(bon().locate(u"id"_s, idOf(i))) << i;
        EXPECT_EQ(bon().asString(u"bonnr"_s), QString::number(i));
    }
}

// The shown work-order table does not move through every row a download stores: the window's move
// handlers run a few times per download, not once per row, and the download ends on the last one.
TEST_F(TransferTest, DownloadMovesTheShownTableOnlyAtTheEnd)
{
    constexpr int kRows = 250;
    for (int i = 0; i < kRows; ++i)
        server->insert(u"kl0"_s,
                       {{u"id"_s, testId(u"MV%1"_s.arg(i, 3, 10, QChar(u'0')))}, {u"bonnr"_s, QString::number(i)}});
    addLocal(bon(), testId(u"MV007"_s), {{u"bonnr"_s, u"oud"_s}}); // one of them is updated
    int moves = 0;
    bon().addHandler(DatasetEvent::AfterScroll, [&](Dataset &) { ++moves; });
    ASSERT_TRUE(Check_KLTable());
    EXPECT_LT(moves, 10);
    EXPECT_EQ(bon().asString(u"id"_s), testId(u"MV249"_s));
    EXPECT_EQ(bon().recordCount(), kRows);
    ASSERT_TRUE(bon().locate(u"id"_s, testId(u"MV007"_s)));
    EXPECT_EQ(bon().asString(u"bonnr"_s), u"7"_s);
    EXPECT_TRUE(bon().asBoolean(u"synced"_s));
}

// A record that can't be stored ends the download there: what came before it, on earlier pages and
// on its own, stays stored, and every row is still on the server or stored here.
TEST_F(TransferTest, AFailingRecordKeepsWhatTheDownloadStoredBeforeIt)
{
    constexpr int kRows = 800;
    const auto idOf = [](int i) { return testId(u"FS%1"_s.arg(i, 3, 10, QChar(u'0'))); };
    for (int i = 0; i < kRows; ++i)
        server->insert(u"kl0"_s, {{u"id"_s, idOf(i)}, {u"bonnr"_s, QString::number(i)}});
    bon().addHandler(DatasetEvent::BeforePost, [&](Dataset &d) {
        if (d.asString(u"id"_s) == idOf(500))
            throw DatabaseError(u"refused"_s);
    });
    QString told;
    try {
        Check_KLTable();
    } catch (const Error &e) {
        told = e.text();
    }
    EXPECT_TRUE(told.contains(u"zijn bewaard"_s)) << told.toStdString();
    bon().clearHandlers(DatasetEvent::BeforePost);
    bon().refresh();
    EXPECT_EQ(bon().recordCount(), 500);
    QSqlQuery q = server->exec(u"SELECT id FROM kl0"_s);
    QSet<QString> waiting;
    while (q.next())
        waiting.insert(q.value(0).toString());
    for (int i = 0; i < kRows; ++i)
        EXPECT_TRUE(waiting.contains(idOf(i)) || bon().locate(u"id"_s, idOf(i))) << i;
}

// A server restart drops every connection of the program, and each still looks open on this side.
// The next download opens them all afresh, on whichever of its server threads, instead of failing
// on the first one it uses.
TEST_F(TransferTest, ADownloadAfterTheServerDroppedItsConnectionsOpensThemAfresh)
{
    constexpr int kRows = 700; // pages of 100, 200 and 400 rows: both readers and the cleanup
    server->putWorkOrders(kRows, u"V"_s);
    ASSERT_TRUE(Check_KLTable());
    const QList<qlonglong> connections = server->connectionsOf(UniConnectionCloud().username());
    ASSERT_GE(connections.size(), 3);
    for (const qlonglong connection : connections)
        server->exec(u"KILL CONNECTION %1"_s.arg(connection));
    QTRY_VERIFY_WITH_TIMEOUT(server->connectionsOf(UniConnectionCloud().username()).isEmpty(), 10000);

    server->putWorkOrders(kRows, u"W"_s);
    EXPECT_TRUE(Check_KLTable());
    EXPECT_EQ(server->count(u"kl0"_s), 0);
    EXPECT_EQ(bon().recordCount(), 2 * kRows);
}

TEST_F(TransferTest, EmptyInboxReturnsFalseAndReopensTheWorkOrders)
{
    addLocal(bon(), testId(u"A1"_s), {});
    addLocal(bon(), testId(u"A2"_s), {});
    bon().last();
    EXPECT_FALSE(Check_KLTable());
    EXPECT_EQ(bon().asString(u"id"_s), testId(u"A1"_s));
    EXPECT_FALSE(Check_OGTable());
    EXPECT_FALSE(Check_ODTable());

    // The work-order download reopens its table: a new work order not yet posted is dropped.
    bon().append();
    bon().setValue(u"bonnr"_s, u"nooit bewaard"_s);
    EXPECT_FALSE(Check_KLTable());
    EXPECT_EQ(bon().state(), DatasetState::Browse);
    EXPECT_EQ(bon().recordCount(), 2);
}

// Upload inserts a row with all 135 columns, then updates that same row in place; the
// first signature goes from a value to empty and back.
TEST_F(TransferTest, UploadInsertsThenUpdatesByIdWithEveryColumn)
{
    server->insert(u"kl2"_s, {{u"id"_s, testId(u"ANDER"_s)}, {u"bonnr"_s, u"blijft"_s}});
    UniConnectionCloud().connect();
    Dataset &local = bon();
    local.append();
    int i = 0;
    for (const FieldDef &f : local.fieldDefs()) {
        ++i;
        if (f.name == u"id" || f.name == u"synced")
            continue;
        switch (f.type) {
        case FieldType::Integer:
            local.setValue(f.name, 10 + i);
            break;
        case FieldType::Float:
            local.setValue(f.name, i + 0.5);
            break;
        case FieldType::Boolean:
            local.setValue(f.name, i % 2 == 1);
            break;
        case FieldType::Binary:
            local.setValue(f.name, QByteArray("sig ") + f.name.toUtf8());
            break;
        default:
            local.setValue(f.name, (u"é€ "_s + f.name).left(10));
            break;
        }
    }
    local.setValue(u"datum"_s, u"2021-03-07"_s);
    local.post();
    const QString id = local.asString(u"id"_s);

    struct Step {
        QVariant handtekening;
        QString bonnr;
    };
    const Step steps[] = {{QByteArray("eerste"), u"B-1"_s}, {QVariant(), u"B-2"_s}, {QByteArray("weer"), u"B-3"_s}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.bonnr.toStdString());
        local.edit();
        local.setValue(u"handtekening"_s, s.handtekening);
        local.setValue(u"bonnr"_s, s.bonnr);
        local.post();
        KLTable().setTableName(u"kl2"_s);
        Copy_2_KLTable();

        EXPECT_EQ(server->count(u"kl2"_s), 2);
        EXPECT_EQ(server->row(u"kl2"_s, testId(u"ANDER"_s)).value(u"bonnr"_s).toString(), u"blijft"_s);
        const QSqlRecord row = server->row(u"kl2"_s, id);
        ASSERT_FALSE(row.isEmpty());
        EXPECT_EQ(row.count(), 135);
        for (int c = 0; c < row.count(); ++c) {
            const QString name = row.fieldName(c);
            SCOPED_TRACE(name.toStdString());
            const QVariant up = row.value(c);
            if (name == u"datum")
                EXPECT_EQ(up.toString(), u"07-03-2021"_s);
            else if (name == u"handtekening")
                EXPECT_EQ(up.isNull() ? QVariant() : up, s.handtekening);
            else
                switch (local.fieldDef(local.checkedFieldIndex(name)).type) {
                case FieldType::Integer:
                    EXPECT_EQ(up.toLongLong(), local.asInteger(name));
                    break;
                case FieldType::Float:
                    EXPECT_DOUBLE_EQ(up.toDouble(), local.asFloat(name));
                    break;
                case FieldType::Boolean:
                    EXPECT_EQ(up.toInt() != 0, local.asBoolean(name));
                    break;
                case FieldType::Binary:
                    EXPECT_EQ(up.toByteArray(), local.asBytes(name));
                    break;
                default:
                    EXPECT_EQ(up.toString(), local.asString(name));
                    break;
                }
        }
    }
    EXPECT_FALSE(local.asBoolean(u"synced"_s)); // an upload never touches the local record
}

TEST_F(TransferTest, ClientAndPartUploadsCarryTheirColumns)
{
    UniConnectionCloud().connect();
    for (const KindCase &k : kKinds) {
        if (std::string_view(k.prefix) == "kl")
            continue;
        SCOPED_TRACE(k.prefix);
        Dataset &local = (*globals).*(k.dataset);
        local.append();
        local.post();
        const QString table = QString::fromLatin1(k.prefix) + u"7"_s;
        k.component().setTableName(table);
        k.upload();
        const QSqlRecord row = server->row(table, local.asString(u"id"_s));
        ASSERT_FALSE(row.isEmpty());
        EXPECT_EQ(row.count(), k.uploadColumns);
        // Empty local texts go up as empty texts, not as nulls.
        EXPECT_FALSE(row.value(1).isNull());
    }
}

TEST_F(TransferTest, FailedConnectIsASilentAbortBeforeAnythingChanges)
{
    addLocal(bon(), testId(u"B1"_s), {});
    addLocal(bon(), testId(u"B2"_s), {});
    bon().last();
    server->insert(u"kl0"_s, {{u"id"_s, testId(u"W"_s)}});
    eigenschappen().CloudWW = u"wrong password"_s;
    setCloudAccount();
    EXPECT_FALSE(UniConnectionCloud().connected());
    EXPECT_THROW(Check_Table_KL(), SilentAbort);
    EXPECT_THROW(Check_KLTable(), SilentAbort);
    EXPECT_THROW(Check_OGTable(), SilentAbort);
    EXPECT_EQ(bon().asString(u"id"_s), testId(u"B2"_s)); // the work orders were not reopened
    EXPECT_EQ(server->count(u"kl0"_s), 1);

    // A host that refuses the connection ends the same way.
    useTestAccount();
    UniConnectionCloud().setPort(1);
    EXPECT_THROW(Check_Table_OD(), SilentAbort);
}

TEST_F(TransferTest, OtherServerErrorsTravelAsDatabaseErrors)
{
    server->exec(u"DROP TABLE IF EXISTS od9_weg"_s);
    server->exec(u"RENAME TABLE od0 TO od9_weg"_s);
    EXPECT_THROW(Check_Table_OD(), DatabaseError);
    server->exec(u"RENAME TABLE od9_weg TO od0"_s);
    EXPECT_THROW(KLTable().setTableName(u"kl0; DROP TABLE kl1"_s), Error);
}

TEST_F(TransferTest, DownloadPostsAPendingClientEditBeforeReadingTheInbox)
{
    Dataset &og = globals->OpdrachtgeverTable;
    addLocal(og, testId(u"PEND"_s), {{u"naam"_s, u"voor"_s}});
    og.edit();
    og.setValue(u"naam"_s, u"na"_s);
    server->insert(u"og0"_s, {{u"id"_s, testId(u"NIEUW"_s)}, {u"naam"_s, u"nieuw"_s}});
    ASSERT_TRUE(Check_OGTable());
    ASSERT_TRUE(og.locate(u"id"_s, testId(u"PEND"_s)));
    EXPECT_EQ(og.asString(u"naam"_s), u"na"_s);
    EXPECT_EQ(server->count(u"og0"_s), 0);
}

} // namespace

namespace {

// A connection the server dropped is closed with the first error, and the next routine logs in
// again instead of failing for the rest of the run.
TEST_F(TransferTest, DroppedConnectionIsReopenedByTheNextRoutine)
{
    EXPECT_EQ(Check_Table_KL(), 0);
    QSqlQuery id(UniConnectionCloud().database());
    ASSERT_TRUE(id.exec(u"SELECT CONNECTION_ID()"_s) && id.next());
    server->exec(u"KILL CONNECTION %1"_s.arg(id.value(0).toLongLong()));
    EXPECT_THROW(Check_Table_KL(), DatabaseError);
    EXPECT_FALSE(UniConnectionCloud().connected());
    server->insert(u"kl0"_s, {{u"id"_s, testId(u"NA"_s)}});
    EXPECT_EQ(Check_Table_KL(), 1);
}

} // namespace
