#include "reports/reporttext.h"

#include <algorithm>
#include <map>

#include <QFontDatabase>
#include <QPainter>
#include <QTextLayout>

namespace klusvel::rpt {

namespace {

/// Stands for a character that no installed font can show.
constexpr char16_t kNoGlyph = u'\u25A1';

/// The writing system of the fonts that show a script; Any for the scripts every font family of
/// the program covers (Latin and the signs).
QFontDatabase::WritingSystem writingSystemOf(QChar::Script script)
{
    static const std::map<QChar::Script, QFontDatabase::WritingSystem> systems = {
        {QChar::Script_Greek, QFontDatabase::Greek},       {QChar::Script_Cyrillic, QFontDatabase::Cyrillic},
        {QChar::Script_Armenian, QFontDatabase::Armenian}, {QChar::Script_Hebrew, QFontDatabase::Hebrew},
        {QChar::Script_Arabic, QFontDatabase::Arabic},     {QChar::Script_Syriac, QFontDatabase::Syriac},
        {QChar::Script_Thaana, QFontDatabase::Thaana},     {QChar::Script_Devanagari, QFontDatabase::Devanagari},
        {QChar::Script_Bengali, QFontDatabase::Bengali},   {QChar::Script_Gurmukhi, QFontDatabase::Gurmukhi},
        {QChar::Script_Gujarati, QFontDatabase::Gujarati}, {QChar::Script_Oriya, QFontDatabase::Oriya},
        {QChar::Script_Tamil, QFontDatabase::Tamil},       {QChar::Script_Telugu, QFontDatabase::Telugu},
        {QChar::Script_Kannada, QFontDatabase::Kannada},   {QChar::Script_Malayalam, QFontDatabase::Malayalam},
        {QChar::Script_Sinhala, QFontDatabase::Sinhala},   {QChar::Script_Thai, QFontDatabase::Thai},
        {QChar::Script_Lao, QFontDatabase::Lao},           {QChar::Script_Tibetan, QFontDatabase::Tibetan},
        {QChar::Script_Myanmar, QFontDatabase::Myanmar},   {QChar::Script_Georgian, QFontDatabase::Georgian},
        {QChar::Script_Khmer, QFontDatabase::Khmer},       {QChar::Script_Han, QFontDatabase::SimplifiedChinese},
        {QChar::Script_Hiragana, QFontDatabase::Japanese}, {QChar::Script_Katakana, QFontDatabase::Japanese},
        {QChar::Script_Hangul, QFontDatabase::Korean},     {QChar::Script_Ogham, QFontDatabase::Ogham},
        {QChar::Script_Runic, QFontDatabase::Runic},       {QChar::Script_Nko, QFontDatabase::Nko},
    };
    const auto it = systems.find(script);
    return it == systems.end() ? QFontDatabase::Any : it->second;
}

/// The text with each character of a script that no installed font shows made a box: the font
/// system would otherwise draw such a character as nothing on screen and as a black bar in a PDF.
QString showable(const QString &text)
{
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x370; }))
        return text;
    static QHash<int, bool> missing; // by script: no installed font shows it
    QString out;
    for (const char32_t c : text.toUcs4()) {
        const QChar::Script script = QChar::script(c);
        const QFontDatabase::WritingSystem system = writingSystemOf(script);
        auto it = missing.find(script);
        if (it == missing.end())
            it = missing.insert(script, system != QFontDatabase::Any && QFontDatabase::families(system).isEmpty());
        if (*it)
            out += QChar(kNoGlyph);
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

} // namespace

void TextPainter::draw(QPainter &p, const QRectF &r, const Element &e, const QString &text, int page)
{
    const int dpi = p.device()->logicalDpiY();
    if (dpi != m_dpi) {
        m_fonts.clear();
        m_dpi = dpi;
    }
    Font &font = fontFor(e, *p.device());
    const Shaped &shaped = shape(font, text, *p.device());
    // A text wider or higher than its element is made smaller until it fits, as on the work-order
    // page: a page never loses part of a name or a number.
    const double fit = std::min(
        {1.0, shaped.width > 0 ? r.width() / shaped.width : 1.0, shaped.height > 0 ? r.height() / shaped.height : 1.0});
    if (shaped.runs.isEmpty()) {
        QFont smaller = font.font;
        if (fit < 1.0 && fit > 0)
            smaller.setPointSizeF(font.font.pointSizeF() * fit);
        p.setFont(smaller);
        p.drawText(r, static_cast<int>(e.align | Qt::AlignVCenter | Qt::TextSingleLine), showable(text));
        if (fit <= 0)
            noteClipped(e, text, page, shaped.width / std::max(r.width(), 1e-6));
        return;
    }
    const double width = shaped.width * fit;
    double x = r.left();
    if (e.align & Qt::AlignRight)
        x = r.right() - width;
    else if (e.align & Qt::AlignHCenter)
        x = r.left() + (r.width() - width) / 2;
    const QPointF at(x, r.top() + (r.height() - shaped.height * fit) / 2);
    if (fit < 1.0) {
        p.save();
        p.translate(at);
        p.scale(fit, fit);
        for (const QGlyphRun &run : shaped.runs)
            p.drawGlyphRun(QPointF(), run);
        p.restore();
        return;
    }
    for (const QGlyphRun &run : shaped.runs)
        p.drawGlyphRun(at, run);
}

TextPainter::Font &TextPainter::fontFor(const Element &e, QPaintDevice &device)
{
    const QString key = e.fontFamily + u'\x1f' + QString::number(e.fontSize) + u'\x1f' + QChar(e.bold ? u'b' : u'-') +
                        QChar(e.italic ? u'i' : u'-');
    auto it = m_fonts.find(key);
    if (it == m_fonts.end()) {
        QFont f(e.fontFamily);
        f.setPointSizeF(e.fontSize);
        f.setBold(e.bold);
        f.setItalic(e.italic);
        it = m_fonts.emplace(key, Font{QFont(f, &device), {}}).first;
    }
    return it->second;
}

const TextPainter::Shaped &TextPainter::shape(Font &font, const QString &text, QPaintDevice &device)
{
    auto it = font.texts.find(text);
    if (it != font.texts.end())
        return *it;
    if (font.texts.size() > 50000)
        font.texts.clear(); // a report of ever new texts: keep the memory bounded
    Shaped shaped;
    const QString shown = showable(text);
    QTextLayout layout(shown, font.font, &device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    shaped.width = line.naturalTextWidth();
    shaped.height = line.height();
    // Line breaks and other control characters: as plain text, which shows them as one line.
    const bool plain = std::any_of(shown.cbegin(), shown.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
    if (!plain && layout.lineCount() == 1)
        shaped.runs = layout.glyphRuns();
    return *font.texts.insert(text, std::move(shaped));
}

void TextPainter::noteClipped(const Element &e, const QString &text, int page, double ratio)
{
    ++clippedCount;
    if (clipped.size() < 20)
        clipped << QStringLiteral("page %1, %2 at %3,%4: \"%5\" is %6 times its width")
                       .arg(page + 1)
                       .arg(elementKindName(e.kind) + (e.name.isEmpty() ? QString() : u':' + e.name))
                       .arg(e.rect.x())
                       .arg(e.rect.y())
                       .arg(text)
                       .arg(ratio, 0, 'f', 2);
}

} // namespace klusvel::rpt
