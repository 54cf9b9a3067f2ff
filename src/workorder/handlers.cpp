#include "workorder/handlers.h"

#include <QPointer>

#include "data/dataset.h"
#include "data/globals.h"
#include "workorder/financieelpage.h"
#include "workorder/model.h"

namespace klusvel {

namespace {

// A guarded pointer, so a page destroyed before the data module leaves nothing dangling.
QPointer<FinancieelPage> &registeredPage()
{
    static QPointer<FinancieelPage> page;
    return page;
}

// Runs one fill routine of the registered page; without a page there is nothing to show.
void onPage(void (FinancieelPage::*fill)())
{
    if (FinancieelPage *page = registeredPage().data())
        (page->*fill)();
}

} // namespace

void setFinancieelPage(FinancieelPage *page) { registeredPage() = page; }

FinancieelPage *financieelPage() { return registeredPage().data(); }

void Intern_2_Grid_Week() { onPage(&FinancieelPage::Intern_2_Grid_Week); }
void Intern_2_Grid_G() { onPage(&FinancieelPage::Intern_2_Grid_G); }
void Intern_2_Grid_B() { onPage(&FinancieelPage::Intern_2_Grid_B); }
void Intern_2_Grid_Tot() { onPage(&FinancieelPage::Intern_2_Grid_Tot); }

void BontableAfterScroll(Dataset &table)
{
    // The parts go first so that the totals computed at the end of the week load include the new
    // record's used parts.
    werkbon().Tabel_2_Intern_Odd(table);
    Intern_2_Grid_G();
    Intern_2_Grid_B();
    werkbon().Tabel_2_Intern_Week(table);
    Intern_2_Grid_Week();
    Intern_2_Grid_Tot();
}

void installDetailHandlers(TFGlobals &globals, std::function<BonnrRegels()> regels)
{
    globals.Bontable.addHandler(DatasetEvent::AfterScroll, [](Dataset &table) { BontableAfterScroll(table); });
    globals.Bontable.addHandler(DatasetEvent::BeforePost, [regels = std::move(regels)](Dataset &table) {
        check_dev_en_bonnr(table, regels ? regels() : BonnrRegels{});
    });
}

} // namespace klusvel
