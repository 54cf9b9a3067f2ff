#include "reports/rapportxlsx.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include <xlsxwriter.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "data/cnumeric.h"
#include "data/errors.h"
#include "data/savefile.h"
#include "reports/rapportpage.h"
#include "spreadsheets/spreadsheetexport.h"

namespace klusvel {

namespace {

/// The index of the last edge at or before `v`.
std::size_t plaatsVan(const std::vector<int> &randen, int v)
{
    const auto it = std::upper_bound(randen.begin(), randen.end(), v);
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, (it - randen.begin()) - 1));
}

// Elements whose tops lie closer than a line of text share a row: a text 2 units below another
// element's top would otherwise get a row too low to show it. A row that holds a text is at least
// one line of the page's font high.
constexpr int kRegelHoogte = 16;
// A digit of the workbook's standard font (Calibri 11) and the room around a cell's text, in pixels.
constexpr int kCijferBreedte = 7;
constexpr int kCelMarge = 10;

/// Row tops: the tops of the elements, those closer than a line to the one before taken together.
std::vector<int> rijRanden(const std::set<int> &toppen)
{
    std::vector<int> randen;
    for (int top : toppen)
        if (randen.empty() || top - randen.back() >= kRegelHoogte)
            randen.push_back(top);
    return randen;
}

/// An amount as the page prints it ("-1234,50") as a number.
std::optional<double> bedragWaarde(const QString &tekst)
{
    bool ok = false;
    const double waarde = QString(tekst).replace(u',', u'.').toDouble(&ok);
    return ok ? std::optional<double>(waarde) : std::nullopt;
}

/// What the workbook shows of the page: its pictures and the texts that are not empty.
std::vector<PaginaItem> werkboekItems(const RapportWaarden &waarden)
{
    using S = PaginaItem::Soort;
    std::vector<PaginaItem> items = rapportItems(waarden);
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](const PaginaItem &i) {
                                   return !(i.soort == S::Plaatje ||
                                            ((i.soort == S::Tekst || i.soort == S::Memo) && !i.tekst.isEmpty()));
                               }),
                items.end());
    return items;
}

/// The sheet's columns and rows: they start where the page's elements start, so the sheet reads
/// like the page.
struct Raster {
    std::vector<int> kolommen;
    std::vector<int> rijen;
    std::set<std::size_t> tekstRijen; // the rows that hold a text

    explicit Raster(const std::vector<PaginaItem> &items)
    {
        std::set<int> xs{0}, ys{0};
        for (const PaginaItem &i : items) {
            xs.insert(i.rect.left());
            ys.insert(i.rect.top());
        }
        kolommen.assign(xs.begin(), xs.end());
        rijen = rijRanden(ys);
        for (const PaginaItem &i : items)
            if (i.soort != PaginaItem::Soort::Plaatje)
                tekstRijen.insert(plaatsVan(rijen, i.rect.top()));
    }

    lxw_col_t kolom(const PaginaItem &i) const { return static_cast<lxw_col_t>(plaatsVan(kolommen, i.rect.left())); }
    lxw_row_t rij(const PaginaItem &i) const { return static_cast<lxw_row_t>(plaatsVan(rijen, i.rect.top())); }
};

/// Each column as wide and each row as high as the page's room up to the next one.
void zetMaten(lxw_worksheet *sheet, const Raster &raster, const std::vector<PaginaItem> &items)
{
    const std::vector<int> &kolommen = raster.kolommen;
    const std::vector<int> &rijen = raster.rijen;
    // A number too wide for its column shows as "###", so a column of amounts is at least as wide as
    // its widest amount with its thousands separators.
    std::vector<int> minimaal(kolommen.size(), 1);
    for (const PaginaItem &i : items)
        if (i.bedrag) {
            int &m = minimaal[raster.kolom(i)];
            m = std::max(m, kCijferBreedte * static_cast<int>(i.tekst.size() + i.tekst.size() / 3) + kCelMarge);
        }
    for (std::size_t c = 0; c < kolommen.size(); ++c) {
        const int einde = c + 1 < kolommen.size() ? kolommen[c + 1] : 718;
        worksheet_set_column_pixels(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                    static_cast<uint32_t>(std::max(minimaal[c], einde - kolommen[c])), nullptr);
    }
    for (std::size_t r = 0; r < rijen.size(); ++r) {
        const int einde = r + 1 < rijen.size() ? rijen[r + 1] : 1051;
        const int minimum = raster.tekstRijen.count(r) ? kRegelHoogte : 1;
        worksheet_set_row_pixels(sheet, static_cast<lxw_row_t>(r),
                                 static_cast<uint32_t>(std::max(minimum, einde - rijen[r])), nullptr);
    }
}

/// Puts a picture over its cell at the size it has on the page; its PNG is kept in `plaatjes` until
/// the workbook is written.
void voegPlaatjeToe(lxw_worksheet *sheet, const Raster &raster, const PaginaItem &i, std::vector<QByteArray> &plaatjes)
{
    QImage image = i.plaatje;
    // 96 dots per inch, so a scale of 1 is one unit of the page per pixel.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return;
    plaatjes.push_back(png);
    lxw_image_options options{};
    options.x_scale = static_cast<double>(i.rect.width()) / image.width();
    options.y_scale = static_cast<double>(i.rect.height()) / image.height();
    options.object_position = LXW_OBJECT_DONT_MOVE_DONT_SIZE;
    worksheet_insert_image_buffer_opt(sheet, raster.rij(i), raster.kolom(i),
                                      reinterpret_cast<const unsigned char *>(plaatjes.back().constData()),
                                      static_cast<size_t>(plaatjes.back().size()), &options);
}

/// The line that names a text written cut: its cell and how it begins.
QString ingekortRegel(lxw_row_t rij, lxw_col_t kolom, const QString &tekst)
{
    char cel[16];
    lxw_rowcol_to_cell(cel, rij, kolom);
    constexpr qsizetype kBegin = 30;
    const QString begin = tekst.left(kBegin).simplified();
    return QStringLiteral("cel %1: \"%2%3\"")
        .arg(QString::fromLatin1(cel), begin, tekst.size() > kBegin ? QStringLiteral("...") : QString());
}

/// Writes the texts, amounts and pictures into their cells.
void schrijfItems(lxw_workbook *workbook, lxw_worksheet *sheet, const Raster &raster,
                  const std::vector<PaginaItem> &items, std::vector<QByteArray> &plaatjes, QStringList &ingekort)
{
    // Texts stand at the top of their rows, as on the page (a row reaches down to the next
    // element, which may lie far below); amounts are numbers, shown with two decimals as the
    // program shows money.
    lxw_format *tekst = workbook_add_format(workbook);
    format_set_align(tekst, LXW_ALIGN_VERTICAL_TOP);
    lxw_format *geld = workbook_add_format(workbook);
    format_set_num_format(geld, "#,##0.00");
    format_set_align(geld, LXW_ALIGN_VERTICAL_TOP);
    for (const PaginaItem &i : items) {
        if (i.soort == PaginaItem::Soort::Plaatje) {
            voegPlaatjeToe(sheet, raster, i, plaatjes);
        } else if (const auto waarde = i.bedrag ? bedragWaarde(i.tekst) : std::nullopt) {
            worksheet_write_number(sheet, raster.rij(i), raster.kolom(i), *waarde, geld);
        } else {
            // The remarks can be longer than a cell holds; the page itself shows far less of them.
            bool cut = false;
            const QString past = textForCell(i.tekst, &cut);
            if (cut)
                ingekort << ingekortRegel(raster.rij(i), raster.kolom(i), i.tekst);
            worksheet_write_string(sheet, raster.rij(i), raster.kolom(i), textForWorkbook(past).toUtf8().constData(),
                                   tekst);
        }
    }
}

} // namespace

void writeRapportXlsx(const QString &fileName, const RapportWaarden &waarden, QStringList *cut)
{
    const std::vector<PaginaItem> items = werkboekItems(waarden);
    const Raster raster(items);
    // libxlsxwriter writes sizes, margins and amounts with the C library's printf.
    const CNumbersOnThisThread cNumbers;

    // Written beside the old file and put in its place once complete.
    QTemporaryFile temp(fileName + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        throw Error(cannotCreateFileText(fileName));
    temp.close();
    const QByteArray tempPad = QFile::encodeName(temp.fileName());
    lxw_workbook *workbook = workbook_new(tempPad.constData());
    if (!workbook)
        throw Error(cannotCreateFileText(fileName));
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Klusvel");
    worksheet_gridlines(sheet, LXW_HIDE_ALL_GRIDLINES);
    zetMaten(sheet, raster, items);
    std::vector<QByteArray> plaatjes; // kept until the workbook is written
    QStringList ingekort;
    schrijfItems(workbook, sheet, raster, items, plaatjes, ingekort);
    if (workbook_close(workbook) != LXW_NO_ERROR)
        throw Error(cannotCreateFileText(fileName));
    // In one step, as an ordinary document of the user rather than the private temporary file.
    if (!replaceFileWith(temp.fileName(), fileName).isEmpty())
        throw Error(cannotCreateFileText(fileName));
    temp.setAutoRemove(false);
    if (cut)
        *cut = ingekort;
}

} // namespace klusvel
