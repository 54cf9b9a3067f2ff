#include <gtest/gtest.h>

#include <QImage>
#include <QPrintPreviewWidget>
#include <QTest>

#include "../workorder/bontestdb.h"
#include "reports/rapportpreview.h"
#include "reports/reportengine.h"
#include "reports/tfpreview.h"

namespace klusvel::test {
namespace {

bool isLine(QRgb pixel) { return qGray(pixel) < 225; }

/// The number of lines a scan crosses: runs of line pixels along it.
int crossings(const QImage &image, QPoint from, QPoint step, int count)
{
    int runs = 0;
    bool in = false;
    for (int i = 0; i < count; ++i) {
        const QPoint p = from + step * i;
        const bool line = image.valid(p) && isLine(image.pixel(p));
        if (line && !in)
            ++runs;
        in = line;
    }
    return runs;
}

/// The page in a grab of a preview: the bounding box of its white pixels.
QRect whitePage(const QImage &image)
{
    QRect page;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgb(255, 255, 255))
                page |= QRect(x, y, 1, 1);
    return page;
}

// The week grid of the work-order page: 10 columns of lines 71 units apart and 6 rows of 20 units,
// starting 354 units down from the margin. Every line shows at every zoom of the preview.
TEST(PreviewLines, WorkOrderGridLinesShowAtEveryZoom)
{
    for (const QSize size : {QSize(420, 560), QSize(560, 760), QSize(900, 1200)}) {
        RapportPreview preview{RapportWaarden{}};
        preview.resize(size);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        preview.previewWidget()->setZoomMode(QPrintPreviewWidget::FitInView);
        QTest::qWait(50);
        const QImage image = preview.previewWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect page = whitePage(image);
        ASSERT_GT(page.width(), 100) << size.width();
        const double k = page.width() / kA4BreedteEenheden;
        const auto at = [&](double x, double y) {
            return QPoint(page.left() + qRound((kMargeEenheden + x) * k),
                          page.top() + qRound((kMargeEenheden + y) * k));
        };
        // Across the middle of the week's second row: the 11 column lines.
        const QPoint from = at(-4, 354 + 30);
        const int width = at(712 + 4, 0).x() - from.x();
        EXPECT_EQ(crossings(image, from, QPoint(1, 0), width), 11) << "page " << page.width() << " px wide";
        // Down the middle of its third column: the 7 row lines (the grey bar above is cut off).
        const QPoint top = at(71 * 2 + 35, 354 + 3);
        const int height = at(0, 354 + 120 + 4).y() - top.y();
        EXPECT_GE(crossings(image, top, QPoint(0, 1), height), 6) << "page " << page.width() << " px wide";
    }
}

// A layout's thin lines in its preview at the smallest zoom.
TEST(PreviewLines, LayoutLinesShowAtTheSmallestZoom)
{
    BonDatabase db;
    db.table->open();
    rpt::Layout l;
    rpt::Band title;
    title.kind = rpt::BandKind::Title;
    title.height = 200;
    for (int i = 0; i < 8; ++i) {
        rpt::Element line;
        line.kind = rpt::ElementKind::Line;
        line.rect = QRectF(0, 10 + 20 * i, 400, 0);
        line.pen = 0.5;
        title.elements.push_back(line);
    }
    l.bands.push_back(title);
    rpt::Environment env;
    env.sources[QStringLiteral("BonSource")] = db.table.get();
    TFPreview preview(std::make_unique<rpt::Report>(l, env), QStringLiteral("lijnen"));
    preview.show();
    preview.setZoom(0.25);
    const QImage image = preview.findChild<QWidget *>(QStringLiteral("ImagePage"))->grab().toImage();
    const QRect page = whitePage(image);
    const double k = page.width() / QPageSize(QPageSize::A4).size(QPageSize::Point).width();
    const QPoint from(page.left() + qRound((l.margins.left() + 100) * k), page.top() + qRound(l.margins.top() * k));
    EXPECT_EQ(crossings(image, from, QPoint(0, 1), qRound(170 * k)), 8);
}

} // namespace
} // namespace klusvel::test
