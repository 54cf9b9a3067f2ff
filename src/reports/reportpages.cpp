/*
 * Packs each finished page into a compressed byte string and unpacks it again. numberElements must
 * run first, so that every element has a number. pack keeps only that number, the item's drop
 * below its element, a flag byte and, for fields and expressions, the text. unpack rebuilds
 * everything else from the element itself.
 */
#include "reports/reportpages.h"

#include <cstring>

namespace klusvel::rpt {

namespace {

// Bits of the one flag byte per item; kText means a length and that many UTF-8 bytes follow.
enum PackFlag : quint8 { kChecked = 1, kDeferred = 2, kText = 4 };

template <typename T>
void put(QByteArray &out, T v)
{
    // Raw bytes in the machine's own order, as take reads them back.
    out.append(reinterpret_cast<const char *>(&v), sizeof v);
}

template <typename T>
T take(const char *&at)
{
    T v;
    // memcpy, because the packed bytes need not be aligned for T.
    std::memcpy(&v, at, sizeof v);
    at += sizeof v;
    return v;
}

} // namespace

void PageStore::numberElements(const Layout &layout)
{
    auto number = [&](const Band &b) {
        for (const Element &e : b.elements) {
            // Numbers are indexes into m_elements, page bands first and then each section's bands,
            // and they point into the layout.
            m_elementNo.insert(&e, static_cast<quint32>(m_elements.size()));
            m_elements.push_back(&e);
        }
    };
    for (const Band &b : layout.bands)
        number(b);
    for (const Section &sec : layout.sections)
        for (const Band &b : sec.bands)
            number(b);
    m_left = layout.margins.left();
}

QByteArray PageStore::pack(const Page &page) const
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(page.items.size()) * 24);
    for (const PageItem &item : page.items) {
        const Element &e = *item.element;
        const bool text = e.kind == ElementKind::Field || e.kind == ElementKind::Expression;
        put<quint32>(out, m_elementNo.value(&e));
        put<double>(out, item.rect.y() - e.rect.y());
        put<quint8>(out, static_cast<quint8>((item.checked ? kChecked : 0) | (item.deferred ? kDeferred : 0) |
                                             (text ? kText : 0)));
        if (text) {
            const QByteArray utf8 = item.text.toUtf8();
            put<quint32>(out, static_cast<quint32>(utf8.size()));
            out.append(utf8);
        }
    }
    // Compressed: a page repeats its elements and much of its text, and a long report keeps
    // thousands of pages.
    return qCompress(out, 1);
}

Page PageStore::unpack(const QByteArray &compressed) const
{
    Page page;
    const QByteArray packed = qUncompress(compressed);
    const char *at = packed.constData();
    const char *end = at + packed.size();
    while (at < end) {
        PageItem item;
        const Element &e = *m_elements[take<quint32>(at)];
        item.element = &e;
        // Only the drop is stored: an element at y 10 placed at y 310 packs 300 and comes back at
        // 10 + 300. Width and height are the element's own, and x is always the element's x plus
        // the left margin.
        item.rect = e.rect.translated(m_left, take<double>(at));
        const auto flags = take<quint8>(at);
        item.checked = flags & kChecked;
        item.deferred = flags & kDeferred;
        if (flags & kText) {
            const auto n = take<quint32>(at);
            item.text = QString::fromUtf8(at, n);
            at += n;
        } else if (e.kind == ElementKind::Label) {
            item.text = e.text;
        }
        // An image's index comes from the element's file text, -1 when that is empty; other
        // non-text items keep an empty text.
        if (e.kind == ElementKind::Image)
            item.image = e.file.isEmpty() ? -1 : e.file.toInt();
        page.items.push_back(std::move(item));
    }
    return page;
}

} // namespace klusvel::rpt
