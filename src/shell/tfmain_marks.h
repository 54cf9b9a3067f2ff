#pragma once

#include <functional>

#include <QList>

#include "data/dataset.h"

namespace klusvel {

/// Walks the list from its first record to its end and hands each record to `mark`. The dataset
/// really moves, so its move handlers run for every record; it ends on the last one. `progress`
/// (done, total) is asked now and then; when it says false the walk stops where it stands, with
/// the records up to the current one marked, as a whole walk would have left them.
void markAllRecords(Dataset &table, const std::function<void()> &markCurrent,
                    const std::function<bool(qint64 done, qint64 total)> &progress = {});

/// Goes to each bookmarked record in turn and deletes it. A bookmark whose record is no longer in
/// the list is passed over: deleting whatever record happened to be current instead would remove
/// the wrong one. Returns the number of records deleted.
int deleteBookmarked(Dataset &table, const QList<Bookmark> &marks);

} // namespace klusvel
