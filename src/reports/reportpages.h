#pragma once

#include <cstddef>
#include <vector>

#include <QByteArray>
#include <QHash>

#include "reports/layout.h"
#include "reports/reportengine.h"

namespace klusvel::rpt {

/// The finished pages of a run, each packed, so that a report of many thousands of pages holds
/// little memory: per item the element's number, the top of its band, flags and, for what the
/// element does not say itself, the text.
class PageStore final {
public:
    /// Numbers every element of the layout, which must outlive the store.
    void numberElements(const Layout &layout);

    void store(const Page &page) { m_stored.push_back(pack(page)); }
    std::size_t size() const { return m_stored.size(); }
    Page page(std::size_t index) const { return unpack(m_stored[index]); }

private:
    QByteArray pack(const Page &page) const;
    Page unpack(const QByteArray &packed) const;

    std::vector<QByteArray> m_stored;
    std::vector<const Element *> m_elements; // every element of the layout, by its packed number
    QHash<const Element *, quint32> m_elementNo;
    double m_left = 0; // where every element's x counts from
};

} // namespace klusvel::rpt
