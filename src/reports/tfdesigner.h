#pragma once

#include <functional>
#include <vector>

#include <QDialog>
#include <QString>

#include "reports/layout.h"
#include "reports/reportengine.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QUndoStack;

namespace klusvel {

class DesignerCanvas;

/// Where an element stands in a layout: the band (in print order, see bandAt) and its index.
struct ElementRef {
    int band = -1;
    int element = -1;
    bool isValid() const { return band >= 0 && element >= 0; }
    friend bool operator==(const ElementRef &, const ElementRef &) = default;
};

/// The report designer: bands drawn one under the other, elements placed, moved and resized with
/// the mouse on a grid, a property editor, the data sources' fields to drop onto a band, and
/// undo and redo of every edit. Modal; the user saves from within it.
class TFDesigner final : public QDialog {
    Q_OBJECT

public:
    static constexpr double kGrid = 4;

    /// Opens `path`: a new, empty layout of that name when no such file exists.
    TFDesigner(const QString &path, rpt::Environment env, QWidget *parent = nullptr);
    ~TFDesigner() override;

    /// Loads a file into the designer; false (the designer unchanged) when it cannot be used.
    bool openFile(const QString &path);
    /// Writes the layout; throws Error when the file cannot be written.
    void saveTo(const QString &path);
    const QString &fileName() const { return m_path; }
    const rpt::Layout &layout() const { return m_layout; }
    QUndoStack *undoStack() const { return m_undo; }

    // Edits, each one step on the undo stack.
    void addBand(rpt::BandKind kind, const QString &field = {});
    /// Adds an element at a point of a band (snapped to the grid) and selects it.
    ElementRef addElement(int band, rpt::ElementKind kind, QPointF at, const QString &text = {});
    /// A field dropped from the field list ("Source" and "field").
    ElementRef dropField(int band, QPointF at, const QString &source, const QString &field);
    void setElement(ElementRef ref, const rpt::Element &element, const QString &what);
    /// A band's height; an empty band as well as one with elements.
    void setBandHeight(int band, double height);
    /// Removes every selected element, as one edit.
    void removeSelected();
    /// Removes a band. A group header takes its group's footer with it; a section left without
    /// bands goes as well.
    void removeBand(int band);
    /// Moves a band one place up (step -1) or down (+1) where that changes what prints: a group
    /// among the groups of its section (the footers follow the nesting of the headers), a detail
    /// band with its whole section among the sections. False when the band cannot move that way.
    bool moveBand(int band, int step);
    void setPage(QPageSize::PageSizeId size, QPageLayout::Orientation orientation, const QMarginsF &margins);
    /// The data source whose rows a section prints.
    void setSource(int section, const QString &source);
    /// The fields a section's rows are sorted by ("veld;veld"); empty for the source's own order.
    void setSort(int section, const QString &sort);
    /// A section's own query over the local database; empty for the rows of its data source.
    void setQuery(int section, const QString &query);

    int bandCount() const;
    rpt::Band &bandAt(int index);
    const rpt::Band &bandAt(int index) const;
    /// The section a band belongs to, or -1.
    int sectionOf(int band) const;

    ElementRef selection() const { return m_selected; }
    /// Every selected element; the last one is selection().
    const std::vector<ElementRef> &selectedElements() const { return m_selection; }
    bool isSelected(ElementRef ref) const;
    void select(ElementRef ref);
    /// Adds an element to the selection, or takes it out when it is in already (Ctrl+click).
    void toggleSelected(ElementRef ref);
    /// Moves every selected element by the same distance, as one edit.
    void moveSelected(QPointF delta);
    /// The band the band commands work on: the one last clicked, or -1.
    int currentBand() const { return m_band; }
    void selectBand(int band);
    /// Data fields that can be dropped: "Source.field", sorted.
    QStringList fieldList() const;
    /// What an expression can call or read besides the fields: "Page", "PageCount", sum(), count()
    /// and the criteria labels.
    static QStringList formulaList();
    /// Adds an expression element with `text` to a band, or, when an expression is selected, puts
    /// `text` at the end of its script.
    void insertFormula(const QString &text);

    /// Asks to save a changed layout; false when the user cancels.
    bool maybeSave();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    friend class LayoutCommand;
    friend class DesignerCanvas;
    void change(const rpt::Layout &after, const QString &what, ElementRef select = {});
    void change(const rpt::Layout &after, const QString &what, std::vector<ElementRef> select);
    void applyLayout(const rpt::Layout &layout, const std::vector<ElementRef> &select);
    void refreshProperties();
    /// Changes one property of the selected element, as one step.
    void editSelected(const std::function<void(rpt::Element &)> &edit, const QString &what);
    void chooseImage();
    void editQuery();
    void rebuildOrder();
    void pageEdited();
    void updateTitle();
    bool saveAs();
    /// Saves, showing why when the file cannot be written; false then.
    bool trySave(const QString &path);
    void preview();

    /// Where a band shown in the designer lives: a section (-1 for the page and report bands) and
    /// its index there.
    struct BandSlot {
        int section;
        int index;
    };

    QString m_path;
    rpt::Environment m_env;
    rpt::Layout m_layout;
    std::vector<BandSlot> m_order; // the bands as shown, kept with every change of the layout
    ElementRef m_selected;
    std::vector<ElementRef> m_selection;
    int m_band = -1;
    QUndoStack *m_undo = nullptr;
    DesignerCanvas *m_canvas = nullptr;
    QListWidget *m_fields = nullptr;
    QListWidget *m_formulas = nullptr;
    QLineEdit *m_text = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_format = nullptr;
    QComboBox *m_aggregate = nullptr;
    QComboBox *m_align = nullptr;
    QComboBox *m_font = nullptr;
    QCheckBox *m_bold = nullptr, *m_italic = nullptr;
    QLineEdit *m_file = nullptr;
    QWidget *m_fileButton = nullptr;
    QDoubleSpinBox *m_x = nullptr, *m_y = nullptr, *m_w = nullptr, *m_h = nullptr, *m_size = nullptr, *m_pen = nullptr;
    QDoubleSpinBox *m_bandHeight = nullptr;
    QComboBox *m_source = nullptr;
    QLineEdit *m_sort = nullptr;
    QWidget *m_queryButton = nullptr;
    QComboBox *m_pageSize = nullptr;
    QComboBox *m_orientation = nullptr;
    QDoubleSpinBox *m_marginLeft = nullptr, *m_marginTop = nullptr, *m_marginRight = nullptr, *m_marginBottom = nullptr;
    bool m_updating = false;
};

/// Edits a layout in the designer: modal, returns when the user closes it.
void editLayout(const QString &path, const rpt::Environment &env, QWidget *parent);

} // namespace klusvel
