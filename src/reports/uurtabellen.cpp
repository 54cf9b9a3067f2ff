#include "reports/uurtabellen.h"

#include <cmath>

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "data/errors.h"

namespace klusvel {

namespace {

constexpr int kDagen = 7;
constexpr int kSlots = 13;

QString field(const char *base, int i) { return QString::fromLatin1(base) + QString::number(i); }

/// The column that holds the sort key of "datum;monteur" or "monteur;datum".
QString sortColumn(const QString &indexFieldNames)
{
    return indexFieldNames.startsWith(u"datum", Qt::CaseInsensitive) ? QStringLiteral("sleutel_dm")
                                                                     : QStringLiteral("sleutel_md");
}

/// A date "DD-MM-YYYY" as "YYYYMMDD", so that it sorts by the calendar; anything else as it is.
QString datumSleutel(const QString &datum)
{
    static const QRegularExpression dmy(QStringLiteral("^\\d\\d-\\d\\d-\\d{4}$"));
    if (datum.size() == 10 && dmy.match(datum).hasMatch())
        return datum.mid(6, 4) + datum.mid(3, 2) + datum.left(2);
    return datum;
}

/// A quantity read as a whole number, as the work-order page reads it: the fraction is cut off
/// (2.6 reads as 2), an empty or unreadable value reads as 0.
qint64 wholeNumber(const QVariant &v)
{
    bool ok = false;
    const qint64 n = v.typeId() == QMetaType::Double ? 0 : v.toLongLong(&ok);
    if (ok)
        return n;
    const double d = v.toDouble();
    constexpr double kLimit = 1e15; // far beyond any quantity; keeps the conversion defined
    return std::isfinite(d) ? static_cast<qint64>(std::clamp(d, -kLimit, kLimit)) : 0;
}

/// Counts the work orders walked, twice each (their days, then their parts); every few hundred
/// the window stays alive and the user can stop.
struct Walk {
    const UurTabellen::Progress &progress;
    qint64 total;
    qint64 done = 0;

    void step()
    {
        if (++done % 256 == 0 && progress && !progress(done, total))
            throw SilentAbort();
    }
};

/// Day rows go in by a hundred a statement: one statement per row costs most of the time.
class DagRijen {
public:
    explicit DagRijen(const QSqlDatabase &db) : m_db(db), m_batch(db)
    {
        if (!m_batch.prepare(insertSql(kBatch)))
            throwQueryError(QStringLiteral("DagTable: post"), m_batch);
        m_pending.reserve(kBatch * kColumns);
    }

    void add(const QString &datum, const QString &monteur, double werk, double over, double reis, qint64 km)
    {
        const QString dag = datum.left(10);
        const QString sleutel = datumSleutel(dag);
        m_pending << dag << monteur << werk << over << reis << km << QString(sleutel + u'\x01' + monteur)
                  << QString(monteur + u'\x01' + sleutel);
        flush(false);
    }

    /// Writes the rows waiting: a full batch, or with `all` whatever is left.
    void flush(bool all)
    {
        const int rows = static_cast<int>(m_pending.size() / kColumns);
        if (rows == 0 || (!all && rows < kBatch))
            return;
        QSqlQuery last(m_db);
        QSqlQuery &q = rows == kBatch ? m_batch : last;
        if (rows != kBatch && !q.prepare(insertSql(rows)))
            throwQueryError(QStringLiteral("DagTable: post"), q);
        for (int i = 0; i < m_pending.size(); ++i)
            q.bindValue(i, m_pending[i]);
        if (!q.exec())
            throwQueryError(QStringLiteral("DagTable: post"), q);
        m_pending.clear();
    }

private:
    static constexpr int kBatch = 100;
    static constexpr int kColumns = 8;

    static QString insertSql(int rows)
    {
        QStringList values;
        for (int i = 0; i < rows; ++i)
            values << QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?)");
        return QStringLiteral("INSERT INTO DagTable (datum, monteur, werk, over, reis, km, sleutel_dm, sleutel_md) "
                              "VALUES ") +
               values.join(u',');
    }

    QSqlDatabase m_db;
    QSqlQuery m_batch;
    QVariantList m_pending;
};

/// The hours and kilometres of every day passed, and the rates of the last work order passed.
struct DagTotalen {
    double werk = 0;
    double over = 0;
    double reis = 0;
    qint64 km = 0;
    double rates[4] = {0, 0, 0, 0};
};

/// A row per day that has a date, hours or kilometres.
DagTotalen vulDagen(Dataset &bon, const QSqlDatabase &db, Walk &walk)
{
    QStringList cols{QStringLiteral("monteur"), QStringLiteral("uurprijswerk"), QStringLiteral("uurprijsover"),
                     QStringLiteral("uurprijsreis"), QStringLiteral("kmprijs")};
    for (const char *base : {"dag", "werk", "over", "reis", "km"})
        for (int i = 1; i <= kDagen; ++i)
            cols << field(base, i);
    DagRijen rijen(db);
    DagTotalen tot;
    QSqlQuery q = bon.selectList(cols);
    while (q.next()) {
        walk.step();
        const QString monteur = q.value(0).toString().left(50);
        for (int r = 0; r < 4; ++r)
            tot.rates[r] = q.value(1 + r).toDouble();
        for (int i = 0; i < kDagen; ++i) {
            const QString datum = q.value(5 + i).toString();
            const double werk = q.value(5 + kDagen + i).toDouble();
            const double over = q.value(5 + 2 * kDagen + i).toDouble();
            const double reis = q.value(5 + 3 * kDagen + i).toDouble();
            const qint64 km = q.value(5 + 4 * kDagen + i).toLongLong();
            if (datum.isEmpty() && werk == 0 && over == 0 && reis == 0 && km == 0)
                continue;
            rijen.add(datum, monteur, werk, over, reis, km);
            tot.werk += werk;
            tot.over += over;
            tot.reis += reis;
            tot.km += km;
        }
    }
    rijen.flush(true);
    return tot;
}

/// Rows of `TabTable`, one statement each.
class TabRijen {
public:
    explicit TabRijen(const QSqlDatabase &db) : m_tab(db)
    {
        m_tab.prepare(QStringLiteral("INSERT INTO TabTable (bestelnr, aantal, omschr, prijs) VALUES (?, ?, ?, ?)"));
    }

    void add(const QString &bestelnr, double aantal, const QString &omschr, double prijs)
    {
        m_tab.addBindValue(bestelnr.left(15));
        m_tab.addBindValue(aantal);
        m_tab.addBindValue(omschr.left(50));
        m_tab.addBindValue(prijs);
        if (!m_tab.exec())
            throwQueryError(QStringLiteral("TabTable: post"), m_tab);
    }

private:
    QSqlQuery m_tab;
};

/// The counted part slots of each work order with a quantity.
void vulOnderdelen(Dataset &bon, TabRijen &tab, Walk &walk)
{
    QStringList parts{QStringLiteral("numodd"), QStringLiteral("numnodig")};
    for (const char *base : {"bestelnr", "aantal", "omschr", "prijs"})
        for (int i = 1; i <= kSlots; ++i)
            parts << field(base, i);
    QSqlQuery q = bon.selectList(parts);
    while (q.next()) {
        walk.step();
        const int counted = std::clamp(q.value(0).toInt() + q.value(1).toInt(), 0, kSlots);
        for (int i = 0; i < counted; ++i) {
            const qint64 aantal = wholeNumber(q.value(2 + kSlots + i));
            if (aantal == 0)
                continue;
            tab.add(q.value(2 + i).toString(), static_cast<double>(aantal), q.value(2 + 2 * kSlots + i).toString(),
                    q.value(2 + 3 * kSlots + i).toDouble());
        }
    }
}

/// Both tables filled in one walk's two passes: the days, the totals and the parts.
void vulTabellen(Dataset &bon, const UurTermen &termen, const QSqlDatabase &db, Walk &walk)
{
    const DagTotalen tot = vulDagen(bon, db, walk);
    // The totals, at the rates of the last work order passed.
    TabRijen tab(db);
    tab.add(QStringLiteral("001"), tot.werk, termen.werktijd, tot.rates[0]);
    tab.add(QStringLiteral("002"), tot.over, termen.overwerk, tot.rates[1]);
    tab.add(QStringLiteral("003"), tot.reis, termen.reistijd, tot.rates[2]);
    tab.add(QStringLiteral("004"), static_cast<double>(tot.km), QStringLiteral("Km"), tot.rates[3]);
    vulOnderdelen(bon, tab, walk);
}

} // namespace

UurTabellen::UurTabellen(QObject *parent)
    : QObject(parent), m_connection(QStringLiteral("kluurtab-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      DagTable(QStringLiteral("DagTable"), m_connection), TabTable(QStringLiteral("TabTable"), m_connection)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open())
        throwDatabaseError(QStringLiteral("DagTable: open"), db.lastError());
    // The two sort orders of the day rows, made as the rows go in, so that choosing one costs
    // nothing; hidden from layouts.
    exec(QStringLiteral("CREATE TABLE DagTable (datum VARCHAR(10), monteur VARCHAR(50), werk FLOAT, over FLOAT, "
                        "reis FLOAT, km INTEGER, sleutel_dm TEXT, sleutel_md TEXT)"));
    exec(QStringLiteral("CREATE TABLE TabTable (bestelnr VARCHAR(15), aantal FLOAT, omschr VARCHAR(50), prijs FLOAT)"));
    DagTable.setTableName(QStringLiteral("DagTable"));
    DagTable.setIndexFieldName(sortColumn(m_dagSort));
    TabTable.setTableName(QStringLiteral("TabTable"));
    TabTable.setIndexFieldName(QStringLiteral("bestelnr"));
    DagTable.open();
    hideSortColumns();
    TabTable.open();
}

UurTabellen::~UurTabellen()
{
    DagTable.close();
    TabTable.close();
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

void UurTabellen::exec(const QString &sql) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    if (!q.exec(sql))
        throwQueryError(QStringLiteral("DagTable"), q);
}

void UurTabellen::hideSortColumns()
{
    DagTable.setFieldVisible(QStringLiteral("sleutel_dm"), false);
    DagTable.setFieldVisible(QStringLiteral("sleutel_md"), false);
}

void UurTabellen::setDagSort(const QString &indexFieldNames)
{
    m_dagSort = indexFieldNames;
    DagTable.close();
    DagTable.setIndexFieldName(sortColumn(m_dagSort));
    indexDagSort();
    DagTable.open();
    hideSortColumns();
}

void UurTabellen::indexDagSort()
{
    // Every reader walks the rows in the order chosen (the table itself, each report): sorted once
    // here, in an index, rather than by each of them. One index at a time: a long list holds
    // hundreds of thousands of rows.
    const QString column = sortColumn(m_dagSort);
    const QString other = column == u"sleutel_dm" ? QStringLiteral("sleutel_md") : QStringLiteral("sleutel_dm");
    exec(QStringLiteral("DROP INDEX IF EXISTS DagTable_") + other);
    exec(QStringLiteral("CREATE INDEX IF NOT EXISTS DagTable_%1 ON DagTable (%1)").arg(column));
}

void UurTabellen::Maak_Dag_Tab(Dataset &bon, const UurTermen &termen, const Progress &progress, const QString &sort)
{
    bon.checkBrowseMode();
    DagTable.close();
    TabTable.close();
    QSqlDatabase db = QSqlDatabase::database(m_connection);
    // Rows go in faster without the indexes; they are made again once the rows are in.
    exec(QStringLiteral("DROP INDEX IF EXISTS DagTable_sleutel_dm"));
    exec(QStringLiteral("DROP INDEX IF EXISTS DagTable_sleutel_md"));
    exec(QStringLiteral("DELETE FROM DagTable"));
    exec(QStringLiteral("DELETE FROM TabTable"));
    Walk walk{progress, 2 * static_cast<qint64>(bon.recordCount())};
    if (!db.transaction())
        throwDatabaseError(QStringLiteral("DagTable: begin"), db.lastError());
    try {
        vulTabellen(bon, termen, db, walk);
    } catch (const SilentAbort &) {
        db.rollback();
        reopenTables();
        // Stopped by the user: the list stands on the work order the walk had reached, as a walk
        // through it would have left it.
        if (const qint64 count = walk.total / 2; count > 0 && walk.done > 0)
            bon.moveTo(static_cast<int>((walk.done - 1) % count));
        throw;
    } catch (...) {
        db.rollback();
        reopenTables();
        throw;
    }
    if (!db.commit())
        throwDatabaseError(QStringLiteral("DagTable: commit"), db.lastError());
    finishTables(walk.total, progress, sort);
    bon.last();
}

void UurTabellen::reopenTables()
{
    DagTable.open();
    hideSortColumns();
    TabTable.open();
}

void UurTabellen::finishTables(qint64 total, const Progress &progress, const QString &sort)
{
    // Each of these takes a moment on a long list: the window gets its turn between them.
    auto pause = [&] {
        if (progress)
            progress(total, total); // a stop is taken up by the next step of the command
    };
    pause();
    if (!sort.isEmpty())
        m_dagSort = sort;
    DagTable.setIndexFieldName(sortColumn(m_dagSort));
    indexDagSort();
    pause();
    DagTable.open();
    hideSortColumns();
    pause();
    TabTable.open();
    pause();
}

} // namespace klusvel
