#pragma once

// The one-page work-order report, free of widgets: the values it prints, where each element stands
// on the page, and one routine that paints it on any device (screen preview, printer, PDF), so that
// what the office sees is what the client gets.
//
// Positions are in units of 1/96 inch from the top-left corner of the printable area, which lies
// 10 mm from the left and top edges of an A4 sheet.

#include <array>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QPainter;
class QRectF;

namespace klusvel {

/// A4 in units of 1/96 inch, and the 10 mm margin around the printed band.
inline constexpr double kA4BreedteEenheden = 210.0 / 25.4 * 96.0;
inline constexpr double kA4HoogteEenheden = 297.0 / 25.4 * 96.0;
inline constexpr double kMargeEenheden = 10.0 / 25.4 * 96.0;

/// The logo box as designed; each report fits it to the logo, the settings dialog puts it back.
inline constexpr QRect kLogoBoxOntwerp{1, 1, 496, 97};

/// Where one of the two parts blocks (heading bar and grid) stands; rows include the heading row.
struct OnderdelenBlok {
    bool zichtbaar = false;
    int kopTop = 0;
    int gridTop = 0;
    int rijen = 0;
    int bodem() const { return gridTop + 20 * rijen; }
};

struct OnderdelenIndeling {
    OnderdelenBlok gebruikt;
    OnderdelenBlok benodigd;
};

/// The split of the parts space between the used and the needed parts for `benodigd` needed parts
/// (0 to 13): the used block never moves; with both shown the needed grid always ends at 810.
OnderdelenIndeling onderdelenIndeling(int benodigd);

/// The logo box fitted to a picture of `picture` size, starting from `box`: the side that is
/// relatively too long shrinks and the box moves by half the difference, both rounded half to
/// even. Returns `box` unchanged for an empty picture or box.
QRect fitLogoBox(const QRect &box, const QSize &picture);

/// One part line as printed: order number, count, description, price, amount.
using OnderdeelRij = std::array<QString, 5>;

/// Everything the page prints; the page holds nothing else.
struct RapportWaarden {
    QImage logo;
    QRect logoBox = kLogoBoxOntwerp;
    QString bonnr;
    QString datum;
    QString email;
    /// Identification, [row][column].
    std::array<std::array<QString, 4>, 4> algemeen;
    QString werkzaamhedenKop;
    QString werkzaamheden;
    /// Kind of work, in the order left to right, top to bottom.
    std::array<bool, 9> type{};
    std::array<QString, 9> typeLabels;
    /// Week grid, [column][row].
    std::array<std::array<QString, 6>, 10> week;
    /// The amount column is right-aligned only when it shows amounts.
    bool weekBedragRechts = false;
    OnderdelenIndeling indeling = onderdelenIndeling(0);
    QString gebruiktKop;
    QString benodigdKop;
    std::vector<OnderdeelRij> gebruikt;
    std::vector<OnderdeelRij> benodigd;
    QString opmerkingenKop;
    QString opmerkingen;
    /// Totals grid, [row][column].
    std::array<std::array<QString, 2>, 4> totaal;
    /// Signature headings: the client's, the mechanic's caption, the mechanic's name.
    std::array<QString, 3> handtekeningKop;
    QImage handtekening1;
    QImage handtekening2;
    std::array<QString, 3> footer;
};

/// One thing drawn on the page, in units; the page is these items drawn in order.
struct PaginaItem {
    enum class Soort { Vlak, Tekst, Memo, Vinkje, Plaatje };
    Soort soort = Soort::Vlak;
    QRect rect;
    QColor kleur;
    QString tekst;
    int uitlijning = 0; ///< Qt::Alignment flags of a text
    bool titel = false;
    bool aan = false;
    QImage plaatje;
    /// The cell a text stays inside: a text wider than the room its cell leaves is drawn narrower
    /// (and, when much too wide, smaller) so that all of it shows. Empty for texts that are known
    /// to fit (the title).
    QRect knip;
    /// An amount (two decimals, decimal comma): a number in the workbook.
    bool bedrag = false;
};

/// The page as items, in drawing order (later items lie over earlier ones).
std::vector<PaginaItem> rapportItems(const RapportWaarden &waarden);

/// Paints the page on `painter`, whose device shows a whole A4 sheet in `sheet` (device
/// coordinates; the painter's transform is left as it is).
void paintRapport(QPainter &painter, const QRectF &sheet, const RapportWaarden &waarden);

/// Where a text item is drawn, in units: its own rectangle, narrowed around its alignment when
/// the text at the page's font is wider than that; `schaalX` and `schaalY` get how much the text is
/// narrowed and lowered (1 when it fits).
QRectF tekstVlak(const PaginaItem &item, double *schaalX = nullptr, double *schaalY = nullptr);

/// The page's own check: the texts of the page that would not show whole in their cells, each as
/// "text: drawn width > room" in units. Empty for a page on which every text shows whole.
QStringList teBredeTeksten(const RapportWaarden &waarden);

/// Writes the page as a one-page A4 PDF file, replacing an older file only once the new one is
/// complete. Throws Error when the file cannot be created.
void writeRapportPdf(const QString &fileName, const RapportWaarden &waarden);

/// The error text of an output file that cannot be created.
QString cannotCreateFileText(const QString &fileName);

} // namespace klusvel
