#pragma once

#include <QString>
#include <QStringList>

namespace klusvel {

struct RapportWaarden;

/// Writes the page as a workbook: its texts and pictures on one sheet whose columns and rows follow
/// the places of the page's elements, grid lines hidden. Replaces an older file only once the new
/// one is complete. Throws Error when the file cannot be created. A text longer than a cell holds
/// is written cut; `cut` (when given) then gets one line per cut text naming its cell (see
/// cutTextsMessage).
void writeRapportXlsx(const QString &fileName, const RapportWaarden &waarden, QStringList *cut = nullptr);

} // namespace klusvel
