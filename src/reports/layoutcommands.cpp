/*
 * Undoable edits of a LayoutDocument, each handed to the document's QUndoStack. At construction a
 * command records what its edit will change, turning shown band numbers into BandSlots (a section
 * and a place in its band list, or the layout's own list) and copying the values before and after.
 * Its forward and back then only write one state or the other into the layout through the
 * document. After either direction the document's settle rebuilds the shown band order and the
 * selection, so the next command is made from current indices.
 */
#include "reports/layoutcommands.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace klusvel {

LayoutCommand::LayoutCommand(LayoutDocument *doc, const QString &text, std::vector<ElementRef> select)
    : QUndoCommand(text), m_doc(doc), m_select(std::move(select))
{}

void LayoutCommand::redo()
{
    // The change is applied before settle selects the refs named at construction, so settle can
    // drop any that do not exist in the changed layout.
    forward();
    m_doc->settle(m_select);
}

void LayoutCommand::undo()
{
    // Undo clears the selection because the refs named for redo need not exist afterwards: an
    // added element's ref, for one, points past its band once the element is gone.
    back();
    m_doc->settle({});
}

// The element before the change is copied now, so undo writes back exactly its former properties,
// place and size included.
ChangeElement::ChangeElement(LayoutDocument *doc, const QString &text, ElementRef ref, rpt::Element after)
    : LayoutCommand(doc, text, {ref}), m_slot(doc->slotOf(ref.band)), m_index(ref.element),
      m_before(doc->elementAt(ref)), m_after(std::move(after))
{}

void ChangeElement::forward() { band(m_slot).elements.at(static_cast<std::size_t>(m_index)) = m_after; }

void ChangeElement::back() { band(m_slot).elements.at(static_cast<std::size_t>(m_index)) = m_before; }

MoveElements::MoveElements(LayoutDocument *doc, const std::vector<ElementRef> &refs, QPointF delta)
    : LayoutCommand(doc, QStringLiteral("Verplaatsen"), refs), m_delta(delta)
{
    // Each ref becomes a slot and element place now; forward and back then move the same elements
    // by the delta and by its negative.
    for (const ElementRef &ref : refs)
        m_elements.emplace_back(doc->slotOf(ref.band), ref.element);
}

void MoveElements::translate(QPointF by)
{
    for (const auto &[slot, index] : m_elements)
        band(slot).elements.at(static_cast<std::size_t>(index)).rect.translate(by);
}

// The ref to select is the band's element count before the add, which is the place push_back gives
// the new element, so redo selects it.
AddElement::AddElement(LayoutDocument *doc, int band, rpt::Element element)
    : LayoutCommand(doc, QStringLiteral("Invoegen"),
                    {ElementRef{band, static_cast<int>(doc->bandAt(band).elements.size())}}),
      m_slot(doc->slotOf(band)), m_element(std::move(element))
{}

void AddElement::forward() { band(m_slot).elements.push_back(m_element); }

// Undo takes the band's last element, which is the one forward appended as long as steps are
// undone in order.
void AddElement::back() { band(m_slot).elements.pop_back(); }

// No selection is passed, so nothing stays selected after a removal.
RemoveElements::RemoveElements(LayoutDocument *doc, const std::vector<ElementRef> &refs)
    : LayoutCommand(doc, QStringLiteral("Verwijderen"))
{
    std::vector<ElementRef> gone = refs;
    // For elements 1 and 3 of one band the order is 3 then 1; erasing 1 first would have shifted
    // the former 3 to place 2.
    std::sort(gone.begin(), gone.end(),
              [](ElementRef a, ElementRef b) { return std::tie(a.band, a.element) > std::tie(b.band, b.element); });
    for (const ElementRef &ref : gone)
        m_gone.push_back({doc->slotOf(ref.band), ref.element, doc->elementAt(ref)});
}

void RemoveElements::forward()
{
    for (const Gone &g : m_gone) {
        auto &els = band(g.slot).elements;
        els.erase(els.begin() + g.index);
    }
}

void RemoveElements::back()
{
    // Putting the elements back lowest place first lets each land where it was: element 1 goes
    // back before element 3.
    for (auto it = m_gone.rbegin(); it != m_gone.rend(); ++it) {
        auto &els = band(it->slot).elements;
        els.insert(els.begin() + it->index, it->element);
    }
}

ChangeBandHeight::ChangeBandHeight(LayoutDocument *doc, int band, double height, std::vector<ElementRef> select)
    : LayoutCommand(doc, QStringLiteral("Bandhoogte"), std::move(select)), m_slot(doc->slotOf(band)),
      m_before(doc->bandAt(band).height), m_after(height)
{}

// The former paper setup is read from the layout now, when the command is made.
ChangePage::ChangePage(LayoutDocument *doc, PageSetup after, std::vector<ElementRef> select)
    : LayoutCommand(doc, QStringLiteral("Pagina"), std::move(select)), m_before{doc->layout().pageSize,
                                                                                doc->layout().orientation,
                                                                                doc->layout().margins},
      m_after(after)
{}

void ChangePage::apply(const PageSetup &page)
{
    layout().pageSize = page.size;
    layout().orientation = page.orientation;
    layout().margins = page.margins;
}

// The member pointer picks which text of the section this command edits; its value before the edit
// is read now.
ChangeSectionText::ChangeSectionText(LayoutDocument *doc, const QString &text, int section,
                                     QString rpt::Section::*member, QString after, std::vector<ElementRef> select)
    : LayoutCommand(doc, text, std::move(select)), m_section(section), m_member(member),
      m_before(doc->layout().sections.at(static_cast<std::size_t>(section)).*member), m_after(std::move(after))
{}

// The whole section is kept before and after, so a change to its bands and its sort is undone in
// one step.
ChangeSectionBands::ChangeSectionBands(LayoutDocument *doc, const QString &text, int section, rpt::Section after)
    : LayoutCommand(doc, text), m_section(section),
      m_before(doc->layout().sections.at(static_cast<std::size_t>(section))), m_after(std::move(after))
{}

SwapSections::SwapSections(LayoutDocument *doc, const QString &text, int a, int b)
    : LayoutCommand(doc, text), m_a(a), m_b(b)
{}

// Swapping twice restores the order, so forward and back both call this.
void SwapSections::swap() { std::swap(section(m_a), section(m_b)); }

} // namespace klusvel
