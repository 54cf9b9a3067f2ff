#pragma once

#include <QString>

namespace klusvel {

struct RapportWaarden;

/// Writes the page as a workbook: its texts and pictures on one sheet whose columns and rows follow
/// the places of the page's elements, grid lines hidden. Replaces an older file only once the new
/// one is complete. Throws Error when the file cannot be created.
void writeRapportXlsx(const QString &fileName, const RapportWaarden &waarden);

} // namespace klusvel
