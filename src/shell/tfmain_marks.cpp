#include "shell/tfmain_marks.h"

namespace klusvel {

void markAllRecords(Dataset &table, const std::function<void()> &markCurrent,
                    const std::function<bool(qint64 done, qint64 total)> &progress)
{
    // Asked every so many records: a progress display costs more than a step of the walk.
    constexpr qint64 kStep = 256;
    const qint64 total = table.recordCount();
    qint64 done = 0;
    table.first();
    while (!table.eof()) {
        markCurrent();
        ++done;
        if (progress && done % kStep == 0 && !progress(done, total))
            return;
        table.next();
    }
    if (progress)
        progress(done, total);
}

int deleteBookmarked(Dataset &table, const QList<Bookmark> &marks)
{
    int deleted = 0;
    const qsizetype count = marks.size();
    for (qsizetype i = 0; i < count; ++i) {
        if (!table.gotoBookmark(marks.at(i)))
            continue;
        table.remove();
        ++deleted;
    }
    return deleted;
}

} // namespace klusvel
