// klusvel-devsim: plays the mechanics' devices against the synchronisation server. It puts work
// orders, clients and parts into a device's tables (by default device 0, the desktop's inbox) the
// way a device writes them (UTF-8 text, memos with a byte-order mark in front, dates as
// "DD-MM-YYYY") and shows what arrived in a table.
//
//   klusvel-devsim put [--orders N] [--clients N] [--parts N] [--device D] [--seed S]
//   klusvel-devsim show TABLE [ID]        every row (or one), one "column=value" per line
//   klusvel-devsim count TABLE
//   klusvel-devsim clear TABLE|all
//   klusvel-devsim rewrite TABLE --seconds S [--ids N] [--seed S]
//                                         for S seconds, writes N records again and again: each
//                                         write puts a new version into `bonnr` (or `omschr`,
//                                         `naam`), updating the record's row or adding it again
//                                         when it is gone; then prints "id=version" of each
//                                         record's last write
//
// The account comes from --host/--port/--user/--password or from KLUSVEL_TEST_DB_HOST, _PORT,
// _USER and _PASSWORD; the user is the configured name, turned into the server account the way the
// program does it ("test" logs in as "zarirara_test").
//
// The simulator knows no column list of its own: it asks the server for a table's columns and
// fills each by its type, so it writes whatever the server tables hold.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fail(const QString &text)
{
    std::fprintf(stderr, "klusvel-devsim: %s\n", qPrintable(text));
    std::exit(1);
}

void check(bool ok, const QSqlQuery &q, const QString &what)
{
    if (!ok)
        fail(what + u": "_s + q.lastError().text());
}

QString quoted(const QString &identifier) { return u'`' + identifier + u'`'; }

/// Only the server table names pass into statements.
QString checkedTable(const QString &table)
{
    static const QRegularExpression name(u"^(kl|og|od)[0-9]+$"_s);
    if (!name.match(table).hasMatch())
        fail(u"not a server table: "_s + table);
    return table;
}

struct Column {
    QString name;
    QString type; // lower case, as the server reports it ("varchar(100)", "tinyint(1)", "double")
};

QList<Column> columnsOf(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    check(q.exec(u"SHOW COLUMNS FROM "_s + quoted(checkedTable(table))), q, table);
    QList<Column> columns;
    while (q.next())
        columns.push_back({q.value(0).toString(), q.value(1).toString().toLower()});
    return columns;
}

const QString kDigits = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"_s;

QString base62(quint64 value, int width)
{
    QString s(width, u'0');
    for (int i = width - 1; i >= 0; --i) {
        s[i] = kDigits.at(static_cast<int>(value % 62));
        value /= 62;
    }
    return s;
}

class Generator {
public:
    Generator(int device, unsigned seed)
        : m_device(device), m_random(seed), m_stamp(QDateTime::currentMSecsSinceEpoch())
    {}

    /// A device's record ID: 15 characters, unique for this run.
    QString nextId()
    {
        return u"M"_s + base62(static_cast<quint64>(m_device), 1) + u"SM"_s + base62(static_cast<quint64>(m_stamp), 7) +
               base62(m_counter++, 4);
    }

    QVariant valueFor(const Column &c, const QString &id, int n)
    {
        const QString &t = c.type;
        if (c.name == u"id")
            return id;
        if (c.name == u"datum" || c.name.startsWith(u"dag"))
            return QDate(2021, 3, 1).addDays(pick(0, 300)).toString(u"dd-MM-yyyy"_s);
        if (t.startsWith(u"tinyint(1)") || t == u"boolean")
            return pick(0, 1);
        if (t.contains(u"int"))
            return pick(0, 500);
        if (t.startsWith(u"double") || t.startsWith(u"float") || t.startsWith(u"decimal"))
            return pick(0, 100000) / 100.0;
        if (t.contains(u"blob"))
            return QByteArray(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray::number(n) + QByteArray(200, 'x'));
        if (t.contains(u"text")) // memos: UTF-8 with a byte-order mark, as the devices write them
            return QString(QChar(0xFEFF) + u"Werk %1 gedaan: Büro geïnstalleerd, € %2"_s.arg(n).arg(pick(1, 99)));
        const int length = lengthOf(t);
        QString s = u"%1 %2 é ü €"_s.arg(c.name).arg(n);
        return s.left(length);
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_random); }

    static int lengthOf(const QString &type)
    {
        static const QRegularExpression size(u"\\((\\d+)\\)"_s);
        const auto m = size.match(type);
        return m.hasMatch() ? m.captured(1).toInt() : 255;
    }

    int m_device;
    std::mt19937 m_random;
    qint64 m_stamp;
    quint64 m_counter = 0;
};

void put(QSqlDatabase &db, const QString &table, int rows, Generator &gen)
{
    if (rows <= 0)
        return;
    const QList<Column> columns = columnsOf(db, table);
    QStringList names;
    for (const Column &c : columns)
        names << quoted(c.name);
    QSqlQuery q(db);
    check(q.prepare(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(quoted(table), names.join(u", "_s),
                                                             QStringList(names.size(), u"?"_s).join(u", "_s))),
          q, table);
    if (!db.transaction())
        fail(db.lastError().text());
    for (int n = 1; n <= rows; ++n) {
        const QString id = gen.nextId();
        for (int i = 0; i < columns.size(); ++i)
            q.bindValue(i, gen.valueFor(columns.at(i), id, n));
        check(q.exec(), q, table);
    }
    if (!db.commit())
        fail(db.lastError().text());
    std::printf("%s: %d rows put\n", qPrintable(table), rows);
}

QString shown(const QVariant &v, const QString &type)
{
    if (v.isNull())
        return u"NULL"_s;
    // Text with a binary collation (the ids) comes as bytes too; only blobs are shown as a size.
    if (type.contains(u"blob"))
        return u"<%1 bytes>"_s.arg(v.toByteArray().size());
    QString s = v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
    if (s.startsWith(QChar(0xFEFF)))
        s = u"<BOM>"_s + s.mid(1);
    return s.replace(u'\n', u"\\n"_s);
}

void show(QSqlDatabase &db, const QString &table, const QString &id)
{
    QHash<QString, QString> types;
    for (const Column &c : columnsOf(db, table))
        types.insert(c.name, c.type);
    QSqlQuery q(db);
    QString sql = u"SELECT * FROM %1"_s.arg(quoted(checkedTable(table)));
    if (!id.isEmpty())
        sql += u" WHERE `id` = ?"_s;
    sql += u" ORDER BY `id`"_s;
    check(q.prepare(sql), q, table);
    if (!id.isEmpty())
        q.addBindValue(id);
    check(q.exec(), q, table);
    int n = 0;
    while (q.next()) {
        const QSqlRecord r = q.record();
        std::printf("--- row %d\n", ++n);
        for (int i = 0; i < r.count(); ++i)
            std::printf("%s=%s\n", qPrintable(r.fieldName(i)),
                        shown(r.value(i), types.value(r.fieldName(i))).toUtf8().constData());
    }
    std::printf("%s: %d rows\n", qPrintable(table), n);
}

int count(QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    check(q.exec(u"SELECT COUNT(*) FROM "_s + quoted(checkedTable(table))), q, table);
    return q.next() ? q.value(0).toInt() : 0;
}

void clear(QSqlDatabase &db, const QString &table)
{
    QStringList tables;
    if (table == u"all") {
        for (const QString &t : db.tables())
            if (QRegularExpression(u"^(kl|og|od)[0-9]+$"_s).match(t).hasMatch())
                tables << t;
    } else {
        tables << checkedTable(table);
    }
    for (const QString &t : tables) {
        QSqlQuery q(db);
        check(q.exec(u"DELETE FROM "_s + quoted(t)), q, t);
    }
}

/// A device that keeps rewriting a few records in its table, as a mechanic editing and sending the
/// same work orders while the office downloads them. Each write is one statement, so what the last
/// write of a record says is what the server holds of it, or took from it.
void rewrite(QSqlDatabase &db, const QString &table, int seconds, int ids, unsigned seed)
{
    const QString t = quoted(checkedTable(table));
    const QString column = table.startsWith(u"kl") ? u"bonnr"_s : table.startsWith(u"og") ? u"naam"_s : u"omschr"_s;
    QSqlQuery update(db);
    check(update.prepare(u"UPDATE %1 SET %2 = ? WHERE `id` = ? AND CAST(`id` AS BINARY) = CAST(? AS BINARY)"_s.arg(
              t, quoted(column))),
          update, table);
    QSqlQuery insert(db);
    check(insert.prepare(u"INSERT INTO %1 (`id`, %2) VALUES (?, ?)"_s.arg(t, quoted(column))), insert, table);
    Generator gen(0, seed);
    QStringList names;
    for (int i = 0; i < ids; ++i)
        names << gen.nextId();
    std::vector<qint64> last(static_cast<std::size_t>(ids), -1);
    std::mt19937 random(seed);
    QElapsedTimer clock;
    clock.start();
    qint64 version = 0;
    while (clock.elapsed() < seconds * 1000LL) {
        const int i = std::uniform_int_distribution<int>(0, ids - 1)(random);
        const QString value = u"v%1"_s.arg(++version);
        update.bindValue(0, value);
        update.bindValue(1, names.at(i));
        update.bindValue(2, names.at(i));
        check(update.exec(), update, table);
        if (update.numRowsAffected() == 0) {
            insert.bindValue(0, names.at(i));
            insert.bindValue(1, value);
            check(insert.exec(), insert, table);
        }
        last[static_cast<std::size_t>(i)] = version;
    }
    for (int i = 0; i < ids; ++i)
        if (last[static_cast<std::size_t>(i)] >= 0)
            std::printf("%s=v%lld\n", qPrintable(names.at(i)),
                        static_cast<long long>(last[static_cast<std::size_t>(i)]));
}

QString env(const char *name, const QString &fallback = {})
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Plays the mechanics' devices against the Klusvel synchronisation server."_s);
    parser.addHelpOption();
    parser.addPositionalArgument(u"command"_s,
                                 u"put | show TABLE [ID] | count TABLE | clear TABLE|all | rewrite TABLE"_s);
    const QCommandLineOption host(u"host"_s, u"Server host."_s, u"host"_s, env("KLUSVEL_TEST_DB_HOST", u"127.0.0.1"_s));
    const QCommandLineOption port(u"port"_s, u"Server port."_s, u"port"_s, env("KLUSVEL_TEST_DB_PORT", u"3306"_s));
    const QCommandLineOption user(u"user"_s, u"Configured account name."_s, u"user"_s, env("KLUSVEL_TEST_DB_USER"));
    const QCommandLineOption password(u"password"_s, u"Password (default: KLUSVEL_TEST_DB_PASSWORD)."_s, u"password"_s);
    const QCommandLineOption orders(u"orders"_s, u"Work orders to put."_s, u"n"_s, u"0"_s);
    const QCommandLineOption clients(u"clients"_s, u"Clients to put."_s, u"n"_s, u"0"_s);
    const QCommandLineOption parts(u"parts"_s, u"Parts to put."_s, u"n"_s, u"0"_s);
    const QCommandLineOption device(u"device"_s, u"Device whose tables get the rows (0: the desktop's inbox)."_s,
                                    u"d"_s, u"0"_s);
    const QCommandLineOption seed(u"seed"_s, u"Seed of the generated values."_s, u"s"_s, u"1"_s);
    const QCommandLineOption seconds(u"seconds"_s, u"How long rewrite goes on."_s, u"s"_s, u"3"_s);
    const QCommandLineOption ids(u"ids"_s, u"How many records rewrite writes."_s, u"n"_s, u"20"_s);
    parser.addOptions({host, port, user, password, orders, clients, parts, device, seed, seconds, ids});
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        parser.showHelp(2);

    QString account = parser.value(user);
    if (!account.contains(u"zarirara"))
        account = u"zarirara_"_s + account;
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QMYSQL"_s, u"devsim"_s);
    db.setHostName(parser.value(host));
    db.setPort(parser.value(port).toInt());
    db.setDatabaseName(account);
    db.setUserName(account);
    db.setPassword(parser.isSet(password) ? parser.value(password) : env("KLUSVEL_TEST_DB_PASSWORD"));
    db.setConnectOptions(u"MYSQL_OPT_CONNECT_TIMEOUT=15"_s);
    if (!db.open())
        fail(u"connect: "_s + db.lastError().text());

    const QString &command = args.front();
    if (command == u"put") {
        const int d = parser.value(device).toInt();
        Generator gen(d, parser.value(seed).toUInt());
        put(db, u"kl%1"_s.arg(d), parser.value(orders).toInt(), gen);
        put(db, u"og%1"_s.arg(d), parser.value(clients).toInt(), gen);
        put(db, u"od%1"_s.arg(d), parser.value(parts).toInt(), gen);
    } else if (command == u"show" && args.size() >= 2) {
        show(db, args.at(1), args.value(2));
    } else if (command == u"rewrite" && args.size() == 2) {
        rewrite(db, args.at(1), parser.value(seconds).toInt(), std::max(1, parser.value(ids).toInt()),
                parser.value(seed).toUInt());
    } else if (command == u"count" && args.size() == 2) {
        std::printf("%d\n", count(db, args.at(1)));
    } else if (command == u"clear" && args.size() == 2) {
        clear(db, args.at(1));
    } else {
        parser.showHelp(2);
    }
    return 0;
}
