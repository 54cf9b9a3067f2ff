// klusvel-gendb: makes a database file of any size for trying out and measuring the program.
//
// It copies the shipped database file, adds the columns that the program adds at start (unless
// --shipped-only) and fills the three tables with made-up work orders, clients and parts, all in
// one transaction with prepared statements.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>
#include <QVariant>

#include "content.h"
#include "data/errors.h"
#include "data/globals.h"

namespace klusvel::gendb {

namespace {

// Names the one SQLite connection that run() adds, so that removeDatabase() on the success path
// and on the failure path removes that same connection.
const QString kConnection = QStringLiteral("gendb");

// The defaults match those given to the parser; parseOptions() overwrites every field, so `until`
// is always a valid date once a run starts.
struct Options {
    qint64 orders = 1000;
    qint64 clients = 100;
    qint64 parts = 500;
    quint64 seed = 1;
    QString out;
    QString shipped;
    QDate until;
    bool shippedOnly = false;
    bool force = false;
};

QStringList columnsOf(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    // PRAGMA arguments can't be bound; the table names are our own constants.
    if (!q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))
        throwQueryError(QStringLiteral("Reading the columns of %1").arg(table), q);
    QStringList columns;
    while (q.next())
        columns << q.value(1).toString();
    if (columns.isEmpty())
        throw Error(QStringLiteral("The database has no table %1").arg(table));
    return columns;
}

// For statements whose results nobody reads; any failure becomes an exception with the statement
// text in it.
void exec(const QSqlDatabase &db, const QString &statement)
{
    QSqlQuery q(db);
    if (!q.exec(statement))
        throwQueryError(QStringLiteral("Running %1").arg(statement), q);
}

/// The same statements, in the same order, as the program's schema upgrade at start.
int addUpgradeColumns(const QSqlDatabase &db)
{
    // Counts the columns actually added, which the summary prints. On a file that already has
    // every upgrade column, this stays 0.
    int added = 0;
    for (const UpgradeColumn &u : kUpgradeColumns) {
        const QString table = QString::fromLatin1(u.table);
        const QString column = QString::fromLatin1(u.column);
        // The columns are read again for each entry, so a column added earlier in this loop is
        // seen by later checks. The match ignores case because SQLite column names do.
        if (columnsOf(db, table).contains(column, Qt::CaseInsensitive))
            continue;
        exec(db, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD ") + column + QLatin1Char(' ') +
                     QString::fromLatin1(u.type));
        ++added;
    }
    return added;
}

/// One prepared INSERT of every column of a table; a row is filled by column name and written by
/// insert(), after which all its values are null again.
class TableWriter {
public:
    // Reads the live column list, so the INSERT covers every column the file has, including the
    // upgrade columns added before the Generator runs.
    TableWriter(const QSqlDatabase &db, const QString &table) : m_table(table), m_query(db)
    {
        const QStringList columns = columnsOf(db, table);
        QStringList quoted, marks;
        for (int i = 0; i < columns.size(); ++i) {
            // Keys are stored in lower case. set() and has() look up the name exactly as given, so
            // callers pass lower-case names.
            m_index.insert(columns[i].toLower(), i);
            quoted << QLatin1Char('"') + columns[i] + QLatin1Char('"');
            marks << QStringLiteral("?");
        }
        // Records the upgrade columns of this table that the file lacks, so that set() can skip
        // them quietly under --shipped-only.
        for (const UpgradeColumn &u : kUpgradeColumns) {
            if (QLatin1String(u.table) == table && !m_index.contains(QString::fromLatin1(u.column)))
                m_absentUpgrade.insert(QString::fromLatin1(u.column));
        }
        // One slot per column, in the order of the prepared statement. Each slot starts as a null
        // QVariant, so a column never set is written as NULL.
        m_row.resize(columns.size());
        // Nothing is read back from an INSERT, so no scrollable result needs to be kept.
        m_query.setForwardOnly(true);
        // Prepared once per table and reused for every row, which is what keeps large fills fast.
        if (!m_query.prepare(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                 .arg(table, quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))))
            throwQueryError(QStringLiteral("Preparing the insert into %1").arg(table), m_query);
    }

    bool has(const QString &column) const { return m_index.contains(column); }

    /// A column that the upgrade would add and the file lacks (--shipped-only) is skipped; any
    /// other unknown column is a mistake in this tool.
    void set(const QString &column, const QVariant &value)
    {
        // A column the file has is stored in its slot; the value is written by the next insert().
        const auto it = m_index.constFind(column);
        if (it != m_index.cend()) {
            m_row[*it] = value;
            return;
        }
        // Column names not in the file and not among the absent upgrade columns throw, so a typo
        // in a column name stops the run instead of silently writing nothing.
        if (!m_absentUpgrade.contains(column))
            throw Error(QStringLiteral("Table %1 has no column %2").arg(m_table, column));
    }

    void insert()
    {
        // Binds by position, matching the order of the prepared statement. Each slot is cleared
        // right after binding, so an optional field such as projectnr set on one work order does
        // not carry over to the next.
        for (int i = 0; i < int(m_row.size()); ++i) {
            m_query.bindValue(i, m_row[i]);
            m_row[i] = QVariant();
        }
        if (!m_query.exec())
            throwQueryError(QStringLiteral("Inserting into %1").arg(m_table), m_query);
        // Counts successful inserts only; a failed exec throws before this line.
        ++m_count;
    }

    qint64 count() const { return m_count; }

private:
    QString m_table;
    QSqlQuery m_query;
    QHash<QString, int> m_index;
    QSet<QString> m_absentUpgrade;
    std::vector<QVariant> m_row;
    qint64 m_count = 0;
};

/// Column names with a number, built once: werk1 .. werk7 and the like.
class Numbered {
public:
    // Builds the names stem1 up to stem<count> once, so the row loop does not rebuild strings.
    Numbered(const char *stem, int count)
    {
        for (int i = 1; i <= count; ++i)
            m_names << QString::fromLatin1(stem) + QString::number(i);
    }
    // One-based, matching the column suffixes: werk[1] is "werk1". Valid n runs from 1 to count.
    const QString &operator[](int n) const { return m_names[n - 1]; }

private:
    QStringList m_names;
};

// Booleans are stored as the integers 1 and 0.
QVariant flag(bool value) { return value ? 1 : 0; }

/// "Hoekstra BV" in Alkmaar becomes "Hoekstra Alkmaar BV".
QString withPlace(const QString &naam, const QString &plaats)
{
    // Legal suffixes are tried in this order. For example, "Dak VOF" in Hoorn becomes "Dak Hoorn
    // VOF", and a name with none of the suffixes just gets the place appended.
    for (const QString &legal : {QStringLiteral(" B.V."), QStringLiteral(" BV"), QStringLiteral(" VOF")}) {
        if (naam.endsWith(legal))
            return naam.chopped(legal.size()) + QLatin1Char(' ') + plaats + legal;
    }
    return naam + QLatin1Char(' ') + plaats;
}

/// A client's rates and price flags, which a work order copies.
void setRates(TableWriter &w, const Client &c)
{
    // The same seven rate and flag columns exist on both the client and the work-order tables, so
    // both clients() and orders() call this.
    w.set(QStringLiteral("uurprijswerk"), c.uurprijswerk);
    w.set(QStringLiteral("uurprijsover"), c.uurprijsover);
    w.set(QStringLiteral("uurprijsreis"), c.uurprijsreis);
    w.set(QStringLiteral("kmprijs"), c.kmprijs);
    w.set(QStringLiteral("percob"), c.percob);
    w.set(QStringLiteral("autocomp"), flag(c.autocomp));
    w.set(QStringLiteral("prijsinc"), flag(c.prijsinc));
}

/// Mostly true or false, now and then never set (a record made here before any download).
QVariant syncedValue(Random &rnd)
{
    // A draw below 0.45 gives 1, from 0.45 to below 0.8 gives 0, and the rest gives null: roughly
    // 45, 35 and 20 percent.
    const double u = rnd.unit();
    return u < 0.45 ? QVariant(1) : u < 0.8 ? QVariant(0) : QVariant();
}

// All values come from one Random seeded from --seed. The same seed therefore reproduces a file
// only if parts(), clients() and orders() run in that order, as run() does. orders() also draws
// from the parts and clients kept by the first two.
class Generator {
public:
    explicit Generator(const Options &options) : m_options(options), m_rnd(options.seed) {}

    void parts(const QSqlDatabase &db)
    {
        // A new TableWriter reads the table's columns at this point, after any upgrade columns
        // were added.
        TableWriter w(db, QStringLiteral("onderdeel"));
        for (qint64 i = 0; i < m_options.parts; ++i) {
            Part p = makePart(m_rnd, int(i));
            // The ID's moment comes from earlyMoment(), so most part IDs carry dates near the
            // start of the five years.
            w.set(QStringLiteral("id"), uniqueId(QStringLiteral("KDKL"), earlyMoment()));
            w.set(QStringLiteral("bestelnr"), p.bestelnr);
            w.set(QStringLiteral("omschr"), p.omschr);
            w.set(QStringLiteral("prijs"), p.prijs);
            w.set(QStringLiteral("synced"), syncedValue(m_rnd));
            w.insert();
            // Kept so that orders() can copy real part numbers, descriptions and prices into its
            // slots.
            m_parts.push_back(std::move(p));
        }
    }

    void clients(const QSqlDatabase &db)
    {
        TableWriter w(db, QStringLiteral("opdrachtgever"));
        QSet<QString> names;
        for (qint64 i = 0; i < m_options.clients; ++i) {
            // When two clients share a name, the name is first extended with the place. If that is
            // also taken, " #2", " #3" and so on are tried. section() drops an earlier " #n"
            // before adding the next, so "X Edam #2" becomes "X Edam #3" and not "X Edam #2 #3".
            Client c = makeClient(m_rnd, int(i));
            // Work orders find their client by name, so names stay unique.
            if (names.contains(c.naam))
                c.naam = withPlace(c.naam, c.plaats);
            for (int n = 2; names.contains(c.naam); ++n)
                c.naam = c.naam.section(QStringLiteral(" #"), 0, 0) + QStringLiteral(" #") + QString::number(n);
            names.insert(c.naam);

            w.set(QStringLiteral("id"), uniqueId(QStringLiteral("KDKL"), earlyMoment()));
            w.set(QStringLiteral("naam"), c.naam);
            w.set(QStringLiteral("contactpers"), c.contactpers);
            w.set(QStringLiteral("email"), c.email);
            w.set(QStringLiteral("adres"), c.adres);
            w.set(QStringLiteral("pc"), c.pc);
            w.set(QStringLiteral("plaats"), c.plaats);
            w.set(QStringLiteral("land"), c.land);
            w.set(QStringLiteral("btwnr"), c.btwnr);
            w.set(QStringLiteral("debnr"), c.debnr);
            w.set(QStringLiteral("telnr"), c.telnr);
            w.set(QStringLiteral("mobnr"), c.mobnr);
            setRates(w, c);
            w.set(QStringLiteral("synced"), syncedValue(m_rnd));
            w.insert();
            // Stored after renaming, so work orders copy the unique name.
            m_clients.push_back(std::move(c));
        }
    }

    void orders(const QSqlDatabase &db)
    {
        TableWriter w(db, QStringLiteral("bon"));
        // Built once per call rather than once per row; day, hour and kilometre columns run 1 to
        // 7, part slots 1 to 13, and task flags 1 to 10.
        const Numbered dag("dag", 7), werk("werk", 7), over("over", 7), reis("reis", 7), km("km", 7);
        const Numbered bestelnr("bestelnr", 13), aantal("aantal", 13), omschr("omschr", 13), prijs("prijs", 13);
        const Numbered tw("tw", 10), twd("twd", 10);

        // Dates first, in order, so that each device's running numbers grow with the date.
        std::vector<QDate> dates;
        dates.reserve(size_t(m_options.orders));
        // Days from firstDay() to until. For example, until 2024-06-30 gives firstDay 2019-07-01
        // and a span of 1826 days.
        const qint64 span = firstDay().daysTo(m_options.until);
        for (qint64 i = 0; i < m_options.orders; ++i) {
            // Saturday (6) moves back to Friday and Sunday (7) forward to Monday, each with chance
            // 0.85.
            QDate d = firstDay().addDays(m_rnd.between(0, int(span)));
            // Little work in the weekend: most of it moves to Friday or Monday.
            if (d.dayOfWeek() >= 6 && m_rnd.chance(0.85))
                d = d.addDays(d.dayOfWeek() == 6 ? -1 : 1);
            // A Sunday on the last day, moved to Monday, would fall after until, so it is clamped
            // back.
            if (d > m_options.until)
                d = m_options.until;
            dates.push_back(d);
        }
        // Sorting lets the running numbers below grow with the date, both per device and per
        // office year.
        std::sort(dates.begin(), dates.end());

        const auto mechs = mechanics();
        // Indexed by device number directly, with 1 to mechs.size() in use; slot 0 is never used.
        std::vector<int> deviceRunning(mechs.size() + 1, 0);
        // Dates arrive sorted, so the year only grows and each new year restarts office numbering
        // at 1.
        int officeYear = 0, officeRunning = 0;

        for (const QDate &date : dates) {
            // Most work orders come from a mechanic's device, the rest are made at the office.
            const bool fromDevice = m_rnd.chance(0.85);
            // Drawn for office orders as well, where it only picks the mechanic named on the
            // order.
            const int device = m_rnd.between(1, int(mechs.size()));
            const QDateTime created(
                date, QTime(m_rnd.between(7, 17), m_rnd.between(0, 59), m_rnd.between(0, 59), m_rnd.between(0, 999)));
            if (fromDevice) {
                // For example, the fifth order from device 3 gets bonnr "3-5" and intbon 5.
                const int nr = ++deviceRunning[size_t(device)];
                w.set(QStringLiteral("id"),
                      uniqueId(QStringLiteral("KT") + mechs[size_t(device - 1)].initials, created));
                w.set(QStringLiteral("bonnr"), QStringLiteral("%1-%2").arg(device).arg(nr));
                w.set(QStringLiteral("intdev"), device);
                w.set(QStringLiteral("intbon"), nr);
                w.set(QStringLiteral("monteur"), mechs[size_t(device - 1)].naam);
            } else {
                if (date.year() != officeYear) {
                    officeYear = date.year();
                    officeRunning = 0;
                }
                ++officeRunning;
                w.set(QStringLiteral("id"), uniqueId(QStringLiteral("KDKL"), created));
                // The year followed by the running number padded to four digits: the 12th office
                // order of 2023 gets "20230012". Past 9999 the number just grows wider.
                w.set(QStringLiteral("bonnr"),
                      QStringLiteral("%1%2").arg(officeYear).arg(officeRunning, 4, 10, QLatin1Char('0')));
                w.set(QStringLiteral("intbon"), officeRunning);
                if (m_rnd.chance(0.9))
                    w.set(QStringLiteral("monteur"), mechs[size_t(device - 1)].naam);
            }
            w.set(QStringLiteral("datum"), date.toString(QStringLiteral("yyyy-MM-dd")));

            // With --clients 0, work orders get no client, address or rate fields.
            if (!m_clients.empty()) {
                // A few clients get most of the work.
                const double u = m_rnd.unit();
                // Squaring u skews the pick toward the front of the list. With 100 clients, u =
                // 0.5 gives index 25, so half of all draws land on the first quarter of the
                // clients. The index stays below the size while u is below 1.
                const Client &c = m_clients[size_t(u * u * double(m_clients.size()))];
                w.set(QStringLiteral("opdrachtgever"), c.naam);
                w.set(QStringLiteral("contactpers"), c.contactpers);
                w.set(QStringLiteral("email"), c.email);
                w.set(QStringLiteral("adres"), c.adres);
                // The work order holds postcode and place in one field.
                w.set(QStringLiteral("pcplaats"), QString(c.pc + QLatin1Char(' ') + c.plaats));
                setRates(w, c);
                if (m_rnd.chance(0.3))
                    w.set(QStringLiteral("werklocatie"), m_rnd.chance(0.5) ? workLocation(m_rnd) : c.adres);
            }
            if (m_rnd.chance(0.4))
                w.set(QStringLiteral("projectnr"), projectNumber(m_rnd, date));
            if (m_rnd.chance(0.3))
                w.set(QStringLiteral("opdrachtnr"), orderNumber(m_rnd));
            if (m_rnd.chance(0.2))
                w.set(QStringLiteral("code"), workKind(m_rnd).left(3).toUpper());
            if (m_rnd.chance(0.75))
                w.set(QStringLiteral("werkzh"), workDone(m_rnd));
            if (m_rnd.chance(0.25))
                w.set(QStringLiteral("opm"), remark(m_rnd));

            // Task flag 5 is set with chance 0.6, flags 1 to 4 and 6 with 0.15, and flags 7 to 10
            // with 0.08.
            for (int k = 1; k <= 10; ++k)
                w.set(tw[k], flag(m_rnd.chance(k == 5 ? 0.6 : k <= 6 ? 0.15 : 0.08)));
            if (m_rnd.chance(0.3)) {
                // Only task slots 7 to 10 get a free description.
                for (int k = 7; k <= 10; ++k)
                    w.set(twd[k], workKind(m_rnd));
            }

            // The week of the work-order date, Monday to Sunday; work on the date itself and now
            // and then on other days. A few fresh work orders have no week yet.
            if (m_rnd.chance(0.97)) {
                // dayOfWeek() is 1 for Monday, so a Wednesday (3) steps back 2 days.
                const QDate monday = date.addDays(1 - date.dayOfWeek());
                for (int d = 1; d <= 7; ++d) {
                    const QDate day = monday.addDays(d - 1);
                    // Day columns use dd-MM-yyyy, unlike datum, which uses yyyy-MM-dd.
                    w.set(dag[d], day.toString(QStringLiteral("dd-MM-yyyy")));
                    const bool worked = day == date || m_rnd.chance(d <= 5 ? 0.25 : 0.04);
                    // Hours come in steps of a quarter: a draw of 10 gives 2.5 hours.
                    const double hours = worked ? quarters(2, 36) : 0.0;
                    const double overtime = worked && m_rnd.chance(0.2) ? quarters(1, 12) : 0.0;
                    const double travel = worked && m_rnd.chance(0.8) ? quarters(1, 8) : 0.0;
                    w.set(werk[d], hours);
                    w.set(over[d], overtime);
                    w.set(reis[d], travel);
                    // Kilometres are only filled on days with travel time.
                    w.set(km[d], travel > 0 ? m_rnd.between(2, 180) : 0);
                }
            }

            // Parts used in the first slots, parts still needed after them; 13 slots in all.
            int used = m_rnd.chance(0.35) ? 0 : m_rnd.between(1, m_rnd.chance(0.9) ? 6 : 13);
            // Up to 3 slots for parts still needed, cut so that used plus needed never exceeds 13.
            // For example, used 12 and needed 3 gives needed 1, which keeps every slot index
            // within the Numbered(13) names.
            int needed = m_rnd.chance(0.75) ? 0 : m_rnd.between(1, 3);
            needed = std::min(needed, 13 - used);
            for (int s = 1; s <= used + needed; ++s) {
                // With --parts 0 there is no part list, so a made-up part is drawn instead.
                const Part p = m_parts.empty() ? makePart(m_rnd, m_rnd.between(0, 9999))
                                               : m_parts[size_t(m_rnd.between(0, int(m_parts.size()) - 1))];
                w.set(bestelnr[s], p.bestelnr);
                w.set(aantal[s], m_rnd.chance(0.7) ? 1 : m_rnd.between(2, 10));
                w.set(omschr[s], p.omschr);
                w.set(prijs[s], p.prijs);
            }
            // The counts tell readers of the row which slots hold used parts (the first `used`)
            // and which hold needed ones (the rest).
            w.set(QStringLiteral("numodd"), used);
            w.set(QStringLiteral("numnodig"), needed);

            w.set(QStringLiteral("ondertekend"), flag(m_rnd.chance(0.5)));
            // No photos are generated.
            w.set(QStringLiteral("numfoto"), 0);
            w.set(QStringLiteral("synced"), syncedValue(m_rnd));
            w.insert();
        }
    }

private:
    // The first of five years ending at until, for example 2019-07-01 for until 2024-06-30.
    QDate firstDay() const { return m_options.until.addYears(-5).addDays(1); }

    /// Clients and parts were mostly entered in the first year.
    QDateTime earlyMoment()
    {
        // As in orders(), u squared skews toward the start: u = 0.5 lands a quarter of the span
        // in, so half of all clients and parts fall in the first quarter of the five years.
        const qint64 span = firstDay().daysTo(m_options.until);
        const double u = m_rnd.unit();
        const QDate d = firstDay().addDays(qint64(u * u * double(span)));
        return QDateTime(
            d, QTime(m_rnd.between(8, 17), m_rnd.between(0, 59), m_rnd.between(0, 59), m_rnd.between(0, 999)));
    }

    double quarters(int low, int high) { return m_rnd.between(low, high) * 0.25; }

    /// The counter makes IDs unique within a run up to its wrap; past that, two records created in
    /// the same millisecond could meet, so every ID is checked.
    QString uniqueId(const QString &letters, const QDateTime &created)
    {
        // Redraws until the ID is new. m_used is shared by all three tables, so IDs are unique
        // across the whole file.
        QString id;
        do
            id = m_ids.make(letters, created);
        while (m_used.contains(id));
        m_used.insert(id);
        return id;
    }

    // A reference, so the Options passed in must outlive the Generator; in run() both are locals
    // and the Options is declared first.
    const Options &m_options;
    Random m_rnd;
    IdMaker m_ids;
    QSet<QString> m_used;
    std::vector<Client> m_clients;
    std::vector<Part> m_parts;
};

// Rejects text that is not a number, negative counts and counts over 100,000,000.
qint64 countOption(const QCommandLineParser &parser, const QString &name)
{
    bool ok = false;
    const qint64 n = parser.value(name).toLongLong(&ok);
    if (!ok || n < 0 || n > 100'000'000)
        throw Error(QStringLiteral("--%1 takes a whole number from 0 up").arg(name));
    return n;
}

Options parseOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes a Klusvel database file filled with made-up work orders, clients and parts."));
    parser.addHelpOption();
    const QString defaultShipped =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../db/klusvelx.db3"));
    parser.addOptions({
        {QStringLiteral("orders"), QStringLiteral("Number of work orders (default 1000)."), QStringLiteral("N"),
         QStringLiteral("1000")},
        {QStringLiteral("clients"), QStringLiteral("Number of clients (default 100)."), QStringLiteral("N"),
         QStringLiteral("100")},
        {QStringLiteral("parts"), QStringLiteral("Number of parts (default 500)."), QStringLiteral("N"),
         QStringLiteral("500")},
        {QStringLiteral("seed"),
         QStringLiteral("Seed of the generator; the same seed gives the same file (default 1)."), QStringLiteral("S"),
         QStringLiteral("1")},
        {QStringLiteral("until"),
         QStringLiteral("Last day of the five years of work orders, YYYY-MM-DD (default today)."),
         QStringLiteral("DATE")},
        {QStringLiteral("out"), QStringLiteral("The database file to write (default klusvelx.db3)."),
         QStringLiteral("PATH"), QStringLiteral("klusvelx.db3")},
        {QStringLiteral("shipped"),
         QStringLiteral("The shipped database file to start from (default %1).").arg(defaultShipped),
         QStringLiteral("PATH"), defaultShipped},
        {QStringLiteral("shipped-only"),
         QStringLiteral("Keep the shipped columns only; the program adds the others at its next start.")},
        {QStringLiteral("force"), QStringLiteral("Replace the output file when it exists.")},
    });
    // Handles --help and unknown options itself, ending the process in those cases.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        throw Error(QStringLiteral("Unexpected argument %1 (see --help)").arg(parser.positionalArguments().first()));

    Options o;
    o.orders = countOption(parser, QStringLiteral("orders"));
    o.clients = countOption(parser, QStringLiteral("clients"));
    o.parts = countOption(parser, QStringLiteral("parts"));
    bool ok = false;
    o.seed = parser.value(QStringLiteral("seed")).toULongLong(&ok);
    if (!ok)
        throw Error(QStringLiteral("--seed takes a whole number"));
    // A text that does not match yyyy-MM-dd gives an invalid QDate, which the next check rejects.
    o.until = parser.isSet(QStringLiteral("until"))
                  ? QDate::fromString(parser.value(QStringLiteral("until")), QStringLiteral("yyyy-MM-dd"))
                  : QDate::currentDate();
    // Record IDs hold the year as one base-62 digit counted from 2000.
    if (!o.until.isValid() || o.until.year() < 2006 || o.until.year() > 2061)
        throw Error(QStringLiteral("--until takes a date YYYY-MM-DD from 2006 to 2061"));
    o.out = parser.value(QStringLiteral("out"));
    o.shipped = parser.value(QStringLiteral("shipped"));
    o.shippedOnly = parser.isSet(QStringLiteral("shipped-only"));
    o.force = parser.isSet(QStringLiteral("force"));
    return o;
}

int run(const QCoreApplication &app)
{
    const Options o = parseOptions(app);
    QElapsedTimer timer;
    timer.start();

    // All input checks come before any file is touched.
    if (!QFileInfo::exists(o.shipped))
        throw Error(QStringLiteral("No shipped database file at %1 (build first, or give --shipped)").arg(o.shipped));
    if (QFileInfo::exists(o.out) && !o.force)
        throw Error(QStringLiteral("%1 exists; give --force to replace it").arg(o.out));
    const QFileInfo outInfo(o.out);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(outInfo.absolutePath()))
        throw Error(QStringLiteral("Cannot create the folder %1").arg(outInfo.absolutePath()));

    // Work on a side file, so that a failed run never leaves a half-filled database behind.
    const QString work = outInfo.absoluteFilePath() + QStringLiteral(".part");
    // A side file left by an earlier failed run is removed, since QFile::copy does not overwrite
    // an existing file.
    QFile::remove(work);
    if (!QFile::copy(o.shipped, work))
        throw Error(QStringLiteral("Cannot copy %1 to %2").arg(o.shipped, work));
    // A copy keeps the source's permissions, which may be read-only; the owner needs write access
    // for SQLite to change the file.
    QFile::setPermissions(work, QFile::permissions(work) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);

    int added = 0;
    qint64 orders = 0, clients = 0, parts = 0;
    try {
        // Added inside the try block, so that the catch block can remove the connection on any
        // failure.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(work);
        if (!db.open())
            throwDatabaseError(QStringLiteral("Opening %1").arg(work), db.lastError());
        // Only this run writes the side file, and a failed run throws it away.
        exec(db, QStringLiteral("PRAGMA synchronous = OFF"));
        // The rollback journal is kept in memory instead of in a file beside the database.
        exec(db, QStringLiteral("PRAGMA journal_mode = MEMORY"));
        // Room for the whole fill in memory, so that pages are written once, at commit.
        exec(db, QStringLiteral("PRAGMA cache_size = -262144"));
        // The columns are altered before the transaction starts and before any TableWriter reads
        // the columns, so the inserts include the added columns.
        if (!o.shippedOnly)
            added = addUpgradeColumns(db);

        // All three tables are filled in one transaction; a throw leaves it uncommitted, and the
        // catch block deletes the file.
        if (!db.transaction())
            throwDatabaseError(QStringLiteral("Starting the transaction"), db.lastError());
        Generator gen(o);
        gen.parts(db);
        gen.clients(db);
        gen.orders(db);
        if (!db.commit())
            throwDatabaseError(QStringLiteral("Committing"), db.lastError());
        // Counts are read back from the file, so they include any rows the shipped file already
        // held.
        for (const auto &[table, count] :
             {std::pair{QStringLiteral("bon"), &orders}, std::pair{QStringLiteral("opdrachtgever"), &clients},
              std::pair{QStringLiteral("onderdeel"), &parts}}) {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)) || !q.next())
                throwQueryError(QStringLiteral("Counting %1").arg(table), q);
            *count = q.value(0).toLongLong();
        }
        db.close();
    } catch (...) {
        // The connection is removed before its file is deleted; the exception is then rethrown for
        // main() to report.
        QSqlDatabase::removeDatabase(kConnection);
        QFile::remove(work);
        throw;
    }
    // Reached only after the try block ends, when no QSqlDatabase copy is still alive to keep the
    // connection in use.
    QSqlDatabase::removeDatabase(kConnection);

    // Only reached for an existing output file when --force was given. QFile::rename does not
    // replace an existing file, so it is removed first.
    if (QFileInfo::exists(o.out) && !QFile::remove(o.out))
        throw Error(QStringLiteral("Cannot replace %1").arg(o.out));
    if (!QFile::rename(work, o.out))
        throw Error(QStringLiteral("Cannot rename %1 to %2").arg(work, o.out));

    QTextStream out(stdout);
    // Reports the counts read back from the file, the schema choice, the file size in MiB and the
    // elapsed time.
    out << "klusvel-gendb: wrote " << outInfo.absoluteFilePath() << '\n'
        << "  work orders " << orders << ", clients " << clients << ", parts " << parts << " (seed " << o.seed
        << ", dates up to " << o.until.toString(Qt::ISODate) << ")\n"
        << "  schema: "
        << (o.shippedOnly ? QStringLiteral("as shipped; the program adds the upgrade columns at its start")
                          : QStringLiteral("shipped + upgrade columns (%1 added)").arg(added))
        << '\n'
        << "  size " << QString::number(double(QFileInfo(o.out).size()) / (1024.0 * 1024.0), 'f', 1) << " MiB, took "
        << QString::number(double(timer.elapsed()) / 1000.0, 'f', 2) << " s\n";
    return 0;
}

} // namespace

} // namespace klusvel::gendb

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("klusvel-gendb"));
    // Exceptions derived from std::exception are printed as one line on stderr and give exit
    // status 1.
    try {
        return klusvel::gendb::run(app);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "klusvel-gendb: %s\n", e.what());
        return 1;
    }
}
