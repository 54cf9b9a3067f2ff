#pragma once

#include <vector>

#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUndoStack>

#include "reports/layout.h"

namespace klusvel {

class LayoutCommand;

/// Where an element stands in a layout: the band (in print order, see bandAt) and its index.
struct ElementRef {
    int band = -1;
    int element = -1;
    bool isValid() const { return band >= 0 && element >= 0; }
    friend bool operator==(const ElementRef &, const ElementRef &) = default;
};

namespace designer {

/// The designer's grid, in points: elements are placed and sized on it.
inline constexpr double kGrid = 4;

/// A length put on the designer's grid.
double snap(double v);
/// "Groepkop: monteur" and the like.
QString bandCaption(const rpt::Band &b);

} // namespace designer

/// The layout being designed, without any window: the layout, the bands in the order they are
/// shown, the selection, the band the band commands work on, the file it belongs to, and the undo
/// stack through which every edit runs as one small command. The canvas and the dialog follow its
/// signals; tests drive it directly.
class LayoutDocument final : public QObject {
    Q_OBJECT

public:
    /// `sources` are the data sources a layout can print, in the order a new section picks from.
    explicit LayoutDocument(QString path, QStringList sources, QObject *parent = nullptr);
    ~LayoutDocument() override;

    /// Where a band shown in the designer lives: a section (-1 for the page and report bands) and
    /// its index there.
    struct BandSlot {
        int section;
        int index;
        friend bool operator==(const BandSlot &, const BandSlot &) = default;
    };

    const rpt::Layout &layout() const { return m_layout; }
    const QString &fileName() const { return m_path; }
    void setFileName(const QString &path);
    QUndoStack *undoStack() { return &m_undo; }
    /// Whether the layout differs from what was last loaded or saved.
    bool isModified() const { return !m_undo.isClean(); }

    /// Loads a file; throws Error (the document unchanged) when it cannot be used.
    void load(const QString &path);
    /// Starts afresh on an empty layout under `path`, without the former steps.
    void reset(const QString &path);
    /// Writes the layout; throws Error when the file cannot be written.
    void save(const QString &path);

    int bandCount() const { return static_cast<int>(m_order.size()); }
    const rpt::Band &bandAt(int index) const;
    const rpt::Element &elementAt(ElementRef ref) const;
    BandSlot slotOf(int band) const { return m_order.at(static_cast<std::size_t>(band)); }
    /// The section a band belongs to, or -1.
    int sectionOf(int band) const { return slotOf(band).section; }
    /// Where a band shows, or -1.
    int shownIndex(BandSlot slot) const;

    // The selection; changing it is no edit.
    ElementRef selection() const { return m_selected; }
    /// Every selected element; the last one is selection().
    const std::vector<ElementRef> &selectedElements() const { return m_selection; }
    bool isSelected(ElementRef ref) const;
    void select(ElementRef ref);
    /// Adds an element to the selection, or takes it out when it is in already (Ctrl+click).
    void toggleSelected(ElementRef ref);
    /// The band the band commands work on: the one last clicked, or -1.
    int currentBand() const { return m_band; }
    void selectBand(int band);

    /// The width of the page between its margins, in points: the width of every band.
    double contentWidth() const;
    /// Where an element inserted by the keyboard goes in a band: right of those at its top.
    QPointF freeSpot(int band) const;
    /// The section a new band of `kind` goes into (the last one), or -1 when it starts a new one.
    int sectionFor(rpt::BandKind kind) const;
    /// The data source a new section prints.
    QString newSectionSource() const;

    // Edits, each one step on the undo stack.
    void addBand(rpt::BandKind kind, const QString &field = {});
    /// Adds an element at a point of a band (snapped to the grid) and selects it.
    ElementRef addElement(int band, rpt::ElementKind kind, QPointF at, const QString &text = {});
    /// A field dropped from the field list: the first field of a section picks its source.
    ElementRef dropField(int band, QPointF at, const QString &source, const QString &field);
    void setElement(ElementRef ref, const rpt::Element &element, const QString &what);
    /// A band's height; an empty band as well as one with elements.
    void setBandHeight(int band, double height);
    /// Removes every selected element, as one edit.
    void removeSelected();
    /// Moves every selected element by the same distance, as one edit.
    void moveSelected(QPointF delta);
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
    /// False when the sort as kept is the one the section has already.
    bool setSort(int section, const QString &sort);
    /// A section's own query over the local database; empty for the rows of its data source.
    void setQuery(int section, const QString &query);
    /// Adds an expression element with `text` to a band, or, when an expression is selected, puts
    /// `text` at the end of its script.
    void insertFormula(const QString &text);

signals:
    /// The bands or their elements changed (an edit, its undo or a load): the shown order is new.
    void layoutChanged();
    /// The selection or the current band changed.
    void selectionChanged();
    /// The file name or the saved state changed.
    void fileChanged();

private:
    friend class LayoutCommand;
    rpt::Band &band(BandSlot slot);
    rpt::Layout &edit() { return m_layout; }
    /// Runs after every step, done or undone: the new order, what stays selected, the signals.
    void settle(const std::vector<ElementRef> &select);
    void push(LayoutCommand *command);
    void selectionTouched();

    QString m_path;
    QStringList m_sources;
    rpt::Layout m_layout;
    std::vector<BandSlot> m_order; // the bands as shown, kept with every change of the layout
    ElementRef m_selected;
    std::vector<ElementRef> m_selection;
    int m_band = -1;
    QUndoStack m_undo;
};

} // namespace klusvel
