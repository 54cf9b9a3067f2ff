/*
 * Holds the layout being designed together with its undo stack, the designer's shown order of
 * bands and the current selection. Every change goes through push, which hands a command to the
 * QUndoStack; Qt runs its redo at once, and each redo or undo ends in settle, which rebuilds the
 * shown order, keeps the still valid part of the selection and emits layoutChanged. Callers
 * address bands by shown index, and these are turned into slots for the commands. Helpers in the
 * unnamed namespace keep a section's bands in header, detail, footer order and its sort in step
 * with its groups.
 */
#include "reports/layoutdocument.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QHash>

#include "reports/layoutcommands.h"

namespace klusvel {

using rpt::Band;
using rpt::BandKind;
using rpt::Element;
using rpt::ElementKind;

namespace designer {

// Rounds to the nearest multiple of kGrid, halves away from zero; were the grid 5, 12.4 gives 10
// and 12.5 gives 15.
double snap(double v) { return std::round(v / kGrid) * kGrid; }

QString bandCaption(const Band &b)
{
    static const QHash<BandKind, QString> names{
        {BandKind::Title, QStringLiteral("Titel")},           {BandKind::PageHeader, QStringLiteral("Paginakop")},
        {BandKind::GroupHeader, QStringLiteral("Groepkop")},  {BandKind::Detail, QStringLiteral("Detail")},
        {BandKind::GroupFooter, QStringLiteral("Groepvoet")}, {BandKind::Summary, QStringLiteral("Samenvatting")},
        {BandKind::PageFooter, QStringLiteral("Paginavoet")},
    };
    // A group band adds its field, as in "Groepkop: monteur"; a band without a field gives only
    // the name.
    return b.field.isEmpty() ? names.value(b.kind) : names.value(b.kind) + QStringLiteral(": ") + b.field;
}

} // namespace designer

namespace {

using designer::kGrid;
using designer::snap;

/// The height of a new element, where its band has room for it.
constexpr double kNewHeight = 14;

/// Whether a section's sort is the fields of its groups, in their order (the sort the designer
/// gives a section when its groups are added).
bool sortFollowsGroups(const rpt::Section &sec)
{
    // With group headers on opdrachtgever and monteur, the sort "Opdrachtgever;monteur" follows
    // them, since case is ignored, while "monteur" alone or the reverse order does not.
    QStringList groups;
    for (const Band &b : sec.bands)
        if (b.kind == BandKind::GroupHeader)
            groups << b.field;
    return sec.sort.compare(groups.join(u';'), Qt::CaseInsensitive) == 0;
}

bool isClosing(BandKind k) { return k == BandKind::Summary || k == BandKind::PageFooter; }

/// The bands as the designer shows them: the opening page and report bands, the sections' bands,
/// then the summary and page footer.
std::vector<LayoutDocument::BandSlot> bandOrder(const rpt::Layout &l)
{
    // Slot section -1 stands for the layout's own band list. The closing kinds are pulled out of
    // their list order so that they always show last.
    std::vector<LayoutDocument::BandSlot> out;
    for (int i = 0; i < static_cast<int>(l.bands.size()); ++i)
        if (!isClosing(l.bands[static_cast<std::size_t>(i)].kind))
            out.push_back({-1, i});
    for (int s = 0; s < static_cast<int>(l.sections.size()); ++s)
        for (int i = 0; i < static_cast<int>(l.sections[static_cast<std::size_t>(s)].bands.size()); ++i)
            out.push_back({s, i});
    for (int i = 0; i < static_cast<int>(l.bands.size()); ++i)
        if (isClosing(l.bands[static_cast<std::size_t>(i)].kind))
            out.push_back({-1, i});
    return out;
}

/// Puts a section's group footers in the order they print: the innermost group's first.
void orderFooters(rpt::Section &sec)
{
    // A footer's level is the place of its field among the headers, lower-cased so that case does
    // not matter; a footer without a header gets -1 and sorts last.
    std::vector<QString> headers;
    for (const Band &b : sec.bands)
        if (b.kind == BandKind::GroupHeader)
            headers.push_back(b.field.toLower());
    auto level = [&](const Band &b) {
        const auto it = std::find(headers.begin(), headers.end(), b.field.toLower());
        return it == headers.end() ? -1 : static_cast<int>(it - headers.begin());
    };
    // Only the bands from the first footer on are sorted, from the deepest level down; stable_sort
    // keeps footers of equal level in their order. Headers A then B give footers B, A.
    const auto first =
        std::find_if(sec.bands.begin(), sec.bands.end(), [](const Band &b) { return b.kind == BandKind::GroupFooter; });
    std::stable_sort(first, sec.bands.end(), [&](const Band &a, const Band &b) { return level(a) > level(b); });
}

/// A group only holds together over rows in its order: a section that has no order of its own
/// yet is sorted by its groups, and one sorted by its groups takes a new group's field as well.
void sortByNewGroup(rpt::Section &sec, const QString &field)
{
    // This counts only the headers already there, because the new header is inserted after this
    // function runs.
    const bool grouped =
        std::any_of(sec.bands.begin(), sec.bands.end(), [](const Band &x) { return x.kind == BandKind::GroupHeader; });
    // A section with neither sort nor groups takes the field as its whole sort. A grouped section
    // whose sort follows its groups gets the field appended unless it is listed already, so
    // "opdrachtgever" becomes "opdrachtgever;monteur". A sort typed by hand is left alone.
    if (sec.sort.isEmpty() && !grouped)
        sec.sort = field;
    else if (grouped && !sec.sort.split(u';').contains(field, Qt::CaseInsensitive) && sortFollowsGroups(sec))
        sec.sort += u';' + field;
}

/// Puts a band into a section: group headers before the detail, footers after it.
void insertSectionBand(rpt::Section &sec, const Band &b)
{
    auto &bands = sec.bands;
    // Only a header with a field changes the sort; footers and the detail never do.
    if (b.kind == BandKind::GroupHeader && !b.field.isEmpty())
        sortByNewGroup(sec, b.field);
    // A new header goes after the existing headers and so becomes the innermost group. A detail or
    // footer goes before the first footer, or at the end when there is none, so a new footer comes
    // first among the footers, where the innermost one prints.
    const auto at =
        b.kind == BandKind::GroupHeader
            ? std::find_if(bands.begin(), bands.end(), [](const Band &x) { return x.kind != BandKind::GroupHeader; })
            : std::find_if(bands.begin(), bands.end(), [](const Band &x) { return x.kind == BandKind::GroupFooter; });
    bands.insert(at, b);
}

bool hasDetail(const rpt::Section &sec)
{
    return std::any_of(sec.bands.begin(), sec.bands.end(), [](const Band &x) { return x.kind == BandKind::Detail; });
}

bool hasFields(const rpt::Section &sec)
{
    return std::any_of(sec.bands.begin(), sec.bands.end(), [](const Band &b) {
        return std::any_of(b.elements.begin(), b.elements.end(),
                           [](const Element &e) { return e.kind == ElementKind::Field; });
    });
}

/// Where a band stands in its section after a move (the last of equal bands).
int lastIndexOf(const rpt::Section &sec, const Band &band)
{
    // Equal means the whole band compares equal, elements included; the last match wins, and 0 is
    // returned when nothing matches.
    int index = 0;
    for (int i = 0; i < static_cast<int>(sec.bands.size()); ++i)
        if (sec.bands[static_cast<std::size_t>(i)] == band)
            index = i;
    return index;
}

} // namespace

LayoutDocument::LayoutDocument(QString path, QStringList sources, QObject *parent)
    : QObject(parent), m_path(std::move(path)), m_sources(std::move(sources))
{
    // Saving, or undoing back to the saved state, flips the stack's clean flag, and the windows
    // hear about it as fileChanged.
    connect(&m_undo, &QUndoStack::cleanChanged, this, &LayoutDocument::fileChanged);
}

LayoutDocument::~LayoutDocument()
{
    // Clearing a stack with unsaved steps says it is clean again; that must not reach the windows
    // that follow a document being taken down.
    m_undo.blockSignals(true);
    m_undo.clear();
}

void LayoutDocument::setFileName(const QString &path)
{
    m_path = path;
    emit fileChanged();
}

void LayoutDocument::load(const QString &path)
{
    // The file is read first: when loadLayout throws, the open layout and its undo history stay as
    // they were.
    rpt::Layout l = rpt::loadLayout(path);
    m_undo.clear();
    m_path = path;
    m_layout = std::move(l);
    settle({});
    emit fileChanged();
}

void LayoutDocument::reset(const QString &path)
{
    m_undo.clear();
    m_layout = rpt::Layout();
    settle({});
    setFileName(path);
}

void LayoutDocument::save(const QString &path)
{
    // A field or formula left without its text would only stop the report: it is left out, as a
    // step that can be undone.
    std::vector<ElementRef> empty;
    // b is a shown band index, the form RemoveElements expects; it sorts the refs itself.
    for (int b = 0; b < bandCount(); ++b) {
        const auto &els = bandAt(b).elements;
        for (int e = 0; e < static_cast<int>(els.size()); ++e) {
            const Element &el = els[static_cast<std::size_t>(e)];
            if ((el.kind == ElementKind::Expression || el.kind == ElementKind::Field) && el.text.trimmed().isEmpty())
                empty.push_back({b, e});
        }
    }
    // The removal is pushed before writing, so the file lacks those elements and the clean point
    // set below includes the removal. When saveLayout throws, the removal stays on the stack and
    // the path and the clean state are unchanged.
    if (!empty.empty())
        push(new RemoveElements(this, empty));
    rpt::saveLayout(m_layout, path);
    m_path = path;
    m_undo.setClean();
    emit fileChanged();
}

const Band &LayoutDocument::bandAt(int index) const
{
    const BandSlot p = slotOf(index);
    // Unlike band(), this indexes without bounds checks, so the index must be a current shown one.
    return p.section < 0
               ? m_layout.bands[static_cast<std::size_t>(p.index)]
               : m_layout.sections[static_cast<std::size_t>(p.section)].bands[static_cast<std::size_t>(p.index)];
}

Band &LayoutDocument::band(BandSlot slot)
{
    return slot.section < 0 ? m_layout.bands.at(static_cast<std::size_t>(slot.index))
                            : m_layout.sections.at(static_cast<std::size_t>(slot.section))
                                  .bands.at(static_cast<std::size_t>(slot.index));
}

const Element &LayoutDocument::elementAt(ElementRef ref) const
{
    return bandAt(ref.band).elements.at(static_cast<std::size_t>(ref.element));
}

int LayoutDocument::shownIndex(BandSlot slot) const
{
    // -1 when the slot is not shown, which after settle means it is not in the layout.
    const auto it = std::find(m_order.begin(), m_order.end(), slot);
    return it == m_order.end() ? -1 : static_cast<int>(it - m_order.begin());
}

void LayoutDocument::settle(const std::vector<ElementRef> &select)
{
    // The order is rebuilt first because the range checks below, and every later bandAt, go by it.
    m_order = bandOrder(m_layout);
    m_selection.clear();
    // Refs past the last band or past their band's last element are dropped; the last one kept
    // becomes the current element, and its band becomes the current band.
    for (const ElementRef &ref : select)
        if (ref.isValid() && ref.band < bandCount() && ref.element < static_cast<int>(bandAt(ref.band).elements.size()))
            m_selection.push_back(ref);
    m_selected = m_selection.empty() ? ElementRef() : m_selection.back();
    if (m_selected.isValid())
        m_band = m_selected.band;
    // Pulls the current band back into range after bands were removed; with no bands left it
    // becomes -1.
    m_band = std::min(m_band, bandCount() - 1);
    emit layoutChanged();
}

// QUndoStack::push runs the command's redo at once, so the change and its settle are done when
// this returns.
void LayoutDocument::push(LayoutCommand *command) { m_undo.push(command); }

void LayoutDocument::selectionTouched()
{
    // The element added to the selection last is the current one; an empty selection leaves the
    // current band as it was.
    m_selected = m_selection.empty() ? ElementRef() : m_selection.back();
    if (m_selected.isValid())
        m_band = m_selected.band;
    emit selectionChanged();
}

bool LayoutDocument::isSelected(ElementRef ref) const
{
    return std::find(m_selection.begin(), m_selection.end(), ref) != m_selection.end();
}

void LayoutDocument::select(ElementRef ref)
{
    m_selection.clear();
    if (ref.isValid())
        m_selection.push_back(ref);
    selectionTouched();
}

void LayoutDocument::toggleSelected(ElementRef ref)
{
    // An invalid ref is ignored. A ref already selected is taken out; any other is added and
    // becomes the current element.
    if (!ref.isValid())
        return;
    const auto it = std::find(m_selection.begin(), m_selection.end(), ref);
    if (it != m_selection.end())
        m_selection.erase(it);
    else
        m_selection.push_back(ref);
    selectionTouched();
}

void LayoutDocument::selectBand(int band)
{
    // An index out of range chooses no band. Only the current element's band is compared, and when
    // it differs the whole selection is dropped.
    m_band = band >= 0 && band < bandCount() ? band : -1;
    if (m_selected.isValid() && m_selected.band != m_band) {
        m_selected = {};
        m_selection.clear();
    }
    emit selectionChanged();
}

void LayoutDocument::addBand(BandKind kind, const QString &field)
{
    Band b;
    b.kind = kind;
    b.field = field;
    b.height = kind == BandKind::Title ? 40 : 16;
    const QString text = QStringLiteral("Band ") + designer::bandCaption(b);
    // Page and report bands are appended to the layout's list; the shown order still puts a
    // summary or page footer last.
    if (kind != BandKind::GroupHeader && kind != BandKind::Detail && kind != BandKind::GroupFooter) {
        if (m_layout.band(kind))
            return; // one of each per layout
        push(new InsertPageBand(this, text, static_cast<int>(m_layout.bands.size()), b, true));
        return;
    }
    // A detail gets a new section when the last one already has a detail, and any band gets one
    // when there are no sections. The new section takes newSectionSource and may take its sort
    // from a group header.
    if (sectionFor(kind) < 0) {
        rpt::Section s;
        s.source = newSectionSource();
        insertSectionBand(s, b);
        push(new InsertSection(this, text, static_cast<int>(m_layout.sections.size()), s, true));
        return;
    }
    // Otherwise the band goes into the last section; a copy is edited and pushed whole, so undo
    // restores the section's former bands and sort together.
    rpt::Section s = m_layout.sections.back();
    insertSectionBand(s, b);
    push(new ChangeSectionBands(this, text, static_cast<int>(m_layout.sections.size()) - 1, s));
}

double LayoutDocument::contentWidth() const
{
    // A4 portrait with the default 42-point margins gives about 595 − 84 = 511 points.
    return m_layout.pageSizePoints().width() - m_layout.margins.left() - m_layout.margins.right();
}

QPointF LayoutDocument::freeSpot(int band) const
{
    // Right of what the band holds at its top; a full row starts again at the left.
    double x = 0;
    // Only elements reaching into the top 14 points count. x becomes a grid line at least one grid
    // step past their rightmost edge; were the grid 5, an edge at 102 gives ceil(107/5)·5 = 110.
    // When the usual new width of 80 does not fit from x, the spot is the left edge.
    for (const Element &e : bandAt(band).elements)
        if (e.rect.top() < kNewHeight)
            x = std::max(x, std::ceil((e.rect.right() + kGrid) / kGrid) * kGrid);
    return QPointF(x + 80 <= contentWidth() ? x : 0, 0);
}

int LayoutDocument::sectionFor(BandKind kind) const
{
    // -1 asks for a new section: there is none yet, or a detail is wanted and the last section
    // already has one.
    if (m_layout.sections.empty() || (kind == BandKind::Detail && hasDetail(m_layout.sections.back())))
        return -1;
    return static_cast<int>(m_layout.sections.size()) - 1;
}

QString LayoutDocument::newSectionSource() const
{
    // The default source is used when the list is empty or contains it; otherwise the first listed
    // source is used.
    const QString usual = rpt::Section().source;
    return m_sources.empty() || m_sources.contains(usual) ? usual : m_sources.constFirst();
}

ElementRef LayoutDocument::addElement(int band, ElementKind kind, QPointF at, const QString &text)
{
    Element e;
    e.kind = kind;
    e.text = text;
    // Lines are flat. Other kinds take 14 points, or the band's height when that is less, but at
    // least one grid step. Check boxes are 12 wide, images 100 and everything else 80.
    const double h = kind == ElementKind::Line ? 0 : std::min(kNewHeight, std::max(kGrid, bandAt(band).height));
    const double w = kind == ElementKind::CheckBox ? 12 : kind == ElementKind::Image ? 100 : 80;
    // Inside the band: a click near its bottom or right edge places the element against it.
    const double right = std::max(0.0, std::floor((contentWidth() - w) / kGrid) * kGrid);
    const double bottom = std::max(0.0, std::floor((bandAt(band).height - h) / kGrid) * kGrid);
    // The snapped click is clamped between 0 and these limits; the max with 0 above keeps the
    // range valid for std::clamp when the element is wider or taller than the room.
    e.rect = QRectF(std::clamp(snap(at.x()), 0.0, right), std::clamp(snap(at.y()), 0.0, bottom), w, h);
    if (kind == ElementKind::Label && e.text.isEmpty())
        e.text = QStringLiteral("Tekst");
    push(new AddElement(this, band, e));
    // AddElement's redo has selected the new element, so the current element is the one just
    // added.
    return m_selected;
}

ElementRef LayoutDocument::dropField(int band, QPointF at, const QString &source, const QString &field)
{
    // The first field dropped into a section that shows no field yet picks the section's source.
    const int section = sectionOf(band);
    // Only a band inside a section counts. The source change is its own undo step, pushed before
    // the step that adds the field.
    if (section >= 0) {
        const rpt::Section &sec = m_layout.sections[static_cast<std::size_t>(section)];
        if (!hasFields(sec) && !source.isEmpty() && sec.source != source)
            push(new ChangeSectionText(this, QStringLiteral("Gegevensbron"), section, &rpt::Section::source, source,
                                       {}));
    }
    return addElement(band, ElementKind::Field, at, field);
}

void LayoutDocument::setElement(ElementRef ref, const Element &element, const QString &what)
{
    // Nothing is pushed when the element is unchanged, so the undo stack gets no empty steps.
    if (elementAt(ref) != element)
        push(new ChangeElement(this, what, ref, element));
}

void LayoutDocument::setBandHeight(int band, double height)
{
    // The current element is passed along so that it stays selected after the height change is
    // redone.
    if (bandAt(band).height != height)
        push(new ChangeBandHeight(this, band, height, {m_selected}));
}

void LayoutDocument::removeSelected()
{
    if (!m_selection.empty())
        push(new RemoveElements(this, m_selection));
}

void LayoutDocument::moveSelected(QPointF delta)
{
    if (m_selection.empty())
        return;
    // Nothing moves past the band's left or top edge: the whole selection stops there.
    for (const ElementRef &ref : m_selection) {
        const QRectF &r = elementAt(ref).rect;
        // Each element limits the delta to minus its own x and y: elements at x 10 and 30 moved by
        // −20 both move by −10 and keep their distance. The right and bottom edges set no limit.
        delta.setX(std::max(delta.x(), -r.x()));
        delta.setY(std::max(delta.y(), -r.y()));
    }
    // A move clamped to nothing pushes no step.
    if (!delta.isNull())
        push(new MoveElements(this, m_selection, delta));
}

void LayoutDocument::removeBand(int band)
{
    if (band < 0 || band >= bandCount())
        return;
    const BandSlot p = slotOf(band);
    const QString text = QStringLiteral("Band verwijderen");
    // Set before the push: these commands select nothing, so settle keeps -1 and no band is chosen
    // afterwards.
    m_band = -1;
    if (p.section < 0) {
        // A page or report band is taken out of the layout's list and a copy is kept, so undo puts
        // it back at the same place.
        push(new InsertPageBand(this, text, p.index, bandAt(band), false));
        return;
    }
    rpt::Section sec = m_layout.sections[static_cast<std::size_t>(p.section)];
    const Band gone = sec.bands[static_cast<std::size_t>(p.index)];
    sec.bands.erase(sec.bands.begin() + p.index);
    // Removing a group header also removes its footers, matched by field without regard to case;
    // any other band goes alone.
    if (gone.kind == BandKind::GroupHeader)
        std::erase_if(sec.bands, [&](const Band &b) {
            return b.kind == BandKind::GroupFooter && b.field.compare(gone.field, Qt::CaseInsensitive) == 0;
        });
    // A section left without bands is removed whole, and its unchanged copy is what undo
    // reinserts.
    if (sec.bands.empty())
        push(new InsertSection(this, text, p.section, m_layout.sections[static_cast<std::size_t>(p.section)], false));
    else
        push(new ChangeSectionBands(this, text, p.section, sec));
}

bool LayoutDocument::moveBand(int band, int step)
{
    // Only single steps up or down are taken; false means nothing moved.
    if (band < 0 || band >= bandCount() || (step != -1 && step != 1))
        return false;
    const BandSlot p = slotOf(band);
    if (p.section < 0)
        return false; // page and report bands have their one place
    const QString text = QStringLiteral("Band verplaatsen");
    const Band &moved = bandAt(band);
    if (moved.kind == BandKind::Detail) {
        const int other = p.section + step;
        if (other < 0 || other >= static_cast<int>(m_layout.sections.size()))
            return false;
        // The band goes with its section, which now shows where the other one did.
        const int sectionStart = shownIndex({p.section, 0});
        const int otherStart = shownIndex({other, 0});
        const int otherSize = static_cast<int>(m_layout.sections[static_cast<std::size_t>(other)].bands.size());
        const int index = lastIndexOf(m_layout.sections[static_cast<std::size_t>(p.section)], moved);
        // The chosen band follows the detail to its new shown index, worked out from the order
        // before the swap. With sections of 3 and 2 bands starting at shown 1 and 4, the second
        // section's detail at place 1 moving up lands at 1 + 1 = 2; the first section's detail at
        // place 1 moving down lands at 1 + 2 + 1 = 4.
        m_band = step < 0 ? otherStart + index : sectionStart + otherSize + index;
        push(new SwapSections(this, text, p.section, other));
        return true;
    }
    rpt::Section sec = m_layout.sections[static_cast<std::size_t>(p.section)];
    auto &bands = sec.bands;
    // A footer moves by its group: up among the footers is one level deeper among the headers.
    int header = p.index;
    int headerStep = step;
    if (moved.kind == BandKind::GroupFooter) {
        const auto it = std::find_if(bands.begin(), bands.end(), [&](const Band &b) {
            return b.kind == BandKind::GroupHeader && b.field.compare(moved.field, Qt::CaseInsensitive) == 0;
        });
        // A footer whose field has no header cannot move.
        if (it == bands.end())
            return false;
        header = static_cast<int>(it - bands.begin());
        headerStep = -step;
    }
    // The band can only trade places with a neighbouring group header; a step onto the detail,
    // onto a footer or past either end moves nothing.
    const int to = header + headerStep;
    if (to < 0 || to >= static_cast<int>(bands.size()) ||
        bands[static_cast<std::size_t>(to)].kind != BandKind::GroupHeader)
        return false;
    const Band keep = moved;
    std::swap(bands[static_cast<std::size_t>(header)], bands[static_cast<std::size_t>(to)]);
    // After the headers swap, the footers are put back innermost first. With headers A, B and
    // footers B, A, moving footer A up swaps the headers to B, A, and the footers become A, B.
    orderFooters(sec);
    // The chosen band is where the moved band ends up in the new band list; it is set before push,
    // which settles the layout at once.
    m_band = shownIndex({p.section, 0}) + lastIndexOf(sec, keep);
    push(new ChangeSectionBands(this, text, p.section, sec));
    return true;
}

void LayoutDocument::setPage(QPageSize::PageSizeId size, QPageLayout::Orientation orientation, const QMarginsF &margins)
{
    const PageSetup page{size, orientation, margins};
    // An unchanged paper setup pushes no step.
    if (page != PageSetup{m_layout.pageSize, m_layout.orientation, m_layout.margins})
        push(new ChangePage(this, page, {m_selected}));
}

void LayoutDocument::setSource(int section, const QString &source)
{
    if (section < 0 || section >= static_cast<int>(m_layout.sections.size()))
        return;
    if (m_layout.sections[static_cast<std::size_t>(section)].source != source)
        push(new ChangeSectionText(this, QStringLiteral("Gegevensbron"), section, &rpt::Section::source, source,
                                   {m_selected}));
}

bool LayoutDocument::setSort(int section, const QString &sort)
{
    if (section < 0 || section >= static_cast<int>(m_layout.sections.size()))
        return true;
    QStringList fields;
    // Empty parts and the spaces around names are dropped, so " a ; ;b " is kept as "a;b". false
    // means the sort was already that and no step was pushed.
    for (const QString &f : sort.split(u';', Qt::SkipEmptyParts))
        if (!f.trimmed().isEmpty())
            fields << f.trimmed();
    const QString kept = fields.join(u';');
    if (m_layout.sections[static_cast<std::size_t>(section)].sort == kept)
        return false;
    push(new ChangeSectionText(this, QStringLiteral("Sortering"), section, &rpt::Section::sort, kept, {m_selected}));
    return true;
}

void LayoutDocument::setQuery(int section, const QString &query)
{
    if (section < 0 || section >= static_cast<int>(m_layout.sections.size()))
        return;
    // Only whitespace around the query is trimmed; an empty result clears the section's own query.
    const QString kept = query.trimmed();
    if (m_layout.sections[static_cast<std::size_t>(section)].query != kept)
        push(new ChangeSectionText(this, QStringLiteral("Query"), section, &rpt::Section::query, kept, {m_selected}));
}

void LayoutDocument::insertFormula(const QString &text)
{
    if (m_selected.isValid()) {
        Element e = elementAt(m_selected);
        if (e.kind == ElementKind::Expression) {
            // A selected expression gets the text appended with " + ": sum("uren") followed by
            // count() gives sum("uren") + count().
            e.text += e.text.isEmpty() ? text : QStringLiteral(" + ") + text;
            setElement(m_selected, e, QStringLiteral("Formule"));
            return;
        }
    }
    // Otherwise a new expression goes at the top left of the current element's band, or of the
    // current band; when there is neither, nothing is added.
    const int band = m_selected.isValid() ? m_selected.band : m_band;
    if (band >= 0)
        addElement(band, ElementKind::Expression, QPointF(0, 0), text);
}

} // namespace klusvel
