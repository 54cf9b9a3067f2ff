#include "sync/transfer.h"

#include <QSqlQuery>

#include "data/dataset.h"
#include "sync/downloadpipeline.h"
#include "sync/serverthread.h"
#include "sync/upload.h"

using namespace Qt::StringLiterals;

namespace klusvel {

int countServerRows(const RecordKind &kind, const QString &table)
{
    return countServerRows(UniConnectionCloud(), kind, table);
}

int countServerRows(CloudConnection &cloud, const RecordKind &kind, const QString &table)
{
    QSqlQuery &q = cloud.prepared(statementsFor(kind, table).count);
    execChecked(cloud, q, table);
    const int n = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return n;
}

bool downloadRows(const RecordKind &kind, const QString &table, Dataset &local)
{
    return DownloadPipeline(kind, table, local).run();
}

void uploadRecord(const RecordKind &kind, const QString &table, const Dataset &local)
{
    const std::vector<UploadRecord> records{prepareUpload(kind, local)};
    auto result = std::make_shared<SendResult>();
    // The server is written on a thread of its own: a slow or hung server holds the post that
    // uploads, not the window, which goes on painting meanwhile. The user's clicks and keys and the
    // program's timers wait until the upload is done, so nothing new starts halfway through a post,
    // and no download starts meanwhile either.
    const UploadWaiting waiting;
    uploadThread().run(
        [&kind, table, records, result](CloudConnection &cloud) { sendRecords(cloud, kind, table, records, *result); },
        QEventLoop::ExcludeUserInputEvents);
    if (result->lost)
        throw *result->lost;
    if (!result->refused.empty())
        throw result->refused.front().second;
}

} // namespace klusvel
