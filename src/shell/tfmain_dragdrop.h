#pragma once

#include <functional>

class QMimeData;

namespace klusvel {

class TFMain;

/// Makes the three list grids and the two parts grids drag sources, and the parts grids and the
/// trash button drop targets: a part dragged from the part list becomes a part line, a part line
/// moves between the parts grids, and a record or part line dropped on the trash is deleted.
void installDragDrop(TFMain &window);

/// Called with the data of every drag the main window starts, just before it runs; tests keep it to
/// deliver the drag's events themselves.
inline std::function<void(const QMimeData &)> sleepGestart;

} // namespace klusvel
