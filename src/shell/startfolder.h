#pragma once

#include <QString>
#include <QStringList>

namespace klusvel {

/// Readies the base folder of the folder paths for the start, before anything is read from it:
/// a folder that does not exist is made, and one that is empty (or holds only what a failed start
/// left) is used, each then filled from the installation's shared folder `share` like the
/// per-user folder; a folder with other files and no base folder is filled only when the user
/// says yes. Then the folder is taken for this program (lockBasisFolder), the temporary files of
/// an earlier kill go, the shipped files that are missing or out of date are put in, and the
/// export and mailbox folders are made. Throws Error with a Dutch text when the folder can't be
/// used, and SilentAbort when the user says no. Returns what could not be copied (one line per
/// file); the start goes on without those.
QStringList prepareBasisFolder(const QString &share, bool perUserFolder);

/// True when the base folder is new to this start (made, empty or taken over): it gets the
/// shipped empty database too.
bool basisFolderIsNew();

/// Takes away what this start made in the base folder, after a start that failed: a folder it
/// made, or every entry it added to a folder that was there. Whatever was there before stays.
void undoStartFolder();

/// Forgets what this start made: the start succeeded, and it is the user's now.
void keepStartFolder();

} // namespace klusvel
