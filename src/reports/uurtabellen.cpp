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
    const qint64 total = 2 * static_cast<qint64>(bon.recordCount());
    qint64 done = 0;
    if (!db.transaction())
        throwDatabaseError(QStringLiteral("DagTable: begin"), db.lastError());
    try {
        // Pass 1: a row per day that has a date, hours or kilometres.
        QStringList cols{QStringLiteral("monteur"), QStringLiteral("uurprijswerk"), QStringLiteral("uurprijsover"),
                         QStringLiteral("uurprijsreis"), QStringLiteral("kmprijs")};
        for (const char *base : {"dag", "werk", "over", "reis", "km"})
            for (int i = 1; i <= kDagen; ++i)
                cols << field(base, i);
        // Day rows go in by a hundred a statement: one statement per row costs most of the time.
        constexpr int kBatch = 100;
        constexpr int kColumns = 8;
        const QString row = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?)");
        auto insertSql = [&](int rows) -> QString {
            QStringList values;
            for (int i = 0; i < rows; ++i)
                values << row;
            return QStringLiteral("INSERT INTO DagTable (datum, monteur, werk, over, reis, km, sleutel_dm, sleutel_md) "
                                  "VALUES ") +
                   values.join(u',');
        };
        QSqlQuery batch(db);
        if (!batch.prepare(insertSql(kBatch)))
            throwQueryError(QStringLiteral("DagTable: post"), batch);
        QVariantList pending;
        pending.reserve(kBatch * kColumns);
        auto flush = [&](bool all) {
            const int rows = static_cast<int>(pending.size() / kColumns);
            if (rows == 0 || (!all && rows < kBatch))
                return;
            QSqlQuery last(db);
            QSqlQuery &q = rows == kBatch ? batch : last;
            if (rows != kBatch && !q.prepare(insertSql(rows)))
                throwQueryError(QStringLiteral("DagTable: post"), q);
            for (int i = 0; i < pending.size(); ++i)
                q.bindValue(i, pending[i]);
            if (!q.exec())
                throwQueryError(QStringLiteral("DagTable: post"), q);
            pending.clear();
        };
        double totWerk = 0, totOver = 0, totReis = 0;
        qint64 totKm = 0;
        double rates[4] = {0, 0, 0, 0};
        auto step = [&] {
            // Every few hundred work orders: the window stays alive and the user can stop.
            if (++done % 256 == 0 && progress && !progress(done, total))
                throw SilentAbort();
        };
        {
            QSqlQuery q = bon.selectList(cols);
            while (q.next()) {
                step();
                const QString monteur = q.value(0).toString().left(50);
                for (int r = 0; r < 4; ++r)
                    rates[r] = q.value(1 + r).toDouble();
                for (int i = 0; i < kDagen; ++i) {
                    const QString datum = q.value(5 + i).toString();
                    const double werk = q.value(5 + kDagen + i).toDouble();
                    const double over = q.value(5 + 2 * kDagen + i).toDouble();
                    const double reis = q.value(5 + 3 * kDagen + i).toDouble();
                    const qint64 km = q.value(5 + 4 * kDagen + i).toLongLong();
                    if (datum.isEmpty() && werk == 0 && over == 0 && reis == 0 && km == 0)
                        continue;
                    const QString dag = datum.left(10);
                    const QString sleutel = datumSleutel(dag);
                    pending << dag << monteur << werk << over << reis << km << QString(sleutel + u'\x01' + monteur)
                            << QString(monteur + u'\x01' + sleutel);
                    flush(false);
                    totWerk += werk;
                    totOver += over;
                    totReis += reis;
                    totKm += km;
                }
            }
            flush(true);
        }
        // The totals, at the rates of the last work order passed.
        QSqlQuery tab(db);
        tab.prepare(QStringLiteral("INSERT INTO TabTable (bestelnr, aantal, omschr, prijs) VALUES (?, ?, ?, ?)"));
        auto addTab = [&](const QString &bestelnr, double aantal, const QString &omschr, double prijs) {
            tab.addBindValue(bestelnr.left(15));
            tab.addBindValue(aantal);
            tab.addBindValue(omschr.left(50));
            tab.addBindValue(prijs);
            if (!tab.exec())
                throwQueryError(QStringLiteral("TabTable: post"), tab);
        };
        addTab(QStringLiteral("001"), totWerk, termen.werktijd, rates[0]);
        addTab(QStringLiteral("002"), totOver, termen.overwerk, rates[1]);
        addTab(QStringLiteral("003"), totReis, termen.reistijd, rates[2]);
        addTab(QStringLiteral("004"), static_cast<double>(totKm), QStringLiteral("Km"), rates[3]);

        // Pass 2: the counted part slots of each work order with a quantity.
        QStringList parts{QStringLiteral("numodd"), QStringLiteral("numnodig")};
        for (const char *base : {"bestelnr", "aantal", "omschr", "prijs"})
            for (int i = 1; i <= kSlots; ++i)
                parts << field(base, i);
        QSqlQuery q = bon.selectList(parts);
        while (q.next()) {
            step();
            const int counted = std::clamp(q.value(0).toInt() + q.value(1).toInt(), 0, kSlots);
            for (int i = 0; i < counted; ++i) {
                const qint64 aantal = wholeNumber(q.value(2 + kSlots + i));
                if (aantal == 0)
                    continue;
                addTab(q.value(2 + i).toString(), static_cast<double>(aantal), q.value(2 + 2 * kSlots + i).toString(),
                       q.value(2 + 3 * kSlots + i).toDouble());
            }
        }
    } catch (const SilentAbort &) {
        db.rollback();
        DagTable.open();
        hideSortColumns();
        TabTable.open();
        // Stopped by the user: the list stands on the work order the walk had reached, as a walk
        // through it would have left it.
        if (const qint64 count = total / 2; count > 0 && done > 0)
            bon.moveTo(static_cast<int>((done - 1) % count));
        throw;
    } catch (...) {
        db.rollback();
        DagTable.open();
        hideSortColumns();
        TabTable.open();
        throw;
    }
    if (!db.commit())
        throwDatabaseError(QStringLiteral("DagTable: commit"), db.lastError());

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
    bon.last();
}

} // namespace klusvel
