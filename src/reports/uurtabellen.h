#pragma once

#include <functional>

#include <QObject>
#include <QString>

#include "data/dataset.h"

namespace klusvel {

/// The user's own terms for the three kinds of hours, as the main window's labels carry them.
struct UurTermen {
    QString werktijd;
    QString overwerk;
    QString reistijd;
};

/// The two in-memory tables that the hour and parts reports read: `DagTable`, one row per worked
/// day, and `TabTable`, four total rows and one row per part line. They live in an in-memory
/// database of their own and are read through the same dataset class as every other table.
class UurTabellen final : public QObject {
    Q_OBJECT

    QString m_connection; // first: the tables are made on it

public:
    explicit UurTabellen(QObject *parent = nullptr);
    ~UurTabellen() override;

    Dataset DagTable;
    Dataset TabTable;

    /// Sorts `DagTable` by "datum;monteur" or "monteur;datum". Dates sort by the calendar, so
    /// that March comes after February whatever the day of the month; the `datum` text itself
    /// stays as the work order holds it.
    void setDagSort(const QString &indexFieldNames);
    const QString &dagSort() const { return m_dagSort; }

    /// How far the work is (done of total); false stops it.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    /// Empties both tables and fills them from the work orders that `bon` shows, in its filter
    /// and order, through a read of its own. A pending edit of `bon` is posted first, and `bon`
    /// ends on its last record. When `progress` says stop, both tables are left empty, `bon` stands
    /// on the work order the walk had reached and SilentAbort is thrown. A `sort` given sets the order of `DagTable` as
    /// setDagSort does, at no extra cost.
    void Maak_Dag_Tab(Dataset &bon, const UurTermen &termen, const Progress &progress = {}, const QString &sort = {});

private:
    void exec(const QString &sql) const;
    void hideSortColumns();
    void indexDagSort();
    void reopenTables();
    /// Sorts and opens the tables once filled, giving the window its turn between the steps.
    void finishTables(qint64 total, const Progress &progress, const QString &sort);

    QString m_dagSort = QStringLiteral("monteur;datum");
};

} // namespace klusvel
