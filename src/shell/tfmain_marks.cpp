#include "shell/tfmain_marks.h"

namespace klusvel {

void markAllRecords(Dataset &table, const std::function<void()> &markCurrent)
{
    table.first();
    while (!table.eof()) {
        markCurrent();
        table.next();
    }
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
