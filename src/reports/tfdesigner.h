#pragma once

#include <QDialog>
#include <QString>

#include "reports/layout.h"
#include "reports/reportengine.h"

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
    void setBandHeight(int band, double height);
    void removeSelected();

    int bandCount() const;
    rpt::Band &bandAt(int index);
    const rpt::Band &bandAt(int index) const;
    /// The section a band belongs to, or -1.
    int sectionOf(int band) const;

    ElementRef selection() const { return m_selected; }
    void select(ElementRef ref);
    /// Data fields that can be dropped: "Source.field", sorted.
    QStringList fieldList() const;

    /// Asks to save a changed layout; false when the user cancels.
    bool maybeSave();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    friend class LayoutCommand;
    friend class DesignerCanvas;
    void change(const rpt::Layout &after, const QString &what, ElementRef select = {});
    void applyLayout(const rpt::Layout &layout, ElementRef select);
    void refreshProperties();
    void propertyEdited();
    void updateTitle();
    bool saveAs();
    void preview();

    QString m_path;
    rpt::Environment m_env;
    rpt::Layout m_layout;
    ElementRef m_selected;
    QUndoStack *m_undo = nullptr;
    DesignerCanvas *m_canvas = nullptr;
    QListWidget *m_fields = nullptr;
    QLineEdit *m_text = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_format = nullptr;
    QComboBox *m_aggregate = nullptr;
    QComboBox *m_align = nullptr;
    QDoubleSpinBox *m_x = nullptr, *m_y = nullptr, *m_w = nullptr, *m_h = nullptr, *m_size = nullptr;
    QDoubleSpinBox *m_bandHeight = nullptr;
    bool m_updating = false;
};

/// Edits a layout in the designer: modal, returns when the user closes it.
void editLayout(const QString &path, const rpt::Environment &env, QWidget *parent);

} // namespace klusvel
