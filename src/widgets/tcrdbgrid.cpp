#include "widgets/tcrdbgrid.h"

#include <algorithm>

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include "data/errors.h"
#include "widgets/standarderror.h"

namespace klusvel {

namespace {

// A scroll area whose viewport is opaque scrolls by moving the pixels on screen at once; walking a
// long list a row at a time did that on every move. Without the automatic background fill the
// viewport is repainted once instead, when the event loop runs, and paintEvent fills the
// background itself.
void paintsOwnBackground(QAbstractScrollArea *area) { area->viewport()->setAutoFillBackground(false); }

void fillBackground(QWidget *viewport, const QRect &rect)
{
    QPainter painter(viewport);
    painter.fillRect(rect, viewport->palette().brush(viewport->backgroundRole()));
}

const QColor kMarkedBackground(255, 223, 109);
const QColor kOddBackground(227, 238, 253);
const QColor kEvenBackground(255, 255, 255);

/// The colours of a light palette for what the cell draws over its fixed background.
QPalette lightPalette(QPalette palette)
{
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    return palette;
}

/// The grid's row indicator: a panel per row with an arrow on the current record (an I-beam
/// while it is edited, a star while it is inserted). Fixed width and row height, so a long list
/// needs no per-row measuring.
class RowIndicatorHeader final : public QHeaderView {
public:
    explicit RowIndicatorHeader(TCRDBGrid *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
    {
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(false);
        setHighlightSections(false);
        paintsOwnBackground(this);
    }

    QSize sizeHint() const override { return {13, defaultSectionSize()}; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        fillBackground(viewport(), event->rect());
        QHeaderView::paintEvent(event);
    }

    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        // The style's header drawing leaves a clip behind; the indicator is drawn without it.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        const Dataset *ds = m_grid->dataset();
        if (!ds || !ds->isActive() || logicalIndex != ds->currentRow())
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(palette().color(QPalette::WindowText));
        painter->setBrush(palette().color(QPalette::WindowText));
        const QPointF c = QRectF(rect).center();
        switch (ds->state()) {
        case DatasetState::Edit:
            painter->drawText(rect, Qt::AlignCenter, QStringLiteral("I"));
            break;
        case DatasetState::Insert:
            painter->drawText(rect, Qt::AlignCenter, QStringLiteral("*"));
            break;
        default: {
            QPainterPath arrow;
            arrow.moveTo(c.x() - 2.5, c.y() - 4);
            arrow.lineTo(c.x() + 2.5, c.y());
            arrow.lineTo(c.x() - 2.5, c.y() + 4);
            arrow.closeSubpath();
            painter->drawPath(arrow);
            break;
        }
        }
        painter->restore();
    }

private:
    TCRDBGrid *m_grid;
};

class CellDelegate final : public QStyledItemDelegate {
public:
    explicit CellDelegate(TCRDBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        GlobalDrawColumnCellCR(*m_grid, painter, option, index);
    }

private:
    TCRDBGrid *m_grid;
};

} // namespace

void GlobalDrawColumnCellCR(const TCRDBGrid &grid, QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index)
{
    const int n = index.row() + 1; // record number as the grid shows it
    const bool marked = grid.isRowMarked(index.row());
    // The rows have fixed light backgrounds whatever the palette, so their text has a fixed dark
    // colour too: the palette's text colour is light under a dark desktop theme.
    const QColor background = marked ? kMarkedBackground : (n % 2 == 1 ? kOddBackground : kEvenBackground);
    const QColor text = Qt::black;

    painter->save();
    painter->fillRect(option.rect, background);
    QStyle *style = grid.style();
    if (index.data(DatasetModel::FieldTypeRole).toInt() == static_cast<int>(FieldType::Boolean)) {
        const QRect inner = option.rect.adjusted(1, 1, -1, -1);
        const int side = std::min(inner.width(), inner.height());
        QStyleOptionButton box;
        box.rect =
            QRect(inner.left() + (inner.width() - side) / 2, inner.top() + (inner.height() - side) / 2, side, side);
        box.palette = lightPalette(option.palette);
        box.state = QStyle::State_Enabled |
                    (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, &grid);
    } else {
        QString s = index.data(Qt::DisplayRole).toString();
        s.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
        const QRect r = option.rect.adjusted(2, 0, -2, 0);
        const auto align = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
        painter->setFont(option.font);
        painter->setPen(text);
        painter->drawText(r, static_cast<int>(align), option.fontMetrics.elidedText(s, Qt::ElideRight, r.width()));
    }

    const bool current =
        grid.rowSelect() ? index.row() == grid.currentIndex().row() : (option.state & QStyle::State_HasFocus) != 0;
    if (current && grid.hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.rect = option.rect;
        focus.palette = lightPalette(option.palette);
        focus.state = QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
        focus.backgroundColor = background;
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, &grid);
    }
    painter->restore();
}

bool confirmRecordDelete(QWidget *parent)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Bevestigen"), QStringLiteral("Record verwijderen?"),
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setObjectName(QStringLiteral("ConfirmDelete"));
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

TCRDBGrid::TCRDBGrid(QWidget *parent) : QTableView(parent)
{
    setVerticalHeader(new RowIndicatorHeader(this));
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setMinimumSectionSize(fontMetrics().height() + 4);

    QHeaderView *titles = horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setSectionsClickable(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(titles, &QHeaderView::sectionClicked, this, &TCRDBGrid::sortByColumn);

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Single selection keeps a title press from selecting (and moving to) a whole column; what is
    // selected is never painted, the marks are.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setShowGrid(true);
    setSortingEnabled(false);
    setItemDelegate(new CellDelegate(this));
    paintsOwnBackground(this);
}

void TCRDBGrid::paintEvent(QPaintEvent *event)
{
    fillBackground(viewport(), event->rect());
    QTableView::paintEvent(event);
}

TCRDBGrid::~TCRDBGrid()
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    setModel(nullptr);
}

void TCRDBGrid::setDataset(Dataset *dataset)
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_marks.clear();
    m_markKeys.clear();

    std::unique_ptr<DatasetModel> old = std::move(m_model);
    m_dataset = dataset;
    if (dataset) {
        m_model = std::make_unique<DatasetModel>(*dataset);
        setModel(m_model.get());
        m_connections << connect(m_model.get(), &QAbstractItemModel::modelAboutToBeReset, this, [this]() {
            if (!m_replacingColumns)
                m_savedColumns = columns();
        });
        m_connections << connect(m_model.get(), &QAbstractItemModel::modelReset, this, [this]() {
            m_rowGoing = false;
            if (!m_replacingColumns)
                restoreColumns();
            followCurrentRecord();
            showSortIndicator();
        });
        m_connections << connect(dataset, &Dataset::currentChanged, this, [this]() {
            followCurrentRecord();
            updateIndicator();
        });
        m_connections << connect(dataset, &Dataset::stateChanged, this, [this](DatasetState state) {
            if (state == DatasetState::Inactive)
                clearMarks();
            updateIndicator();
        });
        m_connections << connect(dataset, &Dataset::rowAboutToBeRemoved, this, &TCRDBGrid::rowAboutToGo);
        m_connections << connect(m_model.get(), &QAbstractItemModel::rowsRemoved, this, [this]() {
            m_rowGoing = false;
            followCurrentRecord();
        });
        m_connections << connect(dataset, &Dataset::keysReplaced, this, &TCRDBGrid::remapMarks);
        // Said once, after the paint that met a damaged row.
        m_connections << connect(m_model.get(), &DatasetModel::readFailed, this, &showStandardError);
        applyColumnWidths();
        followCurrentRecord();
        showSortIndicator();
    } else {
        setModel(nullptr);
    }
    old.reset();
    emit marksChanged();
}

std::vector<GridColumn> TCRDBGrid::columns() const
{
    std::vector<GridColumn> result;
    if (!m_model)
        return result;
    const QHeaderView *titles = horizontalHeader();
    const auto &model = m_model->columns();
    for (int v = 0; v < titles->count(); ++v) {
        const int logical = titles->logicalIndex(v);
        if (logical < 0 || logical >= static_cast<int>(model.size()))
            continue;
        GridColumn c = model[static_cast<std::size_t>(logical)];
        c.width = titles->sectionSize(logical);
        result.push_back(c);
    }
    return result;
}

void TCRDBGrid::setColumns(std::vector<GridColumn> columns)
{
    replaceColumns([&]() { m_model->setColumns(std::move(columns)); });
}

void TCRDBGrid::resetColumns()
{
    replaceColumns([&]() { m_model->resetColumns(); });
}

void TCRDBGrid::replaceColumns(const std::function<void()> &change)
{
    if (!m_model)
        return;
    m_replacingColumns = true; // the new set replaces what the screen shows
    change();
    m_replacingColumns = false;
    applyColumnWidths();
    followCurrentRecord();
    showSortIndicator();
}

void TCRDBGrid::applyColumnWidths()
{
    if (!m_model)
        return;
    QHeaderView *titles = horizontalHeader();
    const auto &model = m_model->columns();
    for (int i = 0; i < static_cast<int>(model.size()); ++i) {
        titles->moveSection(titles->visualIndex(i), i);
        const GridColumn &c = model[static_cast<std::size_t>(i)];
        int width = c.width;
        if (width <= 0) {
            const FieldDef *def = m_model->fieldDefOfColumn(i);
            width = def ? DatasetModel::defaultWidth(*def) : 64;
        }
        titles->resizeSection(i, width);
    }
}

void TCRDBGrid::restoreColumns()
{
    // A re-read of the rows (filter, sort, refresh, reopen) resets the model; the columns the user
    // arranged stay as they were when the same fields come back.
    const auto &model = m_model->columns();
    std::vector<GridColumn> saved = std::move(m_savedColumns);
    m_savedColumns.clear();
    auto fieldsOf = [](const std::vector<GridColumn> &cols) {
        QStringList f;
        for (const GridColumn &c : cols)
            f << c.field;
        f.sort();
        return f;
    };
    if (saved.empty() || fieldsOf(saved) != fieldsOf(model)) {
        applyColumnWidths();
        return;
    }
    QHeaderView *titles = horizontalHeader();
    QList<int> used;
    for (int v = 0; v < static_cast<int>(saved.size()); ++v) {
        for (int logical = 0; logical < static_cast<int>(model.size()); ++logical) {
            if (used.contains(logical) || model[static_cast<std::size_t>(logical)].field != saved[v].field)
                continue;
            used << logical;
            titles->moveSection(titles->visualIndex(logical), v);
            titles->resizeSection(logical, saved[static_cast<std::size_t>(v)].width);
            break;
        }
    }
}

void TCRDBGrid::setRowSelect(bool on)
{
    m_rowSelect = on;
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    viewport()->update();
}

// --- following the dataset ----------------------------------------------------------------------

void TCRDBGrid::followCurrentRecord()
{
    if (!m_model || !m_dataset || !selectionModel())
        return;
    const int row = m_dataset->isActive() ? m_dataset->currentRow() : -1;
    const bool wasFollowing = m_following;
    m_following = true;
    if (row < 0 || row >= m_model->rowCount() || m_model->columnCount() == 0) {
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    } else {
        int column = currentIndex().isValid() ? currentIndex().column() : horizontalHeader()->logicalIndex(0);
        column = std::clamp(column, 0, m_model->columnCount() - 1);
        selectionModel()->setCurrentIndex(m_model->index(row, column), QItemSelectionModel::NoUpdate);
    }
    m_following = wasFollowing;
}

void TCRDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_rowSelect) {
        // The focus frame spans the row: repaint both rows whole.
        for (const QModelIndex &i : {previous, current}) {
            if (i.isValid())
                viewport()->update(QRect(0, rowViewportPosition(i.row()), viewport()->width(), rowHeight(i.row())));
        }
    }
    if (!m_following && !m_rowGoing && m_dataset && current.isValid() && current.row() != m_dataset->currentRow()) {
        try {
            moveEndingEdit(*m_dataset, [this, row = current.row()] { m_dataset->moveTo(row); });
        } catch (...) {
            // The record could not be left (a post failed): the grid goes back to where the
            // dataset stayed once the selection model is done, and the error travels on.
            QMetaObject::invokeMethod(this, &TCRDBGrid::followCurrentRecord, Qt::QueuedConnection);
            throw;
        }
    }
}

void TCRDBGrid::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // The selection model moves the current index off a row that goes right after this. Taken as a
    // click it would move the dataset, and a move posts: a cancelled new record would be stored.
    // The dataset says where it stands once the row is gone, and the grid follows it then.
    m_rowGoing = true;
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void TCRDBGrid::updateIndicator() { verticalHeader()->viewport()->update(); }

void TCRDBGrid::sortByColumn(int logicalIndex)
{
    if (!m_model || !m_dataset || !m_dataset->isActive())
        return;
    const int f = m_model->fieldIndexOfColumn(logicalIndex);
    if (f < 0)
        return;
    const QString field = m_dataset->fieldDef(f).name;
    const bool same = m_dataset->sortField().compare(field, Qt::CaseInsensitive) == 0;
    m_dataset->setSort(field, !(same && m_dataset->sortAscending()));
    showSortIndicator();
}

void TCRDBGrid::showSortIndicator()
{
    QHeaderView *titles = horizontalHeader();
    if (!m_model || !m_dataset || m_dataset->sortField().isEmpty()) {
        titles->setSortIndicatorShown(false);
        return;
    }
    const auto &model = m_model->columns();
    for (int i = 0; i < static_cast<int>(model.size()); ++i) {
        if (model[static_cast<std::size_t>(i)].field.compare(m_dataset->sortField(), Qt::CaseInsensitive) == 0) {
            titles->setSortIndicatorShown(true);
            titles->setSortIndicator(i, m_dataset->sortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
            return;
        }
    }
    titles->setSortIndicatorShown(false);
}

void moveEndingEdit(Dataset &dataset, const std::function<void()> &move)
{
    const int from = dataset.currentRow();
    try {
        move();
    } catch (const SilentAbort &) {
        // Still editing: the post itself failed. Moved already: a move handler gave up, not the post.
        if (dataset.isEditing() || dataset.currentRow() != from)
            throw;
        move();
    }
}

// --- mouse and keyboard --------------------------------------------------------------------------

void TCRDBGrid::mousePressEvent(QMouseEvent *event)
{
    // What the move throws is shown here; the press then changes nothing more.
    runGuarded([&] { pressAt(event); });
}

void TCRDBGrid::pressAt(QMouseEvent *event)
{
    const QModelIndex pressed = indexAt(event->position().toPoint());
    if (m_dataset && m_dataset->isActive() && pressed.isValid() && event->button() == Qt::LeftButton) {
        // Moving first ends a pending edit; when that fails the press changes nothing.
        if (pressed.row() != m_dataset->currentRow())
            moveEndingEdit(*m_dataset, [this, row = pressed.row()] { m_dataset->moveTo(row); });
        const Bookmark bm = m_dataset->bookmark();
        if (bm.isValid()) {
            if (event->modifiers() & Qt::ControlModifier)
                toggleMark(bm);
            else
                setSingleMark(bm);
        }
    }
    QTableView::mousePressEvent(event);
    emit mouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

void TCRDBGrid::keyPressEvent(QKeyEvent *event)
{
    runGuarded([&] { keyAt(event); });
}

void TCRDBGrid::keyAt(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier && m_dataset &&
        m_dataset->isActive() && !m_dataset->isEmpty()) {
        if (confirmRecordDelete(this))
            m_dataset->remove();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// --- marks ---------------------------------------------------------------------------------------

namespace {
QString markKey(const Bookmark &bm) { return bm.key.toString(); }
} // namespace

bool TCRDBGrid::isMarked(const Bookmark &bookmark) const { return m_markKeys.contains(markKey(bookmark)); }

bool TCRDBGrid::isRowMarked(int row) const
{
    if (m_markKeys.isEmpty() || !m_dataset || row < 0 || row >= m_dataset->recordCount())
        return false;
    return m_markKeys.contains(m_dataset->rowKey(row).toString());
}

void TCRDBGrid::markCurrentRow()
{
    if (!m_dataset || !m_dataset->isActive())
        return;
    const Bookmark bm = m_dataset->bookmark();
    if (!bm.isValid() || isMarked(bm))
        return;
    m_marks.append(bm);
    m_markKeys.insert(markKey(bm));
    viewport()->update();
    emit marksChanged();
}

void TCRDBGrid::clearMarks()
{
    if (m_marks.isEmpty())
        return;
    m_marks.clear();
    m_markKeys.clear();
    viewport()->update();
    emit marksChanged();
}

void TCRDBGrid::dropMark(const Bookmark &bookmark)
{
    if (!m_markKeys.remove(markKey(bookmark)))
        return;
    m_marks.removeIf([&](const Bookmark &b) { return b == bookmark; });
    viewport()->update();
    emit marksChanged();
}

void TCRDBGrid::toggleMark(const Bookmark &bookmark)
{
    if (isMarked(bookmark)) {
        dropMark(bookmark);
        return;
    }
    m_marks.append(bookmark);
    m_markKeys.insert(markKey(bookmark));
    viewport()->update();
    emit marksChanged();
}

void TCRDBGrid::setSingleMark(const Bookmark &bookmark)
{
    m_marks = {bookmark};
    m_markKeys = {markKey(bookmark)};
    viewport()->update();
    emit marksChanged();
}

void TCRDBGrid::remapMarks(const QHash<qint64, qint64> &newKeys)
{
    // A marked record stays marked under its new key; one that is gone loses its mark.
    QList<Bookmark> marks;
    QSet<QString> keys;
    for (const Bookmark &bm : std::as_const(m_marks)) {
        const auto it = newKeys.constFind(bm.key.toLongLong());
        if (it == newKeys.constEnd())
            continue;
        const Bookmark moved{QVariant(it.value()), -1};
        marks.append(moved);
        keys.insert(markKey(moved));
    }
    m_marks = marks;
    m_markKeys = keys;
    viewport()->update();
    emit marksChanged();
}

void TCRDBGrid::rowAboutToGo(int row)
{
    if (m_markKeys.isEmpty() || !m_dataset || row < 0 || row >= m_dataset->recordCount())
        return;
    const QVariant key = m_dataset->rowKey(row);
    if (key.isValid())
        dropMark(Bookmark{key, row});
}

} // namespace klusvel
