#pragma once

#include <optional>
#include <vector>

#include <QAbstractTableModel>
#include <QLocale>
#include <QPointer>
#include <QString>

#include "data/dataset.h"
#include "data/fieldformat.h"

namespace klusvel {

/// One column of a list: the field it shows, its title and its width in pixels (0: the default).
struct GridColumn {
    QString field;
    QString title;
    int width = 0;

    friend bool operator==(const GridColumn &, const GridColumn &) = default;
};

/// A table model over the rows of a dataset, for the list grids. Rows are the dataset's list rows
/// (filtered and sorted as the dataset has them); columns are a column set that defaults to one
/// column per visible field, in field order. Only the rows asked for are read (the dataset pages
/// and caches them), so a list of any length resets at once.
class DatasetModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    /// Extra data roles.
    enum Role {
        /// The column's FieldType as int (-1 for a column whose field the table lacks).
        FieldTypeRole = Qt::UserRole + 1,
        /// The raw value of the field.
        ValueRole,
    };

    explicit DatasetModel(Dataset &dataset, QObject *parent = nullptr);
    ~DatasetModel() override;

    /// Null once the dataset has been destroyed.
    Dataset *dataset() const { return m_dataset.data(); }

    /// One column per visible field, in field order, titled with the field name.
    static std::vector<GridColumn> defaultColumns(const Dataset &dataset);
    /// Default width of a column showing `def`.
    static int defaultWidth(const FieldDef &def);

    const std::vector<GridColumn> &columns() const { return m_columns; }
    /// Replaces the column set; the model no longer follows the visible fields. A column whose
    /// field the table lacks shows nothing.
    void setColumns(std::vector<GridColumn> columns);
    /// Back to the default columns, following the visible fields from now on.
    void resetColumns();
    bool hasDefaultColumns() const { return m_defaultColumns; }
    /// The dataset's field index of a column, or -1.
    int fieldIndexOfColumn(int column) const;
    /// The field definition of a column, or null.
    const FieldDef *fieldDefOfColumn(int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    /// A row could not be read (a damaged database): its cells show empty. Sent once until the
    /// rows are reset, and queued, since cells are read while the view paints.
    void readFailed(const QString &text);

private:
    /// The value of a cell; an error is reported through readFailed instead of leaving a paint.
    QVariant cellValue(int row, int column) const;
    void connectDataset();
    void resolveFields();
    bool showsVisibleFields() const;
    void followVisibleFields();
    void rowChanged(int row);
    void currentMoved();

    QPointer<Dataset> m_dataset;
    std::vector<GridColumn> m_columns;
    std::vector<int> m_fieldIndex; // per column
    bool m_defaultColumns = true;
    int m_shownCurrentRow = -1;
    int m_rowCount = 0;
    bool m_inReset = false;
    mutable bool m_readFailureReported = false;
};

} // namespace klusvel
