#pragma once

#include <map>

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include "reports/layout.h"

class QPainter;
class QPaintDevice;

namespace klusvel::rpt {

/// Draws the texts of the pages. A report repeats the same few texts thousands of times (dates,
/// names, hours), so each is shaped once per font and drawn from its glyphs, which makes a long
/// report several times faster to write than laying out every text anew. A text wider than its
/// element is drawn smaller until it fits. A character of a script that no installed font shows is
/// drawn as a visible box, the same on screen and in the PDF.
class TextPainter final {
public:
    /// Draws `text` of element `e` in `r` (device coordinates) on page `page` (counted from 0).
    void draw(QPainter &p, const QRectF &r, const Element &e, const QString &text, int page);

    QStringList clipped; ///< the first few texts wider than their element, described
    qint64 clippedCount = 0;

private:
    struct Shaped {
        QList<QGlyphRun> runs; // empty: drawn as plain text
        double width = 0;
        double height = 0;
    };
    struct Font {
        QFont font;
        QHash<QString, Shaped> texts;
    };

    Font &fontFor(const Element &e, QPaintDevice &device);
    static const Shaped &shape(Font &font, const QString &text, QPaintDevice &device);
    void noteClipped(const Element &e, const QString &text, int page, double ratio);

    std::map<QString, Font> m_fonts;
    int m_dpi = 0;
};

} // namespace klusvel::rpt
