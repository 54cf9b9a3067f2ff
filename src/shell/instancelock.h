#pragma once

#include <QString>

namespace klusvel {

/// Takes the base folder for this program: one program per base folder, since two would each
/// write their own settings, layouts and backups over the other's. The lock is a file lock on
/// "klusvel.lock" in the base folder, which the system lets go when the program ends in any way
/// (a crash or kill -9 included), so a killed program never keeps a later start out. Throws Error
/// naming the folder when another program holds it, and when the lock file can't be opened (a
/// folder in its place): without the lock a second program could run there unseen. Only a file
/// system that keeps no locks lets the start go on without one. Taking the folder that this process already holds does
/// nothing; taking another lets the first go.
void lockBasisFolder(const QString &basispad);
/// Lets the base folder go (the end of the program does it too).
void releaseBasisFolder();
/// The name of the lock file in a base folder.
inline const QString kLockFileName = QStringLiteral("klusvel.lock");

/// Removes the temporary files that this program's writers leave behind when it is killed while
/// they write (settings, terms and grid layouts in the data folder, layouts and the logo in the
/// report folder, exported workbooks and PDF files in the export folder). Only names that the
/// writers make are touched, and only once this program holds the base folder, so no other
/// program's file in the making is taken away.
void removeStaleTemporaryFiles();

} // namespace klusvel
