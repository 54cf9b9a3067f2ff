#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QTableView>

#include "data/dataset.h"
#include "data/datasetmodel.h"

class QPainter;
class QStyleOptionViewItem;

namespace klusvel {

/// The list grid of the main window: a read-only view of a dataset's rows with a title row that
/// sorts, a row indicator on the current record, user-sized and user-moved columns and a list of
/// marked rows (the marks the upload and delete commands act on).
///
/// The grid follows the dataset's current record, and a click on a row moves the dataset there.
/// A plain left click marks the clicked row alone; Ctrl+click adds or removes one row. Closing the
/// dataset clears the marks, and the marks of deleted rows are dropped.
class TCRDBGrid final : public QTableView {
    Q_OBJECT

public:
    explicit TCRDBGrid(QWidget *parent = nullptr);
    ~TCRDBGrid() override;

    /// Binds the grid to a dataset (or to none); the grid shows its default columns then.
    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_dataset.data(); }
    DatasetModel *datasetModel() const { return m_model.get(); }

    /// The columns as the user sees them: in screen order, with their current widths.
    std::vector<GridColumn> columns() const;
    /// Shows these columns in this order (a column's width 0 takes the default width).
    void setColumns(std::vector<GridColumn> columns);
    /// One column per visible field of the dataset again.
    void resetColumns();

    /// Whole-row selection: the current row is framed as a whole instead of the current cell.
    void setRowSelect(bool on);
    bool rowSelect() const { return m_rowSelect; }

    // --- marks -----------------------------------------------------------------------------
    /// The marked records, in the order they were marked.
    const QList<Bookmark> &marks() const { return m_marks; }
    bool isMarked(const Bookmark &bookmark) const;
    bool isRowMarked(int row) const;
    /// Adds the dataset's current record to the marks (nothing when it is marked already).
    void markCurrentRow();
    void clearMarks();
    void dropMark(const Bookmark &bookmark);

signals:
    /// After the grid's own handling of a mouse press in the data area (moving the dataset to
    /// the pressed row and updating the marks). `position` is in viewport coordinates.
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position);
    void marksChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    // The two handlers' work, which may throw; the handlers show what it throws.
    void pressAt(QMouseEvent *event);
    void keyAt(QKeyEvent *event);
    void followCurrentRecord();
    void replaceColumns(const std::function<void()> &change);
    void applyColumnWidths();
    void restoreColumns();
    void sortByColumn(int logicalIndex);
    void showSortIndicator();
    void toggleMark(const Bookmark &bookmark);
    void setSingleMark(const Bookmark &bookmark);
    void rowAboutToGo(int row);
    void remapMarks(const QHash<qint64, qint64> &newKeys);
    void updateIndicator();

    QPointer<Dataset> m_dataset;
    std::unique_ptr<DatasetModel> m_model;
    QList<QMetaObject::Connection> m_connections;
    QList<Bookmark> m_marks;
    QSet<QString> m_markKeys;
    bool m_rowSelect = false;
    bool m_following = false;
    // The dataset is taking a row out of the list: the view moves its current index off that row,
    // which is no move of the user's.
    bool m_rowGoing = false;
    bool m_replacingColumns = false;
    std::vector<GridColumn> m_savedColumns;
};

/// Paints one data cell of a list grid: rows alternate light blue (odd record numbers, counted
/// from 1 as the grid shows them) and white; a marked row is light orange with black text; a
/// Boolean field is drawn as a check box on the row's colour.
void GlobalDrawColumnCellCR(const TCRDBGrid &grid, QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index);

/// Runs a move of the user's (a click or key in a list, a navigator button). The move first stores
/// a pending edit; when only what hangs on that post gives up silently (the upload to a server that
/// can't be reached), the record is stored and the move still happens, so the user does not type
/// on into the record they left. A post that fails keeps the list on the record being edited.
void moveEndingEdit(Dataset &dataset, const std::function<void()> &move);

/// Asks the standard confirmation for deleting the current record; true on OK.
bool confirmRecordDelete(QWidget *parent);

} // namespace klusvel
