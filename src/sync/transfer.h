#pragma once

#include <functional>

#include <QString>

#include "sync/serverconnection.h"
#include "sync/servertables.h"
#include "sync/servervalues.h"

namespace klusvel {

class Dataset;

/// Number of rows in a server table.
int countServerRows(const RecordKind &kind, const QString &table);
int countServerRows(CloudConnection &cloud, const RecordKind &kind, const QString &table);

/// Shows how far a download has come (rows stored so far) once it runs longer than a second, and
/// -1 when it ends. Set by the main window.
inline std::function<void(int rows)> downloadProgress;
/// Takes every row of `table` over into `local` (insert or update by `id`, `synced` set) and
/// deletes each row from the server once its local record is stored. True when a row came. The
/// server is read on the server thread, while this thread paints on (nothing else runs meanwhile,
/// see TransferHold); each page is stored here, in one local transaction.
bool downloadRows(const RecordKind &kind, const QString &table, Dataset &local);
/// Sends the current record of `local` into `table`: the row with the same `id` is updated, or a
/// new row is inserted. The server is written on the upload thread while this thread paints on;
/// the user's input and the program's timers wait until it is done.
void uploadRecord(const RecordKind &kind, const QString &table, const Dataset &local);

} // namespace klusvel
