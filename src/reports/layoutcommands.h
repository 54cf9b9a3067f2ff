#pragma once

#include <utility>
#include <vector>

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPointF>
#include <QUndoCommand>

#include "reports/layout.h"
#include "reports/layoutdocument.h"

namespace klusvel {

/// One edit of a layout document. Each command keeps only what its edit touches; after it is
/// done the document selects what the edit names, after it is undone nothing.
class LayoutCommand : public QUndoCommand {
public:
    using BandSlot = LayoutDocument::BandSlot;

    LayoutCommand(LayoutDocument *doc, const QString &text, std::vector<ElementRef> select = {});

    void redo() final;
    void undo() final;

protected:
    virtual void forward() = 0;
    virtual void back() = 0;

    rpt::Layout &layout() { return m_doc->edit(); }
    rpt::Band &band(BandSlot slot) { return m_doc->band(slot); }
    rpt::Section &section(int index) { return layout().sections.at(static_cast<std::size_t>(index)); }

private:
    LayoutDocument *m_doc;
    std::vector<ElementRef> m_select;
};

/// An element's properties, its place and size included.
class ChangeElement final : public LayoutCommand {
public:
    ChangeElement(LayoutDocument *doc, const QString &text, ElementRef ref, rpt::Element after);

protected:
    void forward() override;
    void back() override;

private:
    BandSlot m_slot;
    int m_index;
    rpt::Element m_before, m_after;
};

/// Several elements moved by the same distance.
class MoveElements final : public LayoutCommand {
public:
    MoveElements(LayoutDocument *doc, const std::vector<ElementRef> &refs, QPointF delta);

protected:
    void forward() override { translate(m_delta); }
    void back() override { translate(-m_delta); }

private:
    void translate(QPointF by);
    std::vector<std::pair<BandSlot, int>> m_elements;
    QPointF m_delta;
};

/// A new element at the end of a band.
class AddElement final : public LayoutCommand {
public:
    AddElement(LayoutDocument *doc, int band, rpt::Element element);

protected:
    void forward() override;
    void back() override;

private:
    BandSlot m_slot;
    rpt::Element m_element;
};

/// Elements taken out of their bands.
class RemoveElements final : public LayoutCommand {
public:
    RemoveElements(LayoutDocument *doc, const std::vector<ElementRef> &refs);

protected:
    void forward() override;
    void back() override;

private:
    struct Gone {
        BandSlot slot;
        int index;
        rpt::Element element;
    };
    std::vector<Gone> m_gone; // the last of a band first, so that the places of the others hold
};

class ChangeBandHeight final : public LayoutCommand {
public:
    ChangeBandHeight(LayoutDocument *doc, int band, double height, std::vector<ElementRef> select);

protected:
    void forward() override { band(m_slot).height = m_after; }
    void back() override { band(m_slot).height = m_before; }

private:
    BandSlot m_slot;
    double m_before, m_after;
};

/// Paper size, orientation and margins.
struct PageSetup {
    QPageSize::PageSizeId size;
    QPageLayout::Orientation orientation;
    QMarginsF margins;
    friend bool operator==(const PageSetup &, const PageSetup &) = default;
};

class ChangePage final : public LayoutCommand {
public:
    ChangePage(LayoutDocument *doc, PageSetup after, std::vector<ElementRef> select);

protected:
    void forward() override { apply(m_after); }
    void back() override { apply(m_before); }

private:
    void apply(const PageSetup &page);
    PageSetup m_before, m_after;
};

/// One text of a section: its source, its sort or its own query.
class ChangeSectionText final : public LayoutCommand {
public:
    ChangeSectionText(LayoutDocument *doc, const QString &text, int section, QString rpt::Section::*member,
                      QString after, std::vector<ElementRef> select);

protected:
    void forward() override { section(m_section).*m_member = m_after; }
    void back() override { section(m_section).*m_member = m_before; }

private:
    int m_section;
    QString rpt::Section::*m_member;
    QString m_before, m_after;
};

/// A section's bands added, taken out or put in another order (its sort may follow its groups).
class ChangeSectionBands final : public LayoutCommand {
public:
    ChangeSectionBands(LayoutDocument *doc, const QString &text, int section, rpt::Section after);

protected:
    void forward() override { section(m_section) = m_after; }
    void back() override { section(m_section) = m_before; }

private:
    int m_section;
    rpt::Section m_before, m_after;
};

/// Two sections change places.
class SwapSections final : public LayoutCommand {
public:
    SwapSections(LayoutDocument *doc, const QString &text, int a, int b);

protected:
    void forward() override { swap(); }
    void back() override { swap(); }

private:
    void swap();
    int m_a, m_b;
};

/// A whole section or a page or report band put in (`insert`) or taken out (otherwise) at a place
/// of its list in the layout.
template <typename Item, std::vector<Item> rpt::Layout::*List>
class InsertInto final : public LayoutCommand {
public:
    InsertInto(LayoutDocument *doc, const QString &text, int index, Item item, bool insert)
        : LayoutCommand(doc, text), m_index(index), m_item(std::move(item)), m_insert(insert)
    {}

protected:
    void forward() override { m_insert ? put() : take(); }
    void back() override { m_insert ? take() : put(); }

private:
    void put() { (layout().*List).insert((layout().*List).begin() + m_index, m_item); }
    void take() { (layout().*List).erase((layout().*List).begin() + m_index); }
    int m_index;
    Item m_item;
    bool m_insert;
};

using InsertSection = InsertInto<rpt::Section, &rpt::Layout::sections>;
using InsertPageBand = InsertInto<rpt::Band, &rpt::Layout::bands>;

} // namespace klusvel
