/*
 * Constructs the Financieel tab as a plain QWidget under `parent`. The grid and label pointers
 * keep their null defaults from the header until they are assigned elsewhere.
 */
#include "detail/financieelpage.h"

#include <QLabel>
#include <QTableWidget>

namespace klusvel {

FinancieelPage::FinancieelPage(QWidget *parent)
    : QWidget(parent)
{
}

FinancieelPage::~FinancieelPage() = default;

void FinancieelPage::Init_StringGridWeek() {}
void FinancieelPage::Init_StringGridGebruikt() {}
void FinancieelPage::Init_StringGridBenodigd() {}
void FinancieelPage::Init_StringGridTot() {}
void FinancieelPage::Intern_2_Grid_Week() {}
void FinancieelPage::Intern_2_Grid_G() {}
void FinancieelPage::Intern_2_Grid_B() {}
void FinancieelPage::Intern_2_Grid_Tot() {}
void FinancieelPage::StringGridWeekFixedCellClick(int, int) {}

} // namespace klusvel
