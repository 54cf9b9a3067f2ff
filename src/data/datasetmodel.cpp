/*
 * Presents the dataset's list rows as a table model whose columns are either the default set, one
 * per visible field, or a set given by the caller. The model mirrors the dataset's signals into
 * QAbstractItemModel notifications and keeps its own copies of the row count and the shown current
 * row, so that what the view reads always matches the last notification sent. m_fieldIndex runs
 * parallel to m_columns and is rebuilt by resolveFields whenever either the columns or the
 * dataset's fields change. Cells are read from the dataset only when the view asks for them, and a
 * read error is reported once through a queued readFailed until the next reset.
 */
#include "data/datasetmodel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QRegularExpression>

#include "data/errors.h"

namespace klusvel {

DatasetModel::DatasetModel(Dataset &dataset, QObject *parent) : QAbstractTableModel(parent), m_dataset(&dataset)
{
    m_columns = defaultColumns(dataset);
    resolveFields();
    // An inactive dataset shows no rows at all, whatever its fields.
    m_rowCount = dataset.isActive() ? dataset.recordCount() : 0;
    // Kept so that currentMoved can repaint the row that was left as well as the row reached.
    m_shownCurrentRow = dataset.currentRow();
    connectDataset();
    // Rows read anew may fail anew.
    connect(this, &QAbstractItemModel::modelReset, this, [this]() { m_readFailureReported = false; });
}

DatasetModel::~DatasetModel() = default;

std::vector<GridColumn> DatasetModel::defaultColumns(const Dataset &dataset)
{
    // Hidden fields get no column; each column's title is its field name.
    std::vector<GridColumn> columns;
    for (const FieldDef &def : dataset.fieldDefs()) {
        if (def.visible)
            columns.push_back(GridColumn{def.name, def.name, defaultWidth(def)});
    }
    return columns;
}

int DatasetModel::defaultWidth(const FieldDef &def)
{
    switch (def.type) {
    case FieldType::Boolean:
        return 50;
    case FieldType::Integer:
        return 60;
    case FieldType::Float:
        return 80;
    case FieldType::Binary:
    case FieldType::Memo:
        return 120;
    case FieldType::Text:
        break;
    }
    // Text: wide enough for the declared length, within reason.
    static const QRegularExpression size(QStringLiteral("\\((\\d+)\\)"));
    const QRegularExpressionMatch m = size.match(def.declaredType);
    const int chars = m.hasMatch() ? m.captured(1).toInt() : 20;
    return std::clamp(chars, 6, 25) * 7 + 10;
}

void DatasetModel::connectDataset()
{
    Dataset *ds = m_dataset.data();
    connect(ds, &Dataset::rowsAboutToReset, this, [this]() {
        // m_inReset keeps a second rowsAboutToReset from opening a second reset before the first
        // is closed.
        if (!m_inReset) {
            beginResetModel();
            m_inReset = true;
        }
    });
    connect(ds, &Dataset::rowsReset, this, [this]() {
        // rowsReset can arrive without a preceding rowsAboutToReset; the begin and end of the
        // reset are then sent together here.
        if (!m_inReset)
            beginResetModel();
        m_inReset = false;
        // A column set given through setColumns is kept across a reset; only its field indices are
        // resolved again.
        if (m_defaultColumns)
            m_columns = defaultColumns(*m_dataset);
        resolveFields();
        m_rowCount = m_dataset->isActive() ? m_dataset->recordCount() : 0;
        m_shownCurrentRow = m_dataset->currentRow();
        endResetModel();
    });
    connect(ds, &Dataset::rowAboutToBeInserted, this, [this](int row) { beginInsertRows(QModelIndex(), row, row); });
    connect(ds, &Dataset::rowInserted, this, [this](int) {
        // The count is taken between begin and end, so the view sees the new row only once the
        // dataset holds it.
        m_rowCount = m_dataset->recordCount();
        endInsertRows();
    });
    connect(ds, &Dataset::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
    connect(ds, &Dataset::rowRemoved, this, [this](int) {
        m_rowCount = m_dataset->recordCount();
        // A current row that now lies past the end is forgotten, so that the next move does not
        // try to repaint a row that no longer exists.
        if (m_shownCurrentRow >= m_rowCount)
            m_shownCurrentRow = -1;
        endRemoveRows();
    });
    connect(ds, &Dataset::rowUpdated, this, [this](int row) { rowChanged(row); });
    // An edited field always belongs to the current row.
    connect(ds, &Dataset::fieldChanged, this, [this](int) { rowChanged(m_dataset->currentRow()); });
    connect(ds, &Dataset::currentChanged, this, [this]() { currentMoved(); });
    connect(ds, &Dataset::stateChanged, this, [this](DatasetState) { currentMoved(); });
    // The open handlers hide fields after the rows have been read; the default columns follow them.
    ds->addHandler(DatasetEvent::AfterOpen, [self = QPointer<DatasetModel>(this)](Dataset &) {
        // The handler stays registered on the dataset and can outlive the model; the QPointer
        // turns null when the model is gone.
        if (self)
            self->followVisibleFields();
    });
    connect(ds, &QObject::destroyed, this, [this]() {
        beginResetModel();
        m_dataset = nullptr;
        m_rowCount = 0;
        // The columns stay as they are, but every column now resolves to -1, so fieldDefOfColumn
        // returns null and every cell comes back empty.
        m_fieldIndex.assign(m_columns.size(), -1);
        endResetModel();
    });
}

void DatasetModel::resolveFields()
{
    m_fieldIndex.clear();
    for (const GridColumn &c : m_columns)
        m_fieldIndex.push_back(m_dataset ? m_dataset->fieldIndex(c.field) : -1);
}

bool DatasetModel::showsVisibleFields() const
{
    // Compared in place: this runs on every move, so it builds nothing.
    std::size_t c = 0;
    for (const FieldDef &def : m_dataset->fieldDefs()) {
        if (!def.visible)
            continue;
        // Field names and titles are compared but widths are not; a leftover column beyond the
        // visible fields also makes this false, through the final count check.
        if (c >= m_columns.size() || m_columns[c].field != def.name || m_columns[c].title != def.name)
            return false;
        ++c;
    }
    return c == m_columns.size();
}

void DatasetModel::followVisibleFields()
{
    // The cheap comparison runs first; a new column set is built only when it fails, and a reset
    // is sent only when that new set really differs, width included.
    if (!m_defaultColumns || !m_dataset || m_inReset || showsVisibleFields())
        return;
    std::vector<GridColumn> columns = defaultColumns(*m_dataset);
    if (columns == m_columns)
        return;
    beginResetModel();
    m_columns = std::move(columns);
    resolveFields();
    endResetModel();
}

void DatasetModel::setColumns(std::vector<GridColumn> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    // From now on the model keeps this set and stops following the visible fields.
    m_defaultColumns = false;
    resolveFields();
    endResetModel();
}

void DatasetModel::resetColumns()
{
    beginResetModel();
    m_defaultColumns = true;
    m_columns = m_dataset ? defaultColumns(*m_dataset) : std::vector<GridColumn>{};
    resolveFields();
    endResetModel();
}

int DatasetModel::fieldIndexOfColumn(int column) const
{
    if (column < 0 || column >= static_cast<int>(m_fieldIndex.size()))
        return -1;
    return m_fieldIndex[static_cast<std::size_t>(column)];
}

const FieldDef *DatasetModel::fieldDefOfColumn(int column) const
{
    const int f = fieldIndexOfColumn(column);
    if (f < 0 || !m_dataset || f >= m_dataset->fieldCount())
        return nullptr;
    return &m_dataset->fieldDef(f);
}

void DatasetModel::rowChanged(int row)
{
    // Skipped during a reset, since the view reads every cell again once the reset ends.
    if (row < 0 || row >= m_rowCount || m_columns.empty() || m_inReset)
        return;
    // The whole row is marked changed, across every column.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void DatasetModel::currentMoved()
{
    if (m_inReset || !m_dataset)
        return;
    followVisibleFields();
    const int previous = m_shownCurrentRow;
    m_shownCurrentRow = m_dataset->currentRow();
    // The row left may have shown an edit buffer, the row reached shows one now.
    rowChanged(previous);
    if (m_shownCurrentRow != previous)
        rowChanged(m_shownCurrentRow);
    // No headerDataChanged for the row indicator: a view answers it with a full re-layout of itself
    // and its headers, on every move. The model has no row headings; the grid repaints its
    // indicator when the current record moves.
}

int DatasetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rowCount; }

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant DatasetModel::cellValue(int row, int column) const
{
    try {
        return m_dataset->rowValue(row, fieldIndexOfColumn(column));
    } catch (const Error &e) {
        if (!m_readFailureReported) {
            m_readFailureReported = true;
            // The signal is queued because cells are read while the view paints; the const_cast is
            // needed only to emit from this const method.
            auto *self = const_cast<DatasetModel *>(this);
            QMetaObject::invokeMethod(
                self, [self, text = e.text()]() { emit self->readFailed(text); }, Qt::QueuedConnection);
        }
        return {};
    }
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    // Bounds are checked against the model's own row count, not the dataset's, so that they agree
    // with what the view has been told.
    if (!index.isValid() || !m_dataset || index.row() >= m_rowCount || index.column() >= columnCount())
        return {};
    const FieldDef *def = fieldDefOfColumn(index.column());
    if (role == FieldTypeRole)
        return def ? static_cast<int>(def->type) : -1;
    if (!def)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        // Booleans show as check marks through CheckStateRole, and binary values show no text.
        if (def->type == FieldType::Boolean || def->type == FieldType::Binary)
            return {};
        return formatFieldValue(*def, cellValue(index.row(), index.column()));
    }
    case Qt::CheckStateRole:
        if (def->type != FieldType::Boolean)
            return {};
        return cellValue(index.row(), index.column()).toBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        if (def->type == FieldType::Integer || def->type == FieldType::Float)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    case ValueRole:
        return cellValue(index.row(), index.column());
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columnCount())
            return {};
        if (role == Qt::DisplayRole)
            return m_columns[static_cast<std::size_t>(section)].title;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        return {};
    }
    return {};
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // No ItemIsEditable flag: cells are read-only in the grid.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace klusvel
