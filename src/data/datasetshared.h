#pragma once

// What the dataset's own source files share, and nothing outside the data layer uses: the page
// cache's block of rows and its sizes, the text of a row key, and the way a value is bound to a
// statement of the database at hand.

#include <cstddef>
#include <vector>

#include <QString>
#include <QVariant>

#include "data/dataset.h"

namespace klusvel {

namespace datasetshared {

/// Rows read in one statement for a list grid or a walk, and how many such pages are kept.
inline constexpr int kPageSize = 128;
inline constexpr std::size_t kMaxPages = 16;

inline QString keyText(const QVariant &key) { return key.toString(); }

/// A value as it is bound to a statement (see datasetdialect.cpp).
QVariant boundValue(const QVariant &v);

} // namespace datasetshared

/// A block of consecutive rows of the list, read in one statement.
struct Dataset::Page {
    std::vector<QVariant> keys;                // the keys the page was read for
    std::vector<std::vector<QVariant>> values; // per row, per field (memo and binary left null)
};

} // namespace klusvel
