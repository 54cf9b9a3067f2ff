#pragma once

#include <functional>

#include <QWidget>

class QLabel;
class QTableWidget;

namespace klusvel {

// The tab "Financieel" of the work-order page: the current work order's week, its used and needed
// parts and its totals in four read-only grids. The grids only display the in-memory model; nothing
// is read back from them.
//
// Every grid is a QTableWidget without headers: its fixed rows and columns are ordinary cells drawn
// like headings, so cell (column c, row r) is item(r, c) and the fixed cells count like any other.
// Every cell has an item from the start.
class FinancieelPage final : public QWidget {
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

    /// Called with the day (1 = Monday .. 7 = Sunday) when a day heading of the week grid is
    /// clicked, before dayHeadingClicked is emitted; the day dialog hooks in here.
    std::function<void(int)> onDayHeadingClicked;

    /// A click on a fixed cell of the week grid; only the day headings do something.
    void StringGridWeekFixedCellClick(int col, int row);

    /// Text of cell (col, row) of one of the grids; empty when there is no such cell.
    static QString cellText(const QTableWidget *grid, int col, int row);
    /// Sets the text of cell (col, row); nothing when there is no such cell.
    static void setCellText(QTableWidget *grid, int col, int row, const QString &text);

Q_SIGNALS:
    void dayHeadingClicked(int day);

private:
    void fillPartsGrid(QTableWidget *grid, int lijst, bool withAmount);
};

} // namespace klusvel
