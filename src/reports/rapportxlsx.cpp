#include "reports/rapportxlsx.h"

#include <algorithm>
#include <set>
#include <vector>

#include <xlsxwriter.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "data/errors.h"
#include "reports/rapportpage.h"

namespace klusvel {

namespace {

/// The index of the last edge at or before `v`.
std::size_t plaatsVan(const std::vector<int> &randen, int v)
{
    const auto it = std::upper_bound(randen.begin(), randen.end(), v);
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, (it - randen.begin()) - 1));
}

} // namespace

void writeRapportXlsx(const QString &fileName, const RapportWaarden &waarden)
{
    using S = PaginaItem::Soort;
    std::vector<PaginaItem> items = rapportItems(waarden);
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](const PaginaItem &i) {
                                   return !(i.soort == S::Plaatje ||
                                            ((i.soort == S::Tekst || i.soort == S::Memo) && !i.tekst.isEmpty()));
                               }),
                items.end());

    // Columns and rows start where the page's elements start, so the sheet reads like the page.
    std::set<int> xs{0}, ys{0};
    for (const PaginaItem &i : items) {
        xs.insert(i.rect.left());
        ys.insert(i.rect.top());
    }
    const std::vector<int> kolommen(xs.begin(), xs.end());
    const std::vector<int> rijen(ys.begin(), ys.end());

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
    for (std::size_t c = 0; c < kolommen.size(); ++c) {
        const int einde = c + 1 < kolommen.size() ? kolommen[c + 1] : 718;
        worksheet_set_column_pixels(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                    static_cast<uint32_t>(std::max(1, einde - kolommen[c])), nullptr);
    }
    for (std::size_t r = 0; r < rijen.size(); ++r) {
        const int einde = r + 1 < rijen.size() ? rijen[r + 1] : 1051;
        worksheet_set_row_pixels(sheet, static_cast<lxw_row_t>(r), static_cast<uint32_t>(std::max(1, einde - rijen[r])),
                                 nullptr);
    }
    std::vector<QByteArray> plaatjes; // kept until the workbook is written
    for (const PaginaItem &i : items) {
        const auto kolom = static_cast<lxw_col_t>(plaatsVan(kolommen, i.rect.left()));
        const auto rij = static_cast<lxw_row_t>(plaatsVan(rijen, i.rect.top()));
        if (i.soort == S::Plaatje) {
            QImage image = i.plaatje;
            // 96 dots per inch, so a scale of 1 is one unit of the page per pixel.
            image.setDotsPerMeterX(3780);
            image.setDotsPerMeterY(3780);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!image.save(&buffer, "PNG"))
                continue;
            plaatjes.push_back(png);
            lxw_image_options options{};
            options.x_scale = static_cast<double>(i.rect.width()) / image.width();
            options.y_scale = static_cast<double>(i.rect.height()) / image.height();
            options.object_position = LXW_OBJECT_DONT_MOVE_DONT_SIZE;
            worksheet_insert_image_buffer_opt(sheet, rij, kolom,
                                              reinterpret_cast<const unsigned char *>(plaatjes.back().constData()),
                                              static_cast<size_t>(plaatjes.back().size()), &options);
        } else {
            worksheet_write_string(sheet, rij, kolom, i.tekst.toUtf8().constData(), nullptr);
        }
    }
    if (workbook_close(workbook) != LXW_NO_ERROR)
        throw Error(cannotCreateFileText(fileName));
    if (QFile::exists(fileName) && !QFile::remove(fileName))
        throw Error(cannotCreateFileText(fileName));
    if (!QFile::rename(temp.fileName(), fileName))
        throw Error(cannotCreateFileText(fileName));
    temp.setAutoRemove(false);
    // An ordinary document, not the private file the temporary one was made as.
    QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                        QFileDevice::ReadOther);
}

} // namespace klusvel
