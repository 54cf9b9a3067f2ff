#pragma once

#include <functional>
#include <vector>

#include <QDialog>
#include <QString>

#include "reports/layout.h"
#include "reports/layoutdocument.h"
#include "reports/reportengine.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLineEdit;
class QListWidget;
class QToolBar;
class QUndoStack;

namespace klusvel {

class DesignerCanvas;

/// The report designer: bands drawn one under the other, elements placed, moved and resized with
/// the mouse on a grid, a property editor, the data sources' fields to drop onto a band, and
/// undo and redo of every edit. Modal; the user saves from within it. The layout, its selection
/// and its steps live in a LayoutDocument; this dialog shows it and hands it the user's edits.
class TFDesigner final : public QDialog {
    Q_OBJECT

public:
    static constexpr double kGrid = designer::kGrid;

    /// Opens `path`: a new, empty layout of that name when no such file exists.
    TFDesigner(const QString &path, rpt::Environment env, QWidget *parent = nullptr);
    ~TFDesigner() override;

    /// Loads a file into the designer; false (the designer unchanged) when it cannot be used.
    bool openFile(const QString &path);
    /// Writes the layout; throws Error when the file cannot be written.
    void saveTo(const QString &path) { m_doc->save(path); }
    const QString &fileName() const { return m_doc->fileName(); }
    const rpt::Layout &layout() const { return m_doc->layout(); }
    QUndoStack *undoStack() const { return m_doc->undoStack(); }
    LayoutDocument *document() const { return m_doc; }

    // Edits, each one step on the undo stack (see LayoutDocument).
    void addBand(rpt::BandKind kind, const QString &field = {}) { m_doc->addBand(kind, field); }
    ElementRef addElement(int band, rpt::ElementKind kind, QPointF at, const QString &text = {})
    {
        return m_doc->addElement(band, kind, at, text);
    }
    ElementRef dropField(int band, QPointF at, const QString &source, const QString &field)
    {
        return m_doc->dropField(band, at, source, field);
    }
    void setElement(ElementRef ref, const rpt::Element &element, const QString &what)
    {
        m_doc->setElement(ref, element, what);
    }
    void setBandHeight(int band, double height) { m_doc->setBandHeight(band, height); }
    void removeSelected() { m_doc->removeSelected(); }
    void removeBand(int band) { m_doc->removeBand(band); }
    bool moveBand(int band, int step) { return m_doc->moveBand(band, step); }
    void setPage(QPageSize::PageSizeId size, QPageLayout::Orientation orientation, const QMarginsF &margins)
    {
        m_doc->setPage(size, orientation, margins);
    }
    void setSource(int section, const QString &source) { m_doc->setSource(section, source); }
    void setSort(int section, const QString &sort);
    void setQuery(int section, const QString &query) { m_doc->setQuery(section, query); }

    int bandCount() const { return m_doc->bandCount(); }
    const rpt::Band &bandAt(int index) const { return m_doc->bandAt(index); }
    int sectionOf(int band) const { return m_doc->sectionOf(band); }

    ElementRef selection() const { return m_doc->selection(); }
    const std::vector<ElementRef> &selectedElements() const { return m_doc->selectedElements(); }
    bool isSelected(ElementRef ref) const { return m_doc->isSelected(ref); }
    void select(ElementRef ref) { m_doc->select(ref); }
    void toggleSelected(ElementRef ref) { m_doc->toggleSelected(ref); }
    void moveSelected(QPointF delta) { m_doc->moveSelected(delta); }
    int currentBand() const { return m_doc->currentBand(); }
    void selectBand(int band) { m_doc->selectBand(band); }
    /// Data fields that can be dropped: "Source.field", sorted.
    QStringList fieldList() const;
    /// What an expression can call or read besides the fields: "Page", "PageCount", sum(), count()
    /// and the criteria labels.
    static QStringList formulaList();
    void insertFormula(const QString &text) { m_doc->insertFormula(text); }

    /// Asks to save a changed layout; false when the user cancels.
    bool maybeSave();

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void reject() override;

private:
    /// Opens inside the screen, as large as it was left in this run; maximised when it was left so
    /// or when that size does not fit.
    void placeOnScreen();
    // The window, built in steps.
    QToolBar *buildToolBar();
    void addFileActions(QToolBar *bar);
    void addUndoActions(QToolBar *bar);
    void addBandMenu(QToolBar *bar);
    /// Adds a band from the band menu; a group band asks for its field.
    void addBandAsked(rpt::BandKind kind);
    /// The fields of the rows a section prints (-1: a new section), as a group can use them.
    QStringList sectionFields(int section) const;
    void addElementTools(QToolBar *bar);
    void addBandActions(QToolBar *bar);
    QWidget *buildSidePanel();
    QWidget *buildProperties();
    void addElementRows(QFormLayout *form, QWidget *props);
    void addStyleRows(QFormLayout *form, QWidget *props);
    void addSectionRows(QFormLayout *form, QWidget *props);
    void addPageRows(QFormLayout *form, QWidget *props);
    QDoubleSpinBox *spin(QWidget *parent, const char *name, double max);
    /// Connects a control to one property of the selected element: the others keep their values.
    void onValue(QDoubleSpinBox *s, void (*apply)(rpt::Element &, double));
    void onText(QLineEdit *edit, void (*apply)(rpt::Element &, const QString &));

    // Showing the document.
    void refreshProperties();
    void showElement();
    void showBandAndSection();
    void showPage();
    void updateTitle();

    // What the controls do.
    /// Changes one property of the selected element, as one step.
    void editSelected(const std::function<void(rpt::Element &)> &edit, const QString &what);
    void chooseImage();
    void editQuery();
    void pageEdited();
    void newLayout();
    void openLayout();
    bool saveAs();
    /// Saves, showing why when the file cannot be written; false then.
    bool trySave(const QString &path);
    void preview();
    /// Puts a field ("Source.field") into the selected element's band or the current band.
    void insertField(const QString &field);
    /// "Band verwijderen": asks first when the band holds elements.
    void removeCurrentBand();
    /// The section of the band the band commands work on, or -1.
    int currentSection() const;

    rpt::Environment m_env;
    LayoutDocument *m_doc = nullptr;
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
