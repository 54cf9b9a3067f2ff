#pragma once

// What one run of a layout keeps per scope and per section, shared by the parts of the report
// engine: the layout pass, the scripts and the rows.

#include <cstddef>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "reports/layout.h"

namespace klusvel {
class Dataset;
}

namespace klusvel::rpt {

/// Sums and count over one scope (a group or the whole report), by the report's summed fields.
struct Totals {
    std::vector<double> sums;
    qint64 count = 0;
    void reset(std::size_t n)
    {
        sums.assign(n, 0.0);
        count = 0;
    }
};

/// One section bound to its table: the columns its query reads and where each band finds its
/// values among them.
struct SectionRun {
    const Section *section = nullptr;
    Dataset *table = nullptr;
    QStringList columns;               // what the query reads
    QHash<QString, int> columnOf;      // lower-case name -> column
    std::vector<const Band *> headers; // outermost first
    std::vector<const Band *> footers; // by level; null when the group has no footer
    std::vector<int> groupColumn;
    const Band *detail = nullptr;
    std::vector<int> summedColumn; // per summed field, -1 when this source lacks it
    std::vector<int> sortColumns;  // the section's own sort, outermost first
    struct ScriptField {
        QString name;
        int column = -1;
        QVariant empty; // what an empty value reads as: "" for a text, 0 for a number
    };
    std::vector<ScriptField> scriptFields; // fields that expressions read

    /// The column that reads `field`, added to the query when it is not read yet; throws Error
    /// when the table has no such field.
    int need(const QString &field);
};

} // namespace klusvel::rpt
