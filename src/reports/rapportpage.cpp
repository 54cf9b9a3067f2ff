/*
 * Builds the one-page work-order report as a flat list of drawing items in 1/96-inch units, then
 * paints that list on any QPainter. Each block function adds its items through Grid, which emits
 * cell fills, silver lines and texts in that order, so that later items lie over earlier ones.
 * rapportItems runs the blocks in page order, and both paintRapport and teBredeTeksten rebuild the
 * list from the same RapportWaarden. Both also use tekstVlak, so the check that flags texts too
 * wide for their cells sees the same narrowing the painter applies. writeRapportPdf sends
 * paintRapport to a PDF writer over a QSaveFile.
 */
#include "reports/rapportpage.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>
#include <QSaveFile>
#include <QTextLayout>

#include "data/errors.h"
#include "data/savefile.h"

namespace klusvel {

namespace {

// Silver is used for every grid line, white for ordinary cells, check-box faces and the page
// background.
const QColor kZilver(192, 192, 192);
// The window system's button face, as the office's screens show it.
const QColor kGrijs(240, 240, 240);
const QColor kWit(Qt::white);
// The default row height and the horizontal inset of cell texts from their cell's sides, both in
// units.
constexpr int kRijHoogte = 20;
constexpr int kTekstInspring = 3;
/// Arial 9 pt and 16 pt in units of 1/96 inch.
constexpr double kLetterEenheden = 9.0 * 96.0 / 72.0;
constexpr double kTitelEenheden = 16.0 * 96.0 / 72.0;
// Metrically the same as Arial, so texts take the widths and line breaks the layout was made for.
const QString kLetterFamilie = QStringLiteral("Liberation Sans");
// For the characters that it lacks (Chinese, Japanese, Korean, Thai, symbols): broad families, so
// that a name in any script prints instead of empty boxes.
const QStringList kTerugvalFamilies{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans Thai"),
                                    QStringLiteral("Loma"), QStringLiteral("DejaVu Sans")};

/// The page's font: Arial's twin, then the broad families for what it lacks.
QFont paginaFont(bool vet)
{
    // The primary family comes first in the list and the fallbacks follow it; without hinting and
    // kerning a text's measured width does not depend on the device that measures it.
    QFont font(kLetterFamilie);
    font.setFamilies(QStringList{kLetterFamilie} + kTerugvalFamilies);
    font.setStyleHint(QFont::SansSerif);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    font.setBold(vet);
    return font;
}

// Alignments are stored as plain ints in PaginaItem::uitlijning and OR-ed with the single-line
// flags when a text is drawn.
constexpr int kLinks = int(Qt::AlignLeft | Qt::AlignVCenter);
constexpr int kRechts = int(Qt::AlignRight | Qt::AlignVCenter);
constexpr int kMidden = int(Qt::AlignHCenter | Qt::AlignVCenter);

/// A grid printable: a silver frame and inner lines over opaque white or grey cells.
class Grid {
public:
    /// `kolommen` are the widths of all columns but the last, which takes the rest of the inner
    /// width; `rijen` the heights of all rows.
    Grid(std::vector<PaginaItem> &items, QRect rect, std::initializer_list<int> kolommen, std::vector<int> rijen)
        : m_items(items), m_rect(rect), m_rijen(std::move(rijen))
    {
        // Column boundaries start one unit inside the left frame line, and the last column ends
        // one unit before the right one. For a rect from x 0, 712 wide, with widths {71, 71, 426,
        // 71}, the boundaries are 1, 72, 143, 569, 640 and 711, which gives five columns.
        int x = rect.left() + 1;
        for (int w : kolommen) {
            m_kolomX.push_back(x);
            x += w;
        }
        m_kolomX.push_back(x);
        m_kolomX.push_back(rect.left() + rect.width() - 1);
        // Row boundaries start at the top itself, and the final boundary is taken from the rect's
        // height rather than from the sum of the rows. For {20, 60} at top 178 this gives 178, 198
        // and 258.
        int y = rect.top();
        for (int h : m_rijen) {
            m_rijY.push_back(y);
            y += h;
        }
        m_rijY.push_back(rect.top() + rect.height());
        // The per-cell state lives in flat row-major arrays. They can only be sized here, after
        // m_kolomX is complete, because kolomAantal is derived from it.
        m_grijs.assign(kolomAantal() * rijAantal(), false);
        m_tekst.assign(kolomAantal() * rijAantal(), {});
        m_uitlijning.assign(kolomAantal() * rijAantal(), kLinks);
        m_bedrag.assign(kolomAantal() * rijAantal(), false);
    }

    // Gives `aantal` rows that all share one height.
    static std::vector<int> gelijk(int aantal, int hoogte = kRijHoogte) { return std::vector<int>(aantal, hoogte); }

    std::size_t kolomAantal() const { return m_kolomX.size() - 1; }
    std::size_t rijAantal() const { return m_rijen.size(); }

    // The cell spans from its boundary to one unit before the next. In the example above, column 0
    // covers x 1 to 71.
    QRect cel(std::size_t c, std::size_t r) const
    {
        return QRect(QPoint(m_kolomX[c], m_rijY[r]), QPoint(m_kolomX[c + 1] - 1, m_rijY[r + 1] - 1));
    }

    Grid &grijs(std::size_t c, std::size_t r)
    {
        m_grijs[index(c, r)] = true;
        return *this;
    }
    Grid &grijsRij(std::size_t r)
    {
        for (std::size_t c = 0; c < kolomAantal(); ++c)
            grijs(c, r);
        return *this;
    }
    Grid &grijsKolom(std::size_t c)
    {
        for (std::size_t r = 0; r < rijAantal(); ++r)
            grijs(c, r);
        return *this;
    }
    Grid &tekst(std::size_t c, std::size_t r, const QString &t, int uitlijning = kLinks)
    {
        m_tekst[index(c, r)] = t;
        m_uitlijning[index(c, r)] = uitlijning;
        return *this;
    }
    /// An amount: right-aligned, and a number where the page becomes a workbook.
    Grid &bedrag(std::size_t c, std::size_t r, const QString &t, int uitlijning = kRechts)
    {
        tekst(c, r, t, uitlijning);
        // Only a non-empty amount is flagged, so a blank amount cell is never marked as a number.
        m_bedrag[index(c, r)] = !t.isEmpty();
        return *this;
    }
    /// Draws the row as one cell (no inner lines).
    Grid &samengevoegd(std::size_t r)
    {
        // Merged rows are looked up with std::find, so adding the same row twice changes nothing.
        m_samengevoegd.push_back(r);
        return *this;
    }

    /// Adds the grid's items: cells, lines, texts.
    void klaar()
    {
        // Must run once, after every setter call: nothing is emitted before it, and a second call
        // would add every item again. Fills come first, then inner column lines, row lines, the
        // four frame lines, and last the texts.
        for (std::size_t r = 0; r < rijAantal(); ++r)
            for (std::size_t c = 0; c < kolomAantal(); ++c)
                vlak(cel(c, r), m_grijs[index(c, r)] ? kGrijs : kWit);
        const int links = m_rect.left(), top = m_rect.top(), w = m_rect.width(), h = m_rect.height();
        // Inner column lines, left out in a row drawn as one cell.
        for (std::size_t c = 1; c < kolomAantal(); ++c)
            for (std::size_t r = 0; r < rijAantal(); ++r)
                if (!isSamengevoegd(r))
                    vlak(QRect(m_kolomX[c], m_rijY[r], 1, m_rijY[r + 1] - m_rijY[r]), kZilver);
        // Row lines and frame lines span the full rect width, including the frame columns.
        for (std::size_t r = 1; r < rijAantal(); ++r)
            vlak(QRect(links, m_rijY[r], w, 1), kZilver);
        vlak(QRect(links, top, w, 1), kZilver);
        vlak(QRect(links, top + h - 1, w, 1), kZilver);
        vlak(QRect(links, top, 1, h), kZilver);
        vlak(QRect(links + w - 1, top, 1, h), kZilver);
        for (std::size_t r = 0; r < rijAantal(); ++r) {
            for (std::size_t c = 0; c < kolomAantal(); ++c) {
                const QString &t = m_tekst[index(c, r)];
                if (t.isEmpty())
                    continue;
                // The text box is the cell inset by 3 units at the sides and 1 at the top. In a
                // merged row it reaches across to the last column boundary.
                QRect binnen = cel(c, r).adjusted(kTekstInspring, 1, -kTekstInspring, 0);
                if (isSamengevoegd(r))
                    binnen.setRight(m_kolomX.back() - 1 - kTekstInspring);
                PaginaItem item;
                item.soort = PaginaItem::Soort::Tekst;
                item.rect = binnen;
                item.tekst = t;
                item.uitlijning = m_uitlijning[index(c, r)];
                // The clip box is the text box widened back by the inset, i.e. the cell, or the
                // whole merged row. tekstVlak may fill all of it.
                item.knip = binnen.adjusted(-kTekstInspring, -1, kTekstInspring, 0);
                item.bedrag = m_bedrag[index(c, r)];
                m_items.push_back(std::move(item));
            }
        }
    }

private:
    std::size_t index(std::size_t c, std::size_t r) const { return r * kolomAantal() + c; }
    bool isSamengevoegd(std::size_t r) const
    {
        return std::find(m_samengevoegd.begin(), m_samengevoegd.end(), r) != m_samengevoegd.end();
    }
    void vlak(const QRect &rect, const QColor &kleur)
    {
        PaginaItem item;
        item.soort = PaginaItem::Soort::Vlak;
        item.rect = rect;
        item.kleur = kleur;
        m_items.push_back(std::move(item));
    }

    // Items are appended straight into the caller's vector, so a Grid must not outlive that
    // vector.
    std::vector<PaginaItem> &m_items;
    QRect m_rect;
    std::vector<int> m_rijen;
    std::vector<int> m_kolomX;
    std::vector<int> m_rijY;
    std::vector<bool> m_grijs;
    std::vector<QString> m_tekst;
    std::vector<int> m_uitlijning;
    std::vector<bool> m_bedrag;
    std::vector<std::size_t> m_samengevoegd;
};

// Adds an item without a clip box, so tekstVlak never narrows it unless the caller sets `knip`
// afterwards, as soortWerkBlok does.
void voegToe(std::vector<PaginaItem> &items, PaginaItem::Soort soort, QRect rect, QString tekst = {},
             int uitlijning = kLinks)
{
    PaginaItem item;
    item.soort = soort;
    item.rect = rect;
    item.tekst = std::move(tekst);
    item.uitlijning = uitlijning;
    items.push_back(std::move(item));
}

// A null image or an empty rect adds nothing, so a missing logo or signature leaves its box blank.
void plaatje(std::vector<PaginaItem> &items, QRect rect, const QImage &image)
{
    if (image.isNull() || rect.isEmpty())
        return;
    PaginaItem item;
    item.soort = PaginaItem::Soort::Plaatje;
    item.rect = rect;
    item.plaatje = image;
    items.push_back(std::move(item));
}

/// A heading bar and its parts grid.
void onderdelenBlok(std::vector<PaginaItem> &items, const OnderdelenBlok &blok, const QString &kop,
                    const std::vector<OnderdeelRij> &rijen)
{
    if (!blok.zichtbaar)
        return;
    // The heading bar is a single grey cell the full 712 units wide, placed at kopTop.
    Grid(items, QRect(0, blok.kopTop, 712, kRijHoogte), {}, Grid::gelijk(1)).grijsRij(0).tekst(0, 0, kop).klaar();
    // Five columns: four of the given widths and an amount column that takes the remaining 71
    // units. Row 0 holds the grey column headings.
    Grid grid(items, QRect(0, blok.gridTop, 712, kRijHoogte * blok.rijen), {71, 71, 426, 71}, Grid::gelijk(blok.rijen));
    grid.grijsRij(0)
        .tekst(0, 0, QStringLiteral("Bestelnr"))
        .tekst(1, 0, QStringLiteral("Aantal"))
        .tekst(2, 0, QStringLiteral("Omschrijving"))
        .tekst(3, 0, QStringLiteral("Prijs"), kRechts);
    // Only blok.rijen - 1 parts fit under the heading row; further parts are not printed. For
    // example, 3 parts in a 4-row block all show, while 5 would show 3.
    const std::size_t plaats = std::min<std::size_t>(rijen.size(), static_cast<std::size_t>(blok.rijen - 1));
    for (std::size_t j = 0; j < plaats; ++j) {
        for (std::size_t c = 0; c < 3; ++c)
            grid.tekst(c, j + 1, rijen[j][c]);
        // Price and amount are flagged as amounts, while order number, count and description stay
        // plain text.
        grid.bedrag(3, j + 1, rijen[j][3]).bedrag(4, j + 1, rijen[j][4]);
    }
    grid.klaar();
}

int halfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// A text narrower than this share of its width would be hard to read: beyond it the letters get
// smaller as well.
constexpr double kSmalsteLetters = 0.6;

/// The width of a single-line text of the page, in units, at the page's font. Measured at a
/// printer's resolution without hinting, so that it holds on every device.
double tekstBreedte(const QString &tekst, bool titel)
{
    // The 1×1 image is built once and serves only as a 1200 dpi device (47244 dots per metre) for
    // the font metrics. The width it measures in device pixels is converted to units by × 96 /
    // 1200.
    static const QImage apparaat = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(47244); // 1200 dots per inch
        image.setDotsPerMeterY(47244);
        return image;
    }();
    QFont font = paginaFont(titel);
    // Units become points by × 72 / 96, so 12 units is 9 pt.
    font.setPointSizeF((titel ? kTitelEenheden : kLetterEenheden) * 72.0 / 96.0);
    return QFontMetricsF(font, &apparaat).horizontalAdvance(tekst) * 96.0 / 1200.0;
}

QFont rapportFont(const QPaintDevice &device, double eenheden, double schaal, bool vet)
{
    QFont font = paginaFont(vet);
    // In points of the device, so the size holds for any resolution.
    font.setPointSizeF(eenheden * schaal * 72.0 / device.logicalDpiY());
    return font;
}

/// Lays out `tekst` wrapped at the box's width and draws the lines that fit in its height whole.
void memo(QPainter &painter, const QRectF &box, const QString &tekst)
{
    QString regels = tekst;
    // CRLF is replaced first and then lone CR, so that each line break splits exactly once into
    // paragraphs.
    regels.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QTextOption option;
    // Words wrap at spaces, and a word longer than the box breaks anywhere.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qreal y = 0;
    for (const QString &alinea : regels.split(u'\n')) {
        QTextLayout layout(alinea, painter.font(), painter.device());
        layout.setTextOption(option);
        layout.beginLayout();
        std::vector<QTextLine> passend;
        bool vol = false;
        // `y` carries over from one paragraph to the next. A line that would pass the box bottom
        // (allowing 0.01 for rounding) ends the layout, and after the lines that fit are drawn, no
        // later paragraph is drawn.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(box.width());
            if (y + line.height() > box.height() + 0.01) {
                vol = true;
                break;
            }
            line.setPosition(QPointF(0, y));
            y += line.height();
            passend.push_back(line);
        }
        layout.endLayout();
        // Line positions are relative, so each line is drawn offset by the box's top-left corner.
        for (const QTextLine &line : passend)
            line.draw(&painter, box.topLeft());
        if (vol)
            return;
    }
}

} // namespace

OnderdelenIndeling onderdelenIndeling(int benodigd)
{
    // Values outside 0 to 13 are clamped. At 13 only the needed block shows, and at 0 only the
    // used block, each with 16 rows at the same place.
    const int n = std::clamp(benodigd, 0, 13);
    OnderdelenIndeling indeling;
    if (n == 13) {
        indeling.benodigd = {true, 473, 492, 16};
        return indeling;
    }
    if (n == 0) {
        indeling.gebruikt = {true, 473, 492, 16};
        return indeling;
    }
    // For 1 to 12 needed parts the used grid gets 14 - n rows. With n = 3 it has 11 rows ending at
    // 712, the needed heading starts at 711 and its 4-row grid runs from 730 to 810.
    indeling.gebruikt = {true, 473, 492, 14 - n};
    // Starting one unit higher makes the needed heading's top line lie on the used grid's bottom
    // line.
    const int kop = indeling.gebruikt.bodem() - 1;
    indeling.benodigd = {true, kop, kop + 19, n + 1};
    return indeling;
}

QRect fitLogoBox(const QRect &box, const QSize &picture)
{
    if (picture.isEmpty() || box.isEmpty())
        return box;
    const double w = box.width(), h = box.height(), pw = picture.width(), ph = picture.height();
    QRect fitted = box;
    // The picture is relatively taller when its height ratio exceeds its width ratio; then the
    // width shrinks and the box is centred horizontally. For a 496×97 box and a 200×100 picture,
    // the width becomes 194 and the box moves right by 151.
    if (ph / h > pw / w) {
        const int breedte = halfEven(pw / (ph / h));
        fitted.moveLeft(box.left() + halfEven((w - breedte) / 2.0));
        fitted.setWidth(breedte);
    } else {
        const int hoogte = halfEven(ph / (pw / w));
        fitted.moveTop(box.top() + halfEven((h - hoogte) / 2.0));
        fitted.setHeight(hoogte);
    }
    return fitted;
}

namespace {

/// Logo, title, number and date, e-mail.
void kopBlok(std::vector<PaginaItem> &items, const RapportWaarden &v)
{
    // An outer 712×100 frame, the logo, and then a right-hand frame at x 498 drawn over the outer
    // one. The title has no clip box, so it is never narrowed.
    Grid(items, QRect(0, 0, 712, 100), {}, Grid::gelijk(1, 100)).klaar();
    plaatje(items, v.logoBox, v.logo);
    Grid(items, QRect(498, 0, 214, 100), {}, Grid::gelijk(1, 100)).klaar();
    PaginaItem titel;
    titel.soort = PaginaItem::Soort::Tekst;
    titel.rect = QRect(504, 20, 201, 25);
    titel.tekst = QStringLiteral("Klusvel");
    titel.uitlijning = kMidden;
    titel.titel = true;
    items.push_back(titel);
    // The work-order number gets the first 71 units and the date the rest. This row and the e-mail
    // row overlap by one unit, so their frame lines coincide.
    Grid(items, QRect(498, 61, 214, 20), {71}, Grid::gelijk(1)).tekst(0, 0, v.bonnr).tekst(1, 0, v.datum).klaar();
    Grid(items, QRect(498, 80, 214, 20), {}, Grid::gelijk(1)).tekst(0, 0, v.email).klaar();
}

/// The identification, and the work done.
void algemeenBlok(std::vector<PaginaItem> &items, const RapportWaarden &v)
{
    // Starting at 99 makes the grid's top line lie on the header's bottom line. Columns 0 and 2
    // are the grey label columns.
    Grid algemeen(items, QRect(0, 99, 712, 80), {142, 213, 142}, Grid::gelijk(4));
    algemeen.grijsKolom(0).grijsKolom(2);
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            algemeen.tekst(c, r, v.algemeen[r][c]);
    algemeen.klaar();

    // A 20-unit heading row over a 60-unit row; the memo item is placed inside that second row,
    // clear of its lines.
    Grid(items, QRect(0, 178, 712, 80), {}, {20, 60}).grijsRij(0).tekst(0, 0, v.werkzaamhedenKop).klaar();
    voegToe(items, PaginaItem::Soort::Memo, QRect(2, 204, 704, 49), v.werkzaamheden);
}

/// The kind of work: nine check boxes with their labels.
void soortWerkBlok(std::vector<PaginaItem> &items, const RapportWaarden &v)
{
    // Row 0 is a grey bar drawn as one cell, and column 0 is grey down the grid.
    Grid(items, QRect(0, 256, 712, 80), {71, 213, 213}, Grid::gelijk(4))
        .grijsRij(0)
        .samengevoegd(0)
        .grijsKolom(0)
        .klaar();
    const int boxX[3] = {80, 292, 504};
    const int boxY[3] = {278, 297, 316};
    for (std::size_t i = 0; i < 9; ++i) {
        // The boxes run in reading order: i % 3 picks the column and i / 3 the row, so i = 5 sits
        // at (504, 297).
        const int x = boxX[i % 3], y = boxY[i / 3];
        PaginaItem vinkje;
        vinkje.soort = PaginaItem::Soort::Vinkje;
        vinkje.rect = QRect(x, y, 17, 17);
        vinkje.aan = v.type[i];
        items.push_back(vinkje);
        // As wide as its text, up to the next check box or the grid's edge.
        const int einde = i % 3 < 2 ? boxX[i % 3 + 1] - 6 : 712 - kTekstInspring;
        if (!v.typeLabels[i].isEmpty()) {
            voegToe(items, PaginaItem::Soort::Tekst, QRect(x + 24, y, einde - (x + 24), 17), v.typeLabels[i]);
            // The label's own rect becomes its clip box, so tekstVlak narrows a long label to fit
            // it.
            items.back().knip = items.back().rect;
        }
    }
}

/// The grey bar and the week.
void weekBlok(std::vector<PaginaItem> &items, const RapportWaarden &v)
{
    Grid(items, QRect(0, 335, 712, 20), {}, Grid::gelijk(1)).grijsRij(0).klaar();
    // Nine 71-unit columns plus a tenth that takes the rest (also 71 units). Columns 0 to 8 hold
    // text and column 9 holds amounts.
    Grid week(items, QRect(0, 354, 712, 120), {71, 71, 71, 71, 71, 71, 71, 71, 71}, Grid::gelijk(6));
    week.grijsRij(0).grijsKolom(0);
    for (std::size_t c = 0; c < 9; ++c)
        for (std::size_t r = 0; r < 6; ++r)
            week.tekst(c, r, v.week[c][r]);
    // The amount column's heading is set as plain text, so it is not flagged as an amount.
    week.tekst(9, 0, v.week[9][0], v.weekBedragRechts ? kRechts : kLinks);
    for (std::size_t r = 1; r < 6; ++r)
        week.bedrag(9, r, v.week[9][r], v.weekBedragRechts ? kRechts : kLinks);
    week.klaar();
}

/// Remarks and totals, then the parts blocks: a parts grid of 16 rows lies over the top of the
/// remarks block.
void opmerkingenEnOnderdelenBlok(std::vector<PaginaItem> &items, const RapportWaarden &v)
{
    Grid(items, QRect(0, 809, 712, 80), {}, {20, 60}).grijsRij(0).tekst(0, 0, v.opmerkingenKop).klaar();
    // The memo is only 560 units wide, which leaves room for the totals grid at x 569.
    voegToe(items, PaginaItem::Soort::Memo, QRect(2, 832, 560, 49), v.opmerkingen);
    Grid totaal(items, QRect(569, 809, 143, 80), {71}, Grid::gelijk(4));
    totaal.grijsRij(0).grijsKolom(0);
    for (std::size_t r = 0; r < 4; ++r)
        totaal.tekst(0, r, v.totaal[r][0], kRechts).bedrag(1, r, v.totaal[r][1]);
    totaal.klaar();
    // The parts blocks come after the remarks, so a 16-row grid reaching 812 lies over the
    // remarks' top line at 809.
    onderdelenBlok(items, v.indeling.gebruikt, v.gebruiktKop, v.gebruikt);
    onderdelenBlok(items, v.indeling.benodigd, v.benodigdKop, v.benodigd);
}

/// Signatures and footer.
void voetBlok(std::vector<PaginaItem> &items, const RapportWaarden &v)
{
    // Three heading cells: 355 units for the client, 142 units for the caption and the rest for
    // the name. Only the first two are grey.
    Grid(items, QRect(0, 888, 712, 20), {355, 142}, Grid::gelijk(1))
        .grijs(0, 0)
        .grijs(1, 0)
        .tekst(0, 0, v.handtekeningKop[0])
        .tekst(1, 0, v.handtekeningKop[1])
        .tekst(2, 0, v.handtekeningKop[2])
        .klaar();
    Grid(items, QRect(0, 907, 712, 80), {355}, Grid::gelijk(1, 80)).klaar();
    plaatje(items, QRect(8, 912, 345, 65), v.handtekening1);
    plaatje(items, QRect(360, 912, 345, 65), v.handtekening2);
    // The footer is one grey column of three rows, with centred texts.
    Grid footer(items, QRect(0, 986, 712, 60), {}, Grid::gelijk(3));
    footer.grijsKolom(0);
    for (std::size_t r = 0; r < 3; ++r)
        footer.tekst(0, r, v.footer[r], kMidden);
    footer.klaar();
}

} // namespace

// The block order sets the stacking. The list is rebuilt on every call, so it always reflects the
// current values.
std::vector<PaginaItem> rapportItems(const RapportWaarden &v)
{
    std::vector<PaginaItem> items;
    items.reserve(700);
    kopBlok(items, v);
    algemeenBlok(items, v);
    soortWerkBlok(items, v);
    weekBlok(items, v);
    opmerkingenEnOnderdelenBlok(items, v);
    voetBlok(items, v);
    return items;
}

namespace {

/// A grid line also as a line of one screen pixel: a preview shrinks the page after it is painted,
/// and a line one unit wide would shrink below a pixel and vanish. On paper and in a PDF it lies
/// within the line itself.
void haarlijn(QPainter &painter, const QRectF &r, const QColor &kleur)
{
    QPen pen(kleur, 1);
    // A cosmetic pen stays one device pixel wide whatever the painter's transform, and the line
    // runs through the centre along the rect's longer side.
    pen.setCosmetic(true);
    painter.save();
    painter.setPen(pen);
    if (r.width() <= r.height())
        painter.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
    else
        painter.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    painter.restore();
}

} // namespace

void paintRapport(QPainter &painter, const QRectF &sheet, const RapportWaarden &waarden)
{
    // The number of device units per page unit. A sheet 9921 pixels wide gives about 12.5.
    const double schaal = sheet.width() / kA4BreedteEenheden;
    // The 10 mm margin is added here, scaled to the device, so `sheet` itself can be the whole A4
    // page.
    const QPointF oorsprong = sheet.topLeft() + QPointF(kMargeEenheden, kMargeEenheden) * schaal;
    const auto naar = [&](const QRect &r) {
        return QRectF(oorsprong.x() + r.x() * schaal, oorsprong.y() + r.y() * schaal, r.width() * schaal,
                      r.height() * schaal);
    };
    const QFont normaal = rapportFont(*painter.device(), kLetterEenheden, schaal, false);
    const QFont titel = rapportFont(*painter.device(), kTitelEenheden, schaal, true);

    painter.save();
    // Antialiasing is off so fills and lines stay crisp. Smooth transformation is on so that
    // scaled logos and signatures do not look jagged.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.fillRect(naar(QRect(0, 0, 718, 1051)), kWit);
    for (const PaginaItem &item : rapportItems(waarden)) {
        const QRectF r = naar(item.rect);
        switch (item.soort) {
        case PaginaItem::Soort::Vlak:
            painter.fillRect(r, item.kleur);
            // Only one-unit-wide or one-unit-high fills, the grid lines, also get a hairline.
            if (item.rect.width() == 1 || item.rect.height() == 1)
                haarlijn(painter, r, item.kleur);
            break;
        case PaginaItem::Soort::Tekst: {
            painter.setPen(Qt::black);
            painter.setFont(item.titel ? titel : normaal);
            double sx = 1.0, sy = 1.0;
            tekstVlak(item, &sx, &sy);
            if (sx < 1.0) {
                // Drawn narrower, within its own rectangle, so that all of it shows.
                painter.save();
                painter.translate(r.topLeft());
                // Under the scale, the text rect is divided by the same factors, so that after
                // scaling it covers `r` again and the alignment still applies within it.
                painter.scale(sx, sy);
                painter.drawText(QRectF(0, 0, r.width() / sx, r.height() / sy),
                                 item.uitlijning | Qt::TextSingleLine | Qt::TextDontClip, item.tekst);
                painter.restore();
            } else {
                // TextDontClip lets glyphs that overhang slightly still show; fitting is left to
                // tekstVlak.
                painter.drawText(r, item.uitlijning | Qt::TextSingleLine | Qt::TextDontClip, item.tekst);
            }
            break;
        }
        case PaginaItem::Soort::Memo:
            painter.setPen(Qt::black);
            painter.setFont(normaal);
            memo(painter, r, item.tekst);
            break;
        case PaginaItem::Soort::Vinkje: {
            painter.setPen(Qt::NoPen);
            painter.fillRect(r, kWit);
            // The check-box frame is one unit thick, drawn as four black fills.
            const double d = schaal;
            painter.fillRect(QRectF(r.left(), r.top(), r.width(), d), Qt::black);
            painter.fillRect(QRectF(r.left(), r.bottom() - d, r.width(), d), Qt::black);
            painter.fillRect(QRectF(r.left(), r.top(), d, r.height()), Qt::black);
            painter.fillRect(QRectF(r.right() - d, r.top(), d, r.height()), Qt::black);
            if (item.aan) {
                // A hook, 3 units wide, kept 3 units inside the frame.
                QPen pen(Qt::red, 3 * schaal, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
                painter.setPen(pen);
                painter.setRenderHint(QPainter::Antialiasing, true);
                const QRectF binnen = r.adjusted(4.5 * d, 4.5 * d, -4.5 * d, -4.5 * d);
                // The hook goes from 55% down the left edge to 40% across the bottom, then up to
                // the top-right corner.
                const QPointF hoek[3] = {
                    QPointF(binnen.left(), binnen.top() + binnen.height() * 0.55),
                    QPointF(binnen.left() + binnen.width() * 0.4, binnen.bottom()),
                    QPointF(binnen.right(), binnen.top()),
                };
                painter.drawPolyline(hoek, 3);
                // Antialiasing is turned off again so that the fills that follow stay crisp.
                painter.setRenderHint(QPainter::Antialiasing, false);
            }
            break;
        }
        case PaginaItem::Soort::Plaatje:
            painter.drawImage(r, item.plaatje);
            break;
        }
    }
    painter.restore();
}

QRectF tekstVlak(const PaginaItem &item, double *schaalX, double *schaalY)
{
    double sx = 1.0, sy = 1.0;
    const QRectF rect(item.rect);
    // Only texts with a clip box are narrowed. A width of 120 in a 100-unit rect gives sx 0.829
    // and sy 1, while 200 gives sx 0.4975 and sy 0.829.
    const double breedte = tekstBreedte(item.tekst, item.titel);
    if (!item.knip.isEmpty() && breedte > rect.width()) {
        // A hair under the room, so that rounding on the device never takes the last pixel.
        sx = rect.width() / breedte * 0.995;
        sy = std::min(1.0, sx / kSmalsteLetters);
    }
    if (schaalX)
        *schaalX = sx;
    if (schaalY)
        *schaalY = sy;
    const double getekend = breedte * sx;
    double links = rect.left();
    // The returned rect has the drawn width and is placed by the alignment: from the left edge,
    // against the right side, or centred in the rect.
    if (item.uitlijning & Qt::AlignRight)
        links = rect.right() + 1 - getekend;
    else if (item.uitlijning & Qt::AlignHCenter)
        links = rect.left() + (rect.width() - getekend) / 2;
    return QRectF(links, rect.top(), getekend, rect.height());
}

QStringList teBredeTeksten(const RapportWaarden &waarden)
{
    QStringList teBreed;
    for (const PaginaItem &item : rapportItems(waarden)) {
        // Only texts with a clip box are checked. An entry is added when the drawn rect reaches
        // more than 0.01 unit past either side of that box.
        if (item.soort != PaginaItem::Soort::Tekst || item.knip.isEmpty())
            continue;
        const QRectF vlak = tekstVlak(item);
        const QRectF cel(item.knip);
        if (vlak.left() < cel.left() - 0.01 || vlak.right() > cel.left() + cel.width() + 0.01)
            teBreed << QStringLiteral("%1: %2 > %3").arg(item.tekst).arg(vlak.width()).arg(cel.width());
    }
    return teBreed;
}

QString cannotCreateFileText(const QString &fileName)
{
    return QStringLiteral("Cannot create file \"%1\". The file may be in use by another application.").arg(fileName);
}

void writeRapportPdf(const QString &fileName, const RapportWaarden &waarden)
{
    // Output goes through QSaveFile, so an existing file is only replaced when commitComplete
    // accepts the finished data.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(cannotCreateFileText(fileName));
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Klusvel DeskTop"));
        writer.setTitle(QStringLiteral("Klusvel ") + waarden.bonnr);
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_4);
        // The layout has no margins, so the painter covers the whole sheet and paintRapport places
        // the 10 mm margin itself.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter;
        if (!painter.begin(&writer))
            throw Error(cannotCreateFileText(fileName));
        // The sheet is the writer's full page in device units, which sets schaal for the whole
        // page.
        paintRapport(painter, QRectF(0, 0, writer.width(), writer.height()), waarden);
        if (!painter.end())
            throw Error(cannotCreateFileText(fileName));
    }
    if (!commitComplete(file))
        throw Error(cannotCreateFileText(fileName));
}

} // namespace klusvel
