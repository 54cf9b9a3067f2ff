#include "sync/transfer.h"

#include <QSqlQuery>

#include "data/dataset.h"
#include "sync/downloadpipeline.h"
#include "sync/serverthread.h"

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

namespace {

/// Writes `values` into the row of `table` with `id`, or into a new row when there is none.
void writeRow(CloudConnection &cloud, const ServerStatements &sql, const QString &table, const QString &id,
              const QVariantList &values)
{
    QSqlQuery &exists = cloud.prepared(sql.exists);
    exists.bindValue(0, id);
    exists.bindValue(1, id);
    execChecked(cloud, exists, table);
    const bool found = exists.next() && exists.value(0).toInt() > 0;
    exists.finish();

    QSqlQuery &q = cloud.prepared(found ? sql.update : sql.insert);
    int i = 0;
    for (const QVariant &v : values)
        q.bindValue(i++, v);
    if (found) {
        q.bindValue(i++, id);
        q.bindValue(i, id);
    }
    execChecked(cloud, q, table);
}

} // namespace

void uploadRecord(const RecordKind &kind, const QString &table, const Dataset &local)
{
    const ServerStatements sql = statementsFor(kind, table);
    const QString id = serverText(local.asString(u"id"_s));
    QVariantList values;
    values.reserve(static_cast<qsizetype>(kind.columns.size()));
    for (const ServerColumn &c : kind.columns)
        values << toServer(c.conversie, local, c.name);

    // The server is written on a thread of its own: a slow or hung server holds the post that
    // uploads, not the window, which goes on painting, ticking and counting meanwhile. The user's
    // clicks and keys wait until the upload is done, so nothing new starts halfway through a post,
    // and no download starts meanwhile either.
    const UploadWaiting waiting;
    uploadThread().run([sql, id, values, table](CloudConnection &cloud) { writeRow(cloud, sql, table, id, values); },
                       QEventLoop::ExcludeUserInputEvents);
}

} // namespace klusvel
