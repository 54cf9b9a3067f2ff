#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "data/datasetmodel.h"

namespace klusvel {

class Dataset;
class TCRDBGrid;

/// File names of the saved layouts of the work-order, client and part grids, in the data folder.
inline const QString kGridLayoutKlusvel = QStringLiteral("kl.gri");
inline const QString kGridLayoutOpdrachtgever = QStringLiteral("og.gri");
inline const QString kGridLayoutOnderdeel = QStringLiteral("od.gri");

/// The on-disk form of a grid's column set (a small JSON document with a version number).
QByteArray gridLayoutToBytes(const std::vector<GridColumn> &columns);
/// Reads a column set back; empty when the text is not a layout of this version, holds no columns
/// or holds a column with a bad width or an empty field name.
std::optional<std::vector<GridColumn>> gridLayoutFromBytes(const QByteArray &bytes);

/// Loads the grid's columns from `path`. Returns false and leaves the grid as it was when the file
/// is missing, unreadable or damaged, or names a field that the grid's table does not have. A
/// field that the file lists more than once is shown once, where it first appears.
bool loadGridLayout(TCRDBGrid &grid, const QString &path);
/// Writes the grid's columns (screen order, current widths) to `path`, replacing the file. Throws
/// Error naming the file when it can't be written; an earlier file then stays as it was.
void saveGridLayout(const TCRDBGrid &grid, const QString &path);

/// Loads "kl.gri", "og.gri" and "od.gri" from the data folder into the three list grids of the
/// main window; each file that does not load is skipped without a message.
void Init_DBGrids();
/// Writes the three layout files in the same order; the first failing write throws and the files
/// after it are not written.
void Exit_DBGrids();

} // namespace klusvel
