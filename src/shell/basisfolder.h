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

/// Copies each file of `share`'s data/, rapport/ and Manual/ into the same folder of `base` where
/// `base` has no file of that name yet. Nothing of the user's is replaced or changed, and a copy
/// is complete or not there at all. Returns one line per file that could not be copied, naming it
/// and why; the other files are copied all the same.
QStringList fillFromShare(const QString &share, const QString &base);

/// Copies the shipped empty database to `defaultDb` when no file is there and the settings do not
/// name another database that exists (`settingsDb`). Returns what could not be copied, as above.
QStringList fillDatabaseFromShare(const QString &share, const QString &defaultDb, const QString &settingsDb);

} // namespace klusvel
