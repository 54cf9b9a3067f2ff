/*
 * Builds the "Financieel" page: labels and four header-less QTableWidget grids at fixed positions,
 * whose heading rows and columns are ordinary items drawn like buttons. A delegate right-aligns
 * chosen number columns. The constructor creates every item and wires the week grid's click.
 * Init_* then sets widths and heading texts once, and each Intern_2_Grid_* copies part of the
 * werkbon() model into cells through setCellText, which ignores missing cells and skips unchanged
 * texts. A click on a day heading reaches onDayHeadingClicked first and dayHeadingClicked second.
 */
#include "workorder/financieelpage.h"

#include <cmath>
#include <set>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include "data/conversies.h"
#include "data/terms.h"
#include "widgets/standarderror.h"
#include "workorder/model.h"

namespace klusvel {

namespace {

// Rows are 14 pixels of text plus the grid line under them, like the classic grid. An 11-pixel font
// is the largest that keeps descenders inside such a row.
constexpr int kRowHeight = 14;
// Added to every row height and column width so the given size is the text area: rows are 14 + 1 =
// 15 pixels.
constexpr int kGridLine = 1;
constexpr int kFontPixels = 11;
// Right-aligned numbers end this far before the cell's right edge.
constexpr int kRightMargin = 6;
// Week amounts and totals keep 8 significant digits, part prices and amounts 6.
constexpr int kTotalDigits = 8;
constexpr int kPartDigits = 6;

// One heading row plus one row per part slot: 13 + 1 = 14 rows.
constexpr int kPartRows = kOnderdeelSlots + 1;

// Draws a number cell of a grid right-aligned, its text ending a few pixels before the cell's right
// edge.
void StringGridWeekDrawCell(QPainter *painter, QStyleOptionViewItem opt)
{
    // The text is taken out so the style draws background, selection and focus without it; the
    // text is then drawn by hand at the computed position.
    const QString text = opt.text;
    opt.text.clear();
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The cell's own background, then its selection and focus, without its text.
    painter->fillRect(opt.rect, opt.backgroundBrush.style() != Qt::NoBrush ? opt.backgroundBrush : opt.palette.base());
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const bool selected = opt.state.testFlag(QStyle::State_Selected);
    const int width = opt.fontMetrics.horizontalAdvance(text);
    // Example: a cell at left 100, width 52, text 30 wide gives x = 100 + 52 - 30 - 6 = 116, so
    // the text ends at 146, six pixels before the edge at 152.
    const int x = opt.rect.left() + opt.rect.width() - width - kRightMargin;
    painter->save();
    // A text wider than the cell gets an x left of the cell; the clip cuts it at the cell's edge
    // instead of painting over the neighbour.
    painter->setClipRect(opt.rect);
    painter->setFont(opt.font);
    // The Normal colour group is used whatever the cell's state, with the highlighted text colour
    // only for a selected cell.
    painter->setPen(opt.palette.color(QPalette::Normal, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(QRect(x, opt.rect.top(), width, opt.rect.height()), Qt::AlignLeft | Qt::AlignTop, text);
    painter->restore();
}

// The grids' cell drawing: the number columns, from the first row that is not a heading, right-aligned;
// every other cell the standard way.
class GridDelegate final : public QStyledItemDelegate {
public:
    // Rows above firstRow are headings and are drawn by the base class even in a number column.
    GridDelegate(std::set<int> numberColumns, int firstRow, QObject *parent)
        : QStyledItemDelegate(parent), m_columns(std::move(numberColumns)), m_firstRow(firstRow)
    {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.row() < m_firstRow || !m_columns.contains(index.column())) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        // Fills opt with the item's text, font and colours before the custom drawing.
        initStyleOption(&opt, index);
        StringGridWeekDrawCell(painter, opt);
    }

private:
    std::set<int> m_columns;
    int m_firstRow;
};

QTableWidget *makeGrid(QWidget *parent, const QString &name, int columns, int rows, int fixedColumns, int fixedRows,
                       const QRect &geometry)
{
    // QTableWidget takes rows before columns, unlike the (col, row) order of this page's helpers.
    auto *grid = new QTableWidget(rows, columns, parent);
    grid->setObjectName(name);
    grid->setGeometry(geometry);
    QFont font = grid->font();
    font.setPixelSize(kFontPixels);
    grid->setFont(font);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    // Without a minimum of 1 the header would refuse the narrow widths that setColumnWidths sets.
    grid->horizontalHeader()->setMinimumSectionSize(1);
    grid->verticalHeader()->setMinimumSectionSize(1);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The default covers rows added later; the loop sets the rows that already exist.
    grid->verticalHeader()->setDefaultSectionSize(kRowHeight + kGridLine);
    for (int r = 0; r < rows; ++r)
        grid->setRowHeight(r, kRowHeight + kGridLine);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setShowGrid(true);
    grid->setGridStyle(Qt::SolidLine);
    grid->setWordWrap(false);
    // A text wider than its column is cut off at the cell's edge, not shortened with an ellipsis.
    grid->setTextElideMode(Qt::ElideNone);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setTabKeyNavigation(false);

    // The heading colours come from the grid's palette as it is at creation; a later palette
    // change does not reach these items.
    const QBrush fixedBrush = grid->palette().brush(QPalette::Button);
    const QBrush fixedText = grid->palette().brush(QPalette::ButtonText);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            auto *item = new QTableWidgetItem;
            // A cell is a heading when its row or its column is fixed. With 1 fixed row and 1
            // fixed column, row 0 and column 0 are headings.
            if (r < fixedRows || c < fixedColumns) {
                // Headings: drawn like buttons, never selected.
                item->setFlags(Qt::ItemIsEnabled);
                item->setBackground(fixedBrush);
                item->setForeground(fixedText);
            } else {
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            }
            grid->setItem(r, c, item);
        }
    }
    // The cursor starts on the first cell that is not a heading.
    grid->selectionModel()->setCurrentIndex(grid->model()->index(fixedRows, fixedColumns),
                                            QItemSelectionModel::NoUpdate);
    return grid;
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &caption, const QPoint &position)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->move(position);
    label->adjustSize();
    return label;
}

void setColumnWidths(QTableWidget *grid, std::initializer_list<int> widths)
{
    int c = 0;
    // Widths are applied from column 0 on; columns beyond the list keep their width.
    for (const int width : widths)
        grid->setColumnWidth(c++, width + kGridLine);
}

// Texts run along the row from firstColumn; setColumnTexts below runs them down a column from
// firstRow.
void setRowTexts(QTableWidget *grid, int row, int firstColumn, std::initializer_list<const char16_t *> texts)
{
    int c = firstColumn;
    for (const char16_t *text : texts)
        FinancieelPage::setCellText(grid, c++, row, QString::fromUtf16(text));
}

void setColumnTexts(QTableWidget *grid, int column, int firstRow, std::initializer_list<const char16_t *> texts)
{
    int r = firstRow;
    for (const char16_t *text : texts)
        FinancieelPage::setCellText(grid, column, r++, QString::fromUtf16(text));
}

// Zero and negative hours show as an empty cell, so shownHours only ever gets a positive value
// here.
QString hoursOrEmpty(double uren) { return uren > 0 ? shownHours(uren) : QString(); }

} // namespace

FinancieelPage::FinancieelPage(QWidget *parent) : QWidget(parent)
{
    Label17 = makeLabel(this, QStringLiteral("Label17"), QStringLiteral("Specificatie"), QPoint(8, 8));
    // 10 columns by 6 rows: column 0 and row 0 are headings, columns 1..7 are the days, 8 the
    // totals and 9 the amounts.
    StringGridWeek = makeGrid(this, QStringLiteral("StringGridWeek"), 10, 6, 1, 1, QRect(8, 24, 443, 93));
    LabelGebruikt = makeLabel(this, QStringLiteral("LabelGebruikt"), defaultTerm(u"LabelGebruikt"), QPoint(8, 120));
    StringGridGebruikt =
        makeGrid(this, QStringLiteral("StringGridGebruikt"), 5, kPartRows, 0, 1, QRect(8, 136, 443, 93));
    LabelBenodigd = makeLabel(this, QStringLiteral("LabelBenodigd"), defaultTerm(u"LabelBenodigd"), QPoint(8, 232));
    StringGridBenodigd =
        makeGrid(this, QStringLiteral("StringGridBenodigd"), 5, kPartRows, 0, 1, QRect(8, 248, 443, 93));
    // Two columns by three rows with column 0 as headings; no fixed row.
    StringGridTot = makeGrid(this, QStringLiteral("StringGridTot"), 2, 3, 1, 0, QRect(342, 360, 107, 48));

    // The controls have fixed places; a layout around the page must leave room for all of them.
    setMinimumSize(StringGridTot->geometry().right() + 9, StringGridTot->geometry().bottom() + 9);

    // Their double-click opens the terms dialog.
    LabelGebruikt->setCursor(Qt::PointingHandCursor);
    LabelBenodigd->setCursor(Qt::PointingHandCursor);

    StringGridWeek->setSelectionMode(QAbstractItemView::ContiguousSelection);
    StringGridWeek->setSelectionBehavior(QAbstractItemView::SelectItems);
    for (QTableWidget *grid : {StringGridGebruikt, StringGridBenodigd}) {
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    StringGridTot->setSelectionMode(QAbstractItemView::SingleSelection);

    // Each delegate is parented to its grid. The totals grid uses firstRow 0 because it has no
    // heading row, so all of column 1 is right-aligned.
    StringGridWeek->setItemDelegate(new GridDelegate({9}, 1, StringGridWeek));
    StringGridGebruikt->setItemDelegate(new GridDelegate({3, 4}, 1, StringGridGebruikt));
    StringGridBenodigd->setItemDelegate(new GridDelegate({3}, 1, StringGridBenodigd));
    StringGridTot->setItemDelegate(new GridDelegate({1}, 0, StringGridTot));

    // cellClicked gives (row, column); the handler takes (col, row), so the arguments are swapped
    // here.
    connect(StringGridWeek, &QTableWidget::cellClicked, this, guard([this](int row, int col) {
                if (row == 0) // only the fixed row reports its clicks
                    StringGridWeekFixedCellClick(col, row);
            }));
}

FinancieelPage::~FinancieelPage() = default;

QString FinancieelPage::cellText(const QTableWidget *grid, int col, int row)
{
    // item() takes (row, column), the reverse of this function's parameters.
    const QTableWidgetItem *item = grid->item(row, col);
    return item ? item->text() : QString();
}

void FinancieelPage::setCellText(QTableWidget *grid, int col, int row, const QString &text)
{
    // Comparing the texts first is cheaper than the item's own check; most cells keep their text
    // from one work order to the next.
    QTableWidgetItem *item = grid->item(row, col);
    // A missing item makes this do nothing; setting an equal text would redo the item's own change
    // handling.
    if (item && item->text() != text)
        item->setText(text);
}

void FinancieelPage::Init_StringGridWeek()
{
    // The headings go down column 0 from row 1 and across row 0 from column 1.
    setColumnWidths(StringGridWeek, {60, 38, 38, 38, 38, 38, 38, 38, 52, 52});
    setColumnTexts(StringGridWeek, 0, 1, {u"Datum", u"Werktijd", u"Overwerk", u"Reistijd", u"Km"});
    setRowTexts(StringGridWeek, 0, 1, {u"Ma", u"Di", u"Wo", u"Do", u"Vr", u"Za", u"Zo", u"Totaal", u"Bedrag"});
}

void FinancieelPage::Init_StringGridGebruikt()
{
    setColumnWidths(StringGridGebruikt, {60, 38, 233, 52, 52});
    setRowTexts(StringGridGebruikt, 0, 0, {u"Bestelnr", u"Aantal", u"Omschrijving", u"Prijs", u"Bedrag"});
}

void FinancieelPage::Init_StringGridBenodigd()
{
    setColumnWidths(StringGridBenodigd, {60, 38, 233, 52, 52});
    // Only four headings: column 4's heading stays empty, and fillPartsGrid writes no amounts into
    // this grid.
    setRowTexts(StringGridBenodigd, 0, 0, {u"Bestelnr", u"Aantal", u"Omschrijving", u"Prijs"});
}

void FinancieelPage::Init_StringGridTot()
{
    setColumnWidths(StringGridTot, {52, 52});
    setColumnTexts(StringGridTot, 0, 0, {u"Tot Excl", u"BTW %", u"Tot Incl"});
}

void FinancieelPage::Intern_2_Grid_Week()
{
    QTableWidget *grid = StringGridWeek;
    for (int d = 1; d <= kWeekDagen; ++d) {
        // left(5) keeps "DD-MM" of a stored "DD-MM-YYYY" so the date fits the 38-pixel day column.
        setCellText(grid, d, 1, werkbon().dagen[d].left(5));
        setCellText(grid, d, 2, hoursOrEmpty(werkbon().uren[d][1]));
        setCellText(grid, d, 3, hoursOrEmpty(werkbon().uren[d][2]));
        setCellText(grid, d, 4, hoursOrEmpty(werkbon().uren[d][3]));
        // Zero or negative kilometres show as an empty cell, like the hours.
        setCellText(grid, d, 5, werkbon().kms[d] > 0 ? QString::number(werkbon().kms[d]) : QString());
    }
    // The three hour totals go in rows 2..4 of column 8. The kilometre total in row 5 is a whole
    // number, rounded with the current rounding mode.
    for (int k = 1; k <= 3; ++k)
        setCellText(grid, 8, k + 1, shownHours(werkbon().SpecTotalen[k]));
    setCellText(grid, 8, 5, QString::number(static_cast<qint64>(std::nearbyint(werkbon().SpecTotalen[4]))));
    for (int k = 1; k <= 4; ++k)
        setCellText(grid, 9, k + 1, formatFixed(werkbon().SpecBedragen[k], kTotalDigits));
}

void FinancieelPage::fillPartsGrid(QTableWidget *grid, int lijst, bool withAmount)
{
    // The clamp keeps the MijnGB index within its 13 entries whatever GBCnt holds; entry j goes to
    // row j + 1.
    const int count = std::clamp(werkbon().GBCnt[lijst], 0, kOnderdeelSlots);
    for (int j = 0; j < count; ++j) {
        const TOnderdeel &onderdeel = werkbon().MijnGB[lijst][j];
        const int row = j + 1;
        setCellText(grid, 0, row, onderdeel.bestelnr);
        setCellText(grid, 1, row, QString::number(onderdeel.aantal));
        setCellText(grid, 2, row, onderdeel.omschr);
        setCellText(grid, 3, row, formatFixed(onderdeel.prijs, kPartDigits));
        if (withAmount)
            setCellText(grid, 4, row, formatFixed(onderdeel.bedrag, kPartDigits));
    }
    // Rows after the last part are emptied in all five columns, so a previous work order's longer
    // list does not stay visible.
    for (int row = count + 1; row <= kOnderdeelSlots; ++row)
        for (int c = 0; c < 5; ++c)
            setCellText(grid, c, row, QString());
}

void FinancieelPage::Intern_2_Grid_G() { fillPartsGrid(StringGridGebruikt, kLijstGebruikt, true); }

void FinancieelPage::Intern_2_Grid_B() { fillPartsGrid(StringGridBenodigd, kLijstBenodigd, false); }

void FinancieelPage::Intern_2_Grid_Tot()
{
    setCellText(StringGridTot, 1, 0, formatFixed(werkbon().BedragEx, kTotalDigits));
    setCellText(StringGridTot, 1, 1, formatFixed(werkbon().BedragBTW, kTotalDigits));
    setCellText(StringGridTot, 1, 2, formatFixed(werkbon().BedragInc, kTotalDigits));
}

void FinancieelPage::StringGridWeekFixedCellClick(int col, int row)
{
    // Only row 0, columns 1..7 are day headings; the Totaal and Bedrag headings (8, 9) and the
    // corner cell do nothing.
    if (row != 0 || col < 1 || col > kWeekDagen)
        return;
    // The callback runs before the signal, so anything it does happens before connected slots see
    // the click.
    if (onDayHeadingClicked)
        onDayHeadingClicked(col);
    Q_EMIT dayHeadingClicked(col);
}

} // namespace klusvel
