#pragma once

#include <functional>

#include <QWidget>

class QLabel;
class QTableWidget;

namespace klusvel {

// The tab "Financieel" of the work-order page: the current work order's week, its used and needed
// parts and its totals in four read-only grids. The grids only display the in-memory model; nothing
// is read back from them.
class FinancieelPage final : public QWidget
{
    Q_OBJECT

public:
    explicit FinancieelPage(QWidget *parent = nullptr);
    ~FinancieelPage() override;

    QLabel *Label17 = nullptr;
    QTableWidget *StringGridWeek = nullptr;
    QLabel *LabelGebruikt = nullptr;
    QTableWidget *StringGridGebruikt = nullptr;
    QLabel *LabelBenodigd = nullptr;
    QTableWidget *StringGridBenodigd = nullptr;
    QTableWidget *StringGridTot = nullptr;

    // Column widths and fixed texts, set once at start-up.
    void Init_StringGridWeek();
    void Init_StringGridGebruikt();
    void Init_StringGridBenodigd();
    void Init_StringGridTot();

    // Fill one grid from the work-order model.
    void Intern_2_Grid_Week();
    void Intern_2_Grid_G();
    void Intern_2_Grid_B();
    void Intern_2_Grid_Tot();

    // Called with the day (1 = Monday .. 7 = Sunday) when a day heading of the week grid is clicked;
    // the day dialog hooks in here.
    std::function<void(int)> onDayHeadingClicked;

    // The fixed-cell click of the week grid; public so the main window and tests can drive it.
    void StringGridWeekFixedCellClick(int col, int row);

Q_SIGNALS:
    void dayHeadingClicked(int day);
};

} // namespace klusvel
