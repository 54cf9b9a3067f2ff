#pragma once

#include <functional>

#include <QList>

#include "data/dataset.h"

namespace klusvel {

class ServerTable;

/// Shows how far an upload of marked records has come (records dealt with of all, summed over the
/// devices), and -1 when it ends. Set by the main window.
inline std::function<void(int done, int total)> uploadProgress;

/// The after-post upload: connect (a failed connect ends the posting routine with SilentAbort, also
/// with automatic upload off); with automatic upload on, a record not marked `synced` goes to every
/// active device. A record that could not reach a device because the server could not be reached is
/// kept on the list of unsent records, the user is told which, and the post's routine ends with
/// SilentAbort; it goes out by itself at the next successful connection. True when the record was
/// due to go out and its passes ran to the end (the caller plays its sound).
bool uploadAfterPost(ServerTable &component, Dataset &table);

/// The upload button: the marked rows of `local` (bookmarks, in the grid's order) go device by
/// device to every active device, read without moving the list; afterwards the list stands on the
/// last marked row. True when it ran its passes to the end (the caller plays its sound).
bool uploadMarked(ServerTable &component, Dataset &local, const QList<Bookmark> &marked);

/// Sends what the list of unsent records holds, on the upload thread, and returns at once; the
/// list keeps what still could not go. Nothing happens while a send of it is under way.
void sendUnsent();
/// Whether a send of the unsent records is under way.
bool sendingUnsent();
/// The server answered again: the next post tries the server again rather than keeping its record
/// for later at once.
void serverAnswersAgain();

} // namespace klusvel
