#pragma once

#include <QString>
#include <QStringList>

namespace klusvel {

/// The application's name, which names the user's own folder of an installed program.
inline const QString kProgramName = QStringLiteral("klusvel");

/// The folders of the base folder that an installation fills, the same names under its shared
/// folder: the sounds, the report layouts and the quick-start manual.
inline const QStringList kGevuldeMappen{QStringLiteral("data"), QStringLiteral("rapport"), QStringLiteral("Manual")};
/// The shipped empty database, under the shared folder as under the base folder.
inline const QString kLegeDatabase = QStringLiteral("db/klusvelx.db3");

/// The files an installation ships, share/klusvel/ beside the program's bin folder, so that a
/// moved installation finds its own. Empty when there is none: a program started from its build
/// folder, or copied into a folder of its own, keeps that folder as its base folder.
QString installedShareFolder(const QString &programFolder);

/// The base folder of an installed program started without one: the user's own data folder for
/// the program (~/.local/share/klusvel/), ending in "/".
QString perUserBaseFolder();

/// What a folder named as base folder holds.
enum class FolderState {
    Missing,    ///< nothing of that name
    Empty,      ///< a folder with nothing in it, or only what a start that failed left behind
    BaseFolder, ///< a base folder: it has a data/, db/ or rapport/ folder
    Other,      ///< a folder with files of its own and no base folder
};
/// Looks at `folder`; throws Error (a Dutch text naming it) when it is a file or can't be read.
FolderState folderState(const QString &folder);

/// Makes `folder` with the folders above it that are missing, each one private to the user (the
/// umask applied to 0700). Returns the topmost folder it made. Throws Error naming the folder
/// that could not be made and why, in words the user can act on.
QString makeFolder(const QString &folder);

/// Throws Error when the user can't create files in the existing `folder`.
void requireWritableFolder(const QString &folder);

/// The list, under the base folder, of the shipped version each shipped file of the base folder
/// was last compared with ("sha256  folder/file" lines).
inline const QString kGeleverdLijst = QStringLiteral("data/.geleverd.sha256");
/// The list, under the shared folder, of every earlier shipped version of those files: a base
/// folder filled before the list above existed is compared with these.
inline const QString kEerderGeleverd = QStringLiteral("eerder-geleverd.sha256");

/// Copies each file of `share`'s data/, rapport/ and Manual/ into the same folder of `base` where
/// `base` has no file of that name yet. When the installation ships a new version of a file, the
/// base folder's copy is replaced by it only when the user did not change it (it is still the
/// version shipped before); the manual is always replaced, since users do not edit it. A changed
/// copy is kept and named in `kept`, once: the next start knows it was compared. A copy is
/// complete or not there at all. Returns one line per file that could not be copied, naming it and
/// why; the other files are copied all the same.
QStringList fillFromShare(const QString &share, const QString &base, QStringList *kept = nullptr);

/// Copies the shipped empty database to `defaultDb` when no file is there and the settings do not
/// name another database that exists (`settingsDb`). Returns what could not be copied, as above.
QStringList fillDatabaseFromShare(const QString &share, const QString &defaultDb, const QString &settingsDb);

} // namespace klusvel
