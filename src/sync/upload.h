#pragma once

#include <atomic>
#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>
#include <QVariantList>

#include "data/errors.h"
#include "sync/servertables.h"

namespace klusvel {

class CloudConnection;
class Dataset;

/// A local record ready to go out: its values in the order of its kind's columns, read on the
/// thread of the local database, to be written on the upload thread.
struct UploadRecord {
    QString id;
    QString label; ///< what the user knows it by (bonnr, naam, bestelnr)
    QVariantList values;
};

/// The current record of `local`, a table of `kind`.
UploadRecord prepareUpload(const RecordKind &kind, const Dataset &local);

/// What sending records into one device table did.
struct SendResult {
    int done = 0;                                       ///< records dealt with, from the first
    std::optional<DatabaseError> lost;                  ///< the connection went at record `done`
    std::vector<std::pair<int, DatabaseError>> refused; ///< the server refused these records
    std::vector<std::pair<int, QStringList>> replaced;  ///< characters replaced in these fields
};

/// Writes each record into `table` (the row with its `id` updated, or a new row), on the calling
/// thread's server connection. A character the table's column can't hold is sent as "?" and the
/// field is noted; a record the server refuses is noted and the others go on; a lost connection
/// ends the run. `progress`, when given, counts the records dealt with.
void sendRecords(CloudConnection &cloud, const RecordKind &kind, const QString &table,
                 const std::vector<UploadRecord> &records, SendResult &out, std::atomic<int> *progress = nullptr);

/// `text` as a column of character set `charset` stores it: what the set can't hold becomes "?".
/// Sets `changed` when anything was replaced. Unknown sets leave the text as it is.
QString fitToCharset(const QString &text, const QString &charset, bool &changed);

} // namespace klusvel
