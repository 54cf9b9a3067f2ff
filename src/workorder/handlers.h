#pragma once

#include <functional>

#include "workorder/bonnummer.h"

namespace klusvel {

class Dataset;
class FinancieelPage;
class TFGlobals;

/// The work-order page whose grids show the model; the main window registers it. Without one
/// (tools, tests of the model alone) the grid fillers below do nothing.
void setFinancieelPage(FinancieelPage *page);
FinancieelPage *financieelPage();

// Fill one grid of the registered work-order page from the model.
void Intern_2_Grid_Week();
void Intern_2_Grid_G();
void Intern_2_Grid_B();
void Intern_2_Grid_Tot();

/// After-move handler of the work-order table: rebuilds the model from the new current record
/// and refills the four grids.
void BontableAfterScroll(Dataset &table);

/// Hangs the work-order detail's handlers on the data module's tables; called at start-up before
/// the tables open. `regels` gives the numbering settings at the moment a work order is posted
/// (without it: the standard method, no padding).
void installDetailHandlers(TFGlobals &globals, std::function<BonnrRegels()> regels = {});

} // namespace klusvel
