#pragma once

#include <QByteArray>
#include <QString>

class QSaveFile;

namespace klusvel {

/// Commits a save file only when every byte written reached the disk. QSaveFile keeps small
/// writes in its buffer, so a full disk or a file-size limit only shows when that buffer is
/// flushed; its commit() does not look at that failure and would put the short temporary file
/// over the real one. On failure the temporary file is dropped, the old file stays as it was, and
/// the file's errorString() says why.
bool commitComplete(QSaveFile &file);

/// Replaces the file at `path` by `bytes` as a whole, or leaves it untouched and returns why not
/// (writeFailureReason). Empty on success.
QString tryWriteWholeFile(const QString &path, const QByteArray &bytes);

/// Why writing `path` failed, in Dutch words the user can act on, from the system's text of the
/// failure: a full disk (also when the system only said that the write failed and the disk has
/// no room left), a quota, a file too large, a folder the user may not write; the system's text
/// otherwise. `errorNumber` is the system's error number when known (0 when not).
QString writeFailureReason(const QString &path, const QString &systemText, int errorNumber = 0);

/// tryWriteWholeFile that throws Error(`errorText`) on failure.
void writeWholeFile(const QString &path, const QByteArray &bytes, const QString &errorText);

/// Puts the finished file `temp` in place of `target` in one step. The file keeps the permissions
/// of the file it replaces, or gets those a new file of the user gets (the umask applied), as a
/// QSaveFile does: a temporary file is made private, the document it becomes is not. Empty on
/// success, otherwise why not; `temp` is then left for the caller to remove.
QString replaceFileWith(const QString &temp, const QString &target);

} // namespace klusvel
