/*
 * Reads and writes a report layout as XML: the page settings, the top-level bands, and the
 * sections with their own bands. parseLayout and loadLayout build a Layout through readLayout,
 * readBand and readElement. Each failure throws an Error with a Dutch message, which gains the
 * reader's line and then the file's path as it passes outward. layoutXml and saveLayout write the
 * layout back, leaving out most attributes that are empty or equal to a default Element's. Two
 * name tables map band and element kinds to their XML names in both directions; fitLogo fits a
 * picture into an element's box.
 */
#include "reports/layout.h"

#include <cmath>
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "data/errors.h"
#include "data/savefile.h"

namespace klusvel::rpt {

namespace {

struct KindName {
    BandKind kind;
    const char16_t *name;
};
// bandKindName searches this table from the top and readBand matches against it. Each kind and
// each name appears once, so a name written for a kind reads back as that kind.
constexpr KindName kBandNames[] = {
    {BandKind::Title, u"title"},
    {BandKind::PageHeader, u"page-header"},
    {BandKind::GroupHeader, u"group-header"},
    {BandKind::Detail, u"detail"},
    {BandKind::GroupFooter, u"group-footer"},
    {BandKind::Summary, u"summary"},
    {BandKind::PageFooter, u"page-footer"},
};

struct ElementName {
    ElementKind kind;
    const char16_t *name;
};
// Element tags are matched by exact name; a child tag of a band that is missing from this table
// makes readBand throw.
constexpr ElementName kElementNames[] = {
    {ElementKind::Label, u"label"},       {ElementKind::Field, u"field"}, {ElementKind::Expression, u"expression"},
    {ElementKind::Image, u"image"},       {ElementKind::Line, u"line"},   {ElementKind::Rectangle, u"rectangle"},
    {ElementKind::CheckBox, u"checkbox"},
};

// Writes up to ten significant digits in 'g' form, so 72 writes as "72" and 0.1 as "0.1", not as a
// long binary expansion.
QString num(double v) { return QString::number(v, 'g', 10); }

// An absent attribute gives the fallback. A present one must parse as a finite double, so text
// that does not parse, or parses to infinity or NaN, throws instead of reaching the geometry.
double attrNumber(const QXmlStreamAttributes &a, QLatin1StringView name, double fallback)
{
    if (!a.hasAttribute(name))
        return fallback;
    bool ok = false;
    const double v = a.value(name).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw Error(QStringLiteral("de waarde \"%1\" van %2 is geen getal").arg(a.value(name), name));
    return v;
}

// Anything other than "center" or "right", including an absent attribute, reads as left.
Qt::Alignment alignFromText(QStringView t)
{
    if (t == u"center")
        return Qt::AlignHCenter;
    if (t == u"right")
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

// Center is tested before right, so an alignment that carries both flags is written as "center".
QString alignText(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    return QStringLiteral("left");
}

// Attributes are read before readElementText, which consumes the element through its end tag. A
// child tag inside an element sets a reader error instead of throwing; readLayout reports that
// error through hasError.
Element readElement(QXmlStreamReader &r, ElementKind kind)
{
    const QXmlStreamAttributes a = r.attributes();
    Element e;
    e.kind = kind;
    e.name = a.value(QLatin1StringView("name")).toString();
    e.rect = QRectF(attrNumber(a, QLatin1StringView("x"), 0), attrNumber(a, QLatin1StringView("y"), 0),
                    attrNumber(a, QLatin1StringView("w"), 0), attrNumber(a, QLatin1StringView("h"), 0));
    e.file = a.value(QLatin1StringView("file")).toString();
    e.format = a.value(QLatin1StringView("format")).toString();
    e.aggregate = a.value(QLatin1StringView("aggregate")).toString();
    // The family is replaced only when the attribute exists, so an absent font keeps the default
    // Element's family.
    if (a.hasAttribute(QLatin1StringView("font")))
        e.fontFamily = a.value(QLatin1StringView("font")).toString();
    e.fontSize = attrNumber(a, QLatin1StringView("size"), e.fontSize);
    // Only the exact text "1" turns these on; "true" or "yes" read as off.
    e.bold = a.value(QLatin1StringView("bold")) == u"1";
    e.italic = a.value(QLatin1StringView("italic")) == u"1";
    e.align = alignFromText(a.value(QLatin1StringView("align")));
    e.pen = attrNumber(a, QLatin1StringView("pen"), e.pen);
    e.text = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    return e;
}

// The type loop does not break, but the names are distinct, so at most one entry matches. A
// missing or unknown type throws before any children are read.
Band readBand(QXmlStreamReader &r)
{
    const QXmlStreamAttributes a = r.attributes();
    Band b;
    const QStringView type = a.value(QLatin1StringView("type"));
    bool known = false;
    for (const auto &k : kBandNames)
        if (type == k.name) {
            b.kind = k.kind;
            known = true;
        }
    if (!known)
        throw Error(QStringLiteral("een band van het onbekende soort \"%1\"").arg(type));
    b.height = attrNumber(a, QLatin1StringView("height"), b.height);
    b.field = a.value(QLatin1StringView("field")).toString();
    // Returns false at the band's end tag, and also on a reader error, which leaves that error for
    // readLayout's hasError check.
    while (r.readNextStartElement()) {
        bool found = false;
        for (const auto &k : kElementNames)
            if (r.name() == k.name) {
                b.elements.push_back(readElement(r, k.kind));
                found = true;
                break;
            }
        if (!found)
            throw Error(QStringLiteral("het onbekende onderdeel \"%1\"").arg(r.name()));
    }
    return b;
}

// Height and geometry are always written. The other attributes are written only when non-empty or
// different from a default-constructed Element, which matches the fallbacks readElement uses.
void writeBand(QXmlStreamWriter &w, const Band &b)
{
    w.writeStartElement(QStringLiteral("band"));
    w.writeAttribute(QStringLiteral("type"), bandKindName(b.kind));
    w.writeAttribute(QStringLiteral("height"), num(b.height));
    if (!b.field.isEmpty())
        w.writeAttribute(QStringLiteral("field"), b.field);
    const Element defaults;
    for (const Element &e : b.elements) {
        w.writeStartElement(elementKindName(e.kind));
        if (!e.name.isEmpty())
            w.writeAttribute(QStringLiteral("name"), e.name);
        w.writeAttribute(QStringLiteral("x"), num(e.rect.x()));
        w.writeAttribute(QStringLiteral("y"), num(e.rect.y()));
        w.writeAttribute(QStringLiteral("w"), num(e.rect.width()));
        w.writeAttribute(QStringLiteral("h"), num(e.rect.height()));
        if (!e.file.isEmpty())
            w.writeAttribute(QStringLiteral("file"), e.file);
        if (!e.format.isEmpty())
            w.writeAttribute(QStringLiteral("format"), e.format);
        if (!e.aggregate.isEmpty())
            w.writeAttribute(QStringLiteral("aggregate"), e.aggregate);
        if (e.fontFamily != defaults.fontFamily)
            w.writeAttribute(QStringLiteral("font"), e.fontFamily);
        if (e.fontSize != defaults.fontSize)
            w.writeAttribute(QStringLiteral("size"), num(e.fontSize));
        if (e.bold)
            w.writeAttribute(QStringLiteral("bold"), QStringLiteral("1"));
        if (e.italic)
            w.writeAttribute(QStringLiteral("italic"), QStringLiteral("1"));
        if (e.align != defaults.align)
            w.writeAttribute(QStringLiteral("align"), alignText(e.align));
        if (e.pen != defaults.pen)
            w.writeAttribute(QStringLiteral("pen"), num(e.pen));
        if (!e.text.isEmpty())
            w.writeCharacters(e.text);
        w.writeEndElement();
    }
    w.writeEndElement();
}

// Walks every id up to LastPageSize and compares keys such as "A4". Custom is skipped because it
// is the not-found result, and readLayout refuses it.
QPageSize::PageSizeId pageSizeByKey(QStringView key)
{
    for (int i = 0; i <= QPageSize::LastPageSize; ++i) {
        const auto id = static_cast<QPageSize::PageSizeId>(i);
        if (id != QPageSize::Custom && QPageSize::key(id) == key)
            return id;
    }
    return QPageSize::Custom;
}

double roundHalfEven(double v) { return std::nearbyint(v); }

} // namespace

// Returns an empty string for a kind missing from the table.
QString bandKindName(BandKind kind)
{
    for (const auto &k : kBandNames)
        if (k.kind == kind)
            return QString::fromUtf16(k.name);
    return {};
}

QString elementKindName(ElementKind kind)
{
    for (const auto &k : kElementNames)
        if (k.kind == kind)
            return QString::fromUtf16(k.name);
    return {};
}

// QPageSize gives the portrait size in points; landscape swaps it, so A4's 595×842 becomes
// 842×595.
QSizeF Layout::pageSizePoints() const
{
    const QSizeF s = QPageSize(pageSize).size(QPageSize::Point);
    return orientation == QPageLayout::Landscape ? s.transposed() : s;
}

// Only the top-level bands are searched, not those inside sections. The first band of the kind is
// returned, or null when there is none.
const Band *Layout::band(BandKind kind) const
{
    for (const Band &b : bands)
        if (b.kind == kind)
            return &b;
    return nullptr;
}

// Reuses the const overload; the cast only removes the const that std::as_const added to this
// non-const object.
Band *Layout::band(BandKind kind) { return const_cast<Band *>(std::as_const(*this).band(kind)); }

namespace {

// The root must be klusvel-layout with a version from 1 to kLayoutVersion. Its children, page,
// band and section, may come in any order and may repeat.
Layout readLayout(QXmlStreamReader &r)
{
    Layout l;
    int parts = 0;
    // Each band counts as one plus its elements, summed over top-level and section bands alike.
    // With a limit of 10, for example, two bands of four elements each make 10 and pass, and the
    // next band throws.
    auto count = [&parts](const Band &b) {
        parts += 1 + static_cast<int>(b.elements.size());
        if (parts > kMaxLayoutParts)
            throw Error(QStringLiteral("het rapport heeft meer dan %1 banden en elementen").arg(kMaxLayoutParts));
    };
    if (!r.readNextStartElement() || r.name() != u"klusvel-layout")
        throw Error(QStringLiteral("het bestand is geen rapport van Klusvel DeskTop"));
    // toInt gives 0 for a missing or non-numeric version, so such a file is refused as another
    // version.
    const int version = r.attributes().value(QLatin1StringView("version")).toInt();
    if (version < 1 || version > kLayoutVersion)
        throw Error(
            QStringLiteral("het rapport is gemaakt voor een andere versie (%1) van het programma").arg(version));
    while (r.readNextStartElement()) {
        if (r.name() == u"page") {
            const QXmlStreamAttributes a = r.attributes();
            // An absent size keeps the Layout's default size. An orientation other than
            // "landscape" reads as portrait, and each missing margin becomes 42 points.
            if (a.hasAttribute(QLatin1StringView("size"))) {
                const QPageSize::PageSizeId id = pageSizeByKey(a.value(QLatin1StringView("size")));
                if (id == QPageSize::Custom)
                    throw Error(
                        QStringLiteral("het onbekende papierformaat \"%1\"").arg(a.value(QLatin1StringView("size"))));
                l.pageSize = id;
            }
            l.orientation = a.value(QLatin1StringView("orientation")) == u"landscape" ? QPageLayout::Landscape
                                                                                      : QPageLayout::Portrait;
            l.margins = QMarginsF(
                attrNumber(a, QLatin1StringView("left"), 42), attrNumber(a, QLatin1StringView("top"), 42),
                attrNumber(a, QLatin1StringView("right"), 42), attrNumber(a, QLatin1StringView("bottom"), 42));
            // Any children of the page element are skipped unread.
            r.skipCurrentElement();
        } else if (r.name() == u"band") {
            l.bands.push_back(readBand(r));
            count(l.bands.back());
        } else if (r.name() == u"section") {
            Section s;
            s.source = r.attributes().value(QLatin1StringView("source")).toString();
            s.sort = r.attributes().value(QLatin1StringView("sort")).toString();
            s.query = r.attributes().value(QLatin1StringView("query")).toString();
            while (r.readNextStartElement()) {
                if (r.name() != u"band")
                    throw Error(QStringLiteral("het onbekende onderdeel \"%1\" in een sectie").arg(r.name()));
                s.bands.push_back(readBand(r));
                count(s.bands.back());
            }
            l.sections.push_back(std::move(s));
            // Checked after the push, so exactly kMaxLayoutSections sections are allowed.
            if (l.sections.size() > kMaxLayoutSections)
                throw Error(QStringLiteral("het rapport heeft meer dan %1 secties").arg(kMaxLayoutSections));
        } else {
            throw Error(QStringLiteral("het onbekende onderdeel \"%1\"").arg(r.name()));
        }
    }
    // Malformed or truncated XML ends the loops above quietly. This check turns it into an Error;
    // the reader's detail goes only to stderr.
    if (r.hasError()) {
        std::fprintf(stderr, "klusvel: damaged report layout: %s (line %lld)\n", qPrintable(r.errorString()),
                     static_cast<long long>(r.lineNumber()));
        throw Error(QStringLiteral("het bestand is beschadigd of onvolledig"));
    }
    return l;
}

} // namespace

// The reader lives outside the try block so that the catch can still read its line number. Only
// Error is caught; other exceptions pass unchanged.
Layout parseLayout(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    try {
        return readLayout(r);
    } catch (const Error &e) {
        // Where in the file: the line the reader stands on.
        throw Error(QStringLiteral("%1 (regel %2)").arg(e.text()).arg(r.lineNumber()));
    }
}

Layout loadLayout(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("%1: het rapport kan niet worden geopend. Controleer of het bestand er is en of u "
                                   "het mag lezen.")
                        .arg(path));
    // Read one byte past the limit, so that a file that grows or never ends (a pipe, a device)
    // is refused as well.
    const QByteArray xml = f.read(kMaxLayoutBytes + 1);
    // The first test catches a stream that outgrows the limit; the second catches a file whose
    // reported size is over it. The message shows the larger of the two in MB with one decimal.
    if (xml.size() > kMaxLayoutBytes || f.size() > kMaxLayoutBytes)
        throw Error(QStringLiteral("%1: het rapport is te groot (%2 MB; een rapport mag hoogstens %3 MB zijn)")
                        .arg(path)
                        .arg(std::max(f.size(), static_cast<qint64>(xml.size())) / (1024.0 * 1024.0), 0, 'f', 1)
                        .arg(kMaxLayoutBytes / (1024 * 1024)));
    // A read that fails after a successful open shows up only here, through the device's error
    // state.
    if (f.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("%1: het rapport kan niet worden gelezen. Controleer of het een bestand is en of u "
                                   "het mag lezen.")
                        .arg(path));
    // Parse errors gain the path in front, as in "path: reason (regel N)"; unusableLayout relies
    // on this prefix.
    try {
        return parseLayout(xml);
    } catch (const Error &e) {
        throw Error(path + QStringLiteral(": ") + e.text());
    }
}

// The page element is always written with all four margins, so the margin fallbacks in readLayout
// matter only for files written elsewhere.
QByteArray layoutXml(const Layout &l)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("klusvel-layout"));
    w.writeAttribute(QStringLiteral("version"), QString::number(kLayoutVersion));
    w.writeStartElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("size"), QPageSize::key(l.pageSize));
    w.writeAttribute(QStringLiteral("orientation"), l.orientation == QPageLayout::Landscape
                                                        ? QStringLiteral("landscape")
                                                        : QStringLiteral("portrait"));
    w.writeAttribute(QStringLiteral("left"), num(l.margins.left()));
    w.writeAttribute(QStringLiteral("top"), num(l.margins.top()));
    w.writeAttribute(QStringLiteral("right"), num(l.margins.right()));
    w.writeAttribute(QStringLiteral("bottom"), num(l.margins.bottom()));
    w.writeEndElement();
    // Page and title bands first, then the sections, then the closing bands, as they print.
    auto writeBands = [&](bool closing) {
        // Within each group the bands keep their order in l.bands; Summary and PageFooter are the
        // only closing kinds.
        for (const Band &b : l.bands)
            if ((b.kind == BandKind::Summary || b.kind == BandKind::PageFooter) == closing)
                writeBand(w, b);
    };
    writeBands(false);
    for (const Section &s : l.sections) {
        w.writeStartElement(QStringLiteral("section"));
        // The source is always written, even when empty. Empty sort and query are left out and
        // read back as empty strings.
        w.writeAttribute(QStringLiteral("source"), s.source);
        if (!s.sort.isEmpty())
            w.writeAttribute(QStringLiteral("sort"), s.sort);
        if (!s.query.isEmpty())
            w.writeAttribute(QStringLiteral("query"), s.query);
        for (const Band &b : s.bands)
            writeBand(w, b);
        w.writeEndElement();
    }
    writeBands(true);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// The chain stops at the first failure, so commitComplete runs only after the whole XML was
// written. A QSaveFile that is never committed discards its temporary file and leaves the target
// as it was.
void saveLayout(const Layout &layout, const QString &path)
{
    QSaveFile f(path);
    const QByteArray xml = layoutXml(layout);
    if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size() || !commitComplete(f))
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()));
}

// Keeps the picture's aspect ratio; degenerate sizes return the box unchanged. In a 200×100 box at
// (0,0), a 400×400 picture has 4 > 2, so the width becomes 100 and the left edge 50, giving
// (50,0,100,100). An 800×200 picture instead gets the full width and a height of 50, placed at y
// 0.
QRectF fitLogo(const QRectF &box, const QSizeF &picture)
{
    const double w = box.width(), h = box.height();
    const double pw = picture.width(), ph = picture.height();
    if (pw <= 0 || ph <= 0 || w <= 0 || h <= 0)
        return box;
    QRectF r = box;
    if (ph / h > pw / w) {
        const double nw = roundHalfEven(pw / (ph / h));
        r.setWidth(nw);
        r.moveLeft(box.left() + roundHalfEven((w - nw) / 2));
    } else {
        r.setHeight(roundHalfEven(ph / (pw / w)));
        r.moveTop(0);
    }
    return r;
}

// Removes the "path: " prefix that loadLayout adds, so the path is not shown twice; the path that
// stays is shown with native separators.
Error unusableLayout(const QString &path, const Error &cause)
{
    QString reason = cause.text();
    if (reason.startsWith(path + QStringLiteral(": ")))
        reason = reason.mid(path.size() + 2);
    return Error(
        QStringLiteral("Het rapport %1 kan niet worden gebruikt.\n\n%2").arg(QDir::toNativeSeparators(path), reason));
}

// Every Error from loading becomes the message for the user; other exception types pass through
// unchanged.
Layout loadUsableLayout(const QString &path)
{
    try {
        return loadLayout(path);
    } catch (const Error &e) {
        throw unusableLayout(path, e);
    }
}

} // namespace klusvel::rpt
