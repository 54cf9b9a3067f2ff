// Every window under a dark desktop theme: the text of each label, tab, cell and caption is
// measured on the window's own picture against what stands behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "editingfixture.h"
#include "reports/tfdesigner.h"
#include "shell/tfeigenschappen.h"
#include "shell/tfinfo.h"
#include "shell/tfjargon.h"
#include "shell/tfsync.h"
#include "shell/tfwelkom.h"
#include "widgets/tcrdbgrid.h"

using namespace klusvel;
using namespace klusvel::test;
using namespace Qt::StringLiterals;

namespace {

/// A dark palette as dark desktop themes give a Qt program (the common dark Fusion colours).
QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), base(0x24, 0x24, 0x24), text(0xee, 0xee, 0xee);
    // Only the Active and Inactive groups are set, so disabled widgets keep the colours of a
    // default-constructed QPalette.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, window);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, Qt::red);
        p.setColor(group, QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
        p.setColor(group, QPalette::HighlightedText, Qt::black);
        p.setColor(group, QPalette::ToolTipBase, base);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, QColor(0x99, 0x99, 0x99));
        p.setColor(group, QPalette::Light, QColor(0x50, 0x50, 0x50));
        p.setColor(group, QPalette::Midlight, QColor(0x45, 0x45, 0x45));
        p.setColor(group, QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
        p.setColor(group, QPalette::Dark, QColor(0x20, 0x20, 0x20));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    return p;
}

// Relative luminance of an sRGB colour as WCAG defines it. Each channel is scaled to 0..1 and
// linearised, straight below 0.04045 and on the power curve above. The channels are then weighted
// by how bright the eye sees red, green and blue. White gives 1 and black 0, and the alpha byte
// plays no part.
double luminance(QRgb c)
{
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// WCAG contrast ratio: the lighter luminance over the darker, with 0.05 added to both, so the
// order of the arguments does not matter. It runs from 1 for equal colours to 21 for white on
// black, (1 + 0.05) / (0 + 0.05).
double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// The contrast of the text in `area` of a picture: the colour most of the area has is what the
/// text stands on, and the pixel that differs most from it is the text's own colour.
double textContrast(const QImage &picture, QRect area, QRgb *background = nullptr)
{
    // Clipping first makes an area partly outside the picture count only its visible pixels. An
    // area wholly outside gives -1, which check() takes as nothing to measure.
    area = area.intersected(picture.rect());
    if (area.isEmpty())
        return -1;
    // Every pixel is counted with its alpha byte forced to opaque, so pixels that differ only in
    // alpha fall into one bucket; the map holds one entry per distinct colour.
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[picture.pixel(x, y) | 0xff000000u];
    // The colour with the most pixels is taken as the background. On a tie max_element keeps the
    // first, which is the lowest QRgb in the map's order.
    const QRgb back =
        std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) { return a.second < b.second; })->first;
    // Starting at 1 means an area of one single colour, such as a label whose text did not paint,
    // reports 1:1 and fails the threshold instead of passing unnoticed. Taking the maximum over
    // all colours keeps anti-aliased edge pixels, which sit between ink and background, from
    // pulling the result down.
    double best = 1;
    for (const auto &[colour, n] : counts)
        best = std::max(best, contrast(colour, back));
    if (background)
        *background = back;
    return best;
}

/// Walks a window through every page of its tab controls and measures every text it shows once.
class ContrastSurvey {
public:
    // The window is held by reference and must outlive the survey. Every grab and coordinate
    // mapping is made against it, whatever scope visit() is given.
    explicit ContrastSurvey(QWidget &window) : m_window(window) {}

    // Measures what shows now, then makes each page of each tab widget directly inside `scope`
    // current in turn and recurses into it. Texts on hidden pages are thus measured once their
    // page is up, and the page that was current is restored afterwards.
    void visit(QWidget *scope)
    {
        measureVisible();
        // findChildren searches the whole subtree, so nested tab widgets also appear here.
        // isDirectTab leaves them to the recursion into their own page, and an invisible one lies
        // on a page not shown.
        for (QTabWidget *tabs : scope->findChildren<QTabWidget *>()) {
            if (!isDirectTab(scope, tabs) || !tabs->isVisible())
                continue;
            const int was = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                visit(tabs->widget(i));
            }
            tabs->setCurrentIndex(was);
        }
    }

    /// What was measured below 4.5:1, as "where: ratio".
    QStringList failures;
    // Count of areas actually measured, passing ones included; the test sums it over all windows.
    int measured = 0;

private:
    // True when no other QTabWidget lies between `tabs` and `scope` on the parent chain. Example:
    // window → tabs A → page P → tabs B. Visiting the window skips B because A is on its chain,
    // and visiting P takes it.
    static bool isDirectTab(QWidget *scope, QTabWidget *tabs)
    {
        for (QWidget *p = tabs->parentWidget(); p && p != scope; p = p->parentWidget())
            if (qobject_cast<QTabWidget *>(p))
                return false;
        return true;
    }

    // A negative ratio means the area fell outside the picture, so it is neither counted nor
    // judged. Every other area counts once, and one below the WCAG minimum for normal text is
    // recorded with two decimals, e.g. an object name followed by ": 3.27".
    void check(const QString &where, const QImage &picture, const QRect &area)
    {
        const double ratio = textContrast(picture, area);
        if (ratio < 0)
            return;
        ++measured;
        if (ratio < 4.5)
            failures << u"%1: %2"_s.arg(where).arg(ratio, 0, 'f', 2);
    }

    // Maps a rectangle from `w`'s coordinates into the window's, keeping its size; the window's
    // grab is in these coordinates before scaling.
    QRect inWindow(QWidget *w, const QRect &r) const { return QRect(w->mapTo(&m_window, r.topLeft()), r.size()); }

    void measureVisible()
    {
        // Pending events are handled first so a page just made current has been laid out and
        // painted before the window is grabbed.
        QApplication::processEvents();
        const QImage picture = m_window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // grab() gives a picture in device pixels, so every logical rectangle is multiplied by the
        // device pixel ratio. With ratio 2, the rect at (10, 20) of 30 × 8 becomes (20, 40) of 60
        // × 16.
        const qreal ratio = picture.devicePixelRatio();
        const auto scaled = [ratio](const QRect &r) {
            return QRect((QPointF(r.topLeft()) * ratio).toPoint(), (QSizeF(r.size()) * ratio).toSize());
        };
        for (QLabel *label : m_window.findChildren<QLabel *>()) {
            // Hidden, disabled and blank labels are skipped. A label measured once is never
            // measured again, though the window is grabbed anew for every tab page. Only the
            // contents rectangle is used, so frames and margins stay out.
            if (!label->isVisible() || !label->isEnabled() || label->text().trimmed().isEmpty() || m_seen.count(label))
                continue;
            m_seen.insert(label);
            check(label->objectName(), picture, scaled(inWindow(label, label->contentsRect())));
        }
        for (QTabBar *bar : m_window.findChildren<QTabBar *>()) {
            if (!bar->isVisible())
                continue;
            for (int i = 0; i < bar->count(); ++i) {
                // Tabs are remembered by owner name and caption rather than by bar, since the same
                // bar is met again on each grab. Two tabs with the same caption in one owner are
                // measured once.
                const QString where = bar->parentWidget()->objectName() + u" tab "_s + bar->tabText(i);
                if (m_tabs.count(where) || bar->tabText(i).isEmpty())
                    continue;
                m_tabs.insert(where);
                // 4 pixels are trimmed from each side of the tab so its frame stays out of the
                // area.
                check(where, picture, scaled(inWindow(bar, bar->tabRect(i).adjusted(4, 4, -4, -4))));
            }
        }
        for (QAbstractItemView *view : m_window.findChildren<QAbstractItemView *>()) {
            // Views without a model are skipped, and a view, like a label, is measured only at its
            // first visible grab.
            if (!view->isVisible() || !view->model() || m_seen.count(view))
                continue;
            m_seen.insert(view);
            measureCells(view, picture, scaled);
        }
    }

    void measureCells(QAbstractItemView *view, const QImage &picture, const std::function<QRect(QRect)> &scaled)
    {
        const QAbstractItemModel *model = view->model();
        // At most the first 6 rows and 8 columns are sampled, so a long table costs no more than a
        // short one. Cells with no text hold nothing to read and are skipped.
        for (int r = 0; r < std::min(model->rowCount(), 6); ++r)
            for (int c = 0; c < std::min(model->columnCount(), 8); ++c) {
                const QModelIndex index = model->index(r, c);
                if (index.data().toString().trimmed().isEmpty())
                    continue;
                // Trimming one pixel from each side keeps grid lines out. A cell not wholly inside
                // the viewport is partly scrolled out of sight and is skipped.
                const QRect cell = view->visualRect(index).adjusted(1, 1, -1, -1);
                if (!view->viewport()->rect().contains(cell))
                    continue;
                check(u"%1 cell %2,%3"_s.arg(view->objectName()).arg(r).arg(c), picture,
                      scaled(inWindow(view->viewport(), cell)));
            }
    }

    QWidget &m_window;
    std::set<QObject *> m_seen;
    std::set<QString> m_tabs;
};

/// The application's style, palette and font, put back when it goes (after the fixture's windows).
struct SavedAppearance {
    // The members are read when gtest constructs the fixture, before SetUp changes style, palette
    // and font, so they hold the appearance from before the test.
    QString style = QApplication::style()->name();
    QPalette palette = QApplication::palette();
    QFont font = QApplication::font();
    ~SavedAppearance()
    {
        // The style is rebuilt by name, since QApplication::setStyle takes ownership of a style
        // and deletes the previous one. The palette and font are plain values and go back as they
        // were.
        QApplication::setStyle(QStyleFactory::create(style));
        QApplication::setPalette(palette);
        QApplication::setFont(font);
    }
};

class DarkPaletteTest : public EditingTest {
protected:
    void SetUp() override
    {
        // Style and palette are set before EditingTest::SetUp so the fixture's windows are built
        // under the dark theme from the start.
        QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
        QApplication::setPalette(darkPalette());
        EditingTest::SetUp();
        // A few work orders, clients and a part give the grids and labels real text; without rows
        // the item views would have no cells to check.
        insert(u"bon"_s,
               {{u"id"_s, u"A"_s},
                {u"bonnr"_s, u"1-1"_s},
                {u"opdrachtgever"_s, u"Jansen"_s},
                {u"werkzh"_s, u"Kraan vervangen"_s}},
               false);
        insert(u"bon"_s, {{u"id"_s, u"B"_s}, {u"bonnr"_s, u"1-2"_s}, {u"opdrachtgever"_s, u"Pietersen"_s}}, false);
        insert(u"opdrachtgever"_s, {{u"id"_s, u"A"_s}, {u"naam"_s, u"Jansen"_s}, {u"plaats"_s, u"Delft"_s}}, false);
        insert(u"opdrachtgever"_s, {{u"id"_s, u"B"_s}, {u"naam"_s, u"Pietersen"_s}, {u"plaats"_s, u"Gouda"_s}}, false);
        insert(u"onderdeel"_s,
               {{u"id"_s, u"A"_s}, {u"bestelnr"_s, u"P1"_s}, {u"omschr"_s, u"Kraan"_s}, {u"prijs"_s, 12.5}});
    }

    SavedAppearance m_saved;
};

TEST_F(DarkPaletteTest, EveryTextReadsOnEveryWindow)
{
    // The report layout is copied into the test folder, so the designer opens a copy and not the
    // file in the source tree.
    const QString layout = base.path() + u"klusvelnen.qr2"_s;
    ASSERT_TRUE(QFile::copy(sourcePath(u"dist/rapport/klusvelnen.qr2"_s), layout));
    rpt::Environment env;
    // Names the report's data sources after the shared tables the designer reads from.
    env.sources[u"BonSource"_s] = &globals->Bontable;
    env.sources[u"OpdrachtgeverSource"_s] = &globals->OpdrachtgeverTable;
    env.sources[u"OnderdeelSource"_s] = &globals->OnderdeelTable;

    // Each window is made only when its turn comes, after the previous one was surveyed and
    // hidden. The main window and the startup forms already exist and are only shown.
    const std::vector<std::pair<QString, std::function<QWidget *()>>> windows{
        {u"main window"_s, [&]() -> QWidget * { return window.get(); }},
        {u"welcome"_s,
         [&]() -> QWidget * {
             auto *w = new TFWelkom(window.get());
             w->Toon_Resultaat(true, 3);
             return w;
         }},
        {u"about"_s, [&]() -> QWidget * { return new TFInfo(window.get()); }},
        {u"settings"_s, [&]() -> QWidget * { return new TFEigenschappen(window.get()); }},
        {u"calendar"_s, [&]() -> QWidget * { return startup().FKalender; }},
        {u"terms"_s, [&]() -> QWidget * { return new TFJargon(window.get()); }},
        {u"devices"_s, [&]() -> QWidget * { return new TFSync(window.get()); }},
        {u"day"_s, [&]() -> QWidget * { return startup().FSpec; }},
        {u"parts"_s, [&]() -> QWidget * { return startup().FGB; }},
        {u"designer"_s, [&]() -> QWidget * { return new TFDesigner(layout, env, window.get()); }},
    };
    int measured = 0;
    for (const auto &[name, make] : windows) {
        SCOPED_TRACE(name.toStdString());
        QWidget *w = make();
        w->show();
        // A window not yet exposed would grab blank, and textContrast would report 1:1 everywhere.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        ContrastSurvey survey(*w);
        survey.visit(w);
        measured += survey.measured;
        // Failures are listed one per line, under the window name that SCOPED_TRACE adds.
        EXPECT_TRUE(survey.failures.isEmpty()) << survey.failures.join(u"\n"_s).toStdString();
        w->hide();
    }
    // Guards against a survey that measures nothing, which would pass every per-window check with
    // an empty failure list.
    EXPECT_GT(measured, 100);
}

TEST_F(DarkPaletteTest, TheDesignersPageIsPaperWithDarkInk)
{
    const QString layout = base.path() + u"klusvelnen.qr2"_s;
    ASSERT_TRUE(QFile::copy(sourcePath(u"dist/rapport/klusvelnen.qr2"_s), layout));
    rpt::Environment env;
    env.sources[u"BonSource"_s] = &globals->Bontable;
    TFDesigner designer(layout, env, window.get());
    designer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&designer));
    auto *canvas = test::child<QWidget>(designer, "DesignerCanvas");
    const QImage picture = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QRgb paper = 0;
    // Over the whole canvas the commonest colour is the page, so `paper` receives it and the ratio
    // is that of the strongest ink on it.
    const double ratio = textContrast(picture, picture.rect(), &paper);
    // A luminance above 0.9 keeps the page near white though everything around it is dark; 7:1 is
    // the WCAG enhanced level.
    EXPECT_GT(luminance(paper), 0.9) << qPrintable(QColor(paper).name());
    EXPECT_GE(ratio, 7.0);
}

/// A desktop theme's own style (a proxy over Fusion, as the Qt theme plugins of desktops make it)
/// with a larger font than the program's design.
class ThemeStyleTest : public EditingTest {
protected:
    void SetUp() override
    {
        // A QProxyStyle over Fusion and an 11 point font are set before the fixture builds its
        // windows, so the tab bars are sized by that style and font.
        QApplication::setStyle(new QProxyStyle(QStyleFactory::create(u"Fusion"_s)));
        QFont font(u"DejaVu Sans"_s);
        font.setPointSizeF(11);
        QApplication::setFont(font);
        EditingTest::SetUp();
    }

    SavedAppearance m_saved;
};

TEST_F(ThemeStyleTest, EveryTabShowsItsWholeCaption)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (const char *name : {"PageControlKlusvel", "PageControlOpdrachtgever", "PageControlOnderdeel"}) {
        QTabBar *bar = test::child<QTabWidget>(*window, name)->tabBar();
        const QImage picture = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal ratio = picture.devicePixelRatio();
        for (int i = 0; i < bar->count(); ++i) {
            const QRect tab = bar->tabRect(i);
            // A tab not wholly inside the bar cannot be seen whole, so it has no full caption to
            // measure.
            if (!bar->rect().contains(tab))
                continue; // behind the scroll buttons
            // The caption's ink: the columns inside the tab's frame that hold text.
            const QRect inner(QPoint(int((tab.left() + 3) * ratio), int((tab.top() + 4) * ratio)),
                              QPoint(int((tab.right() - 3) * ratio), int((tab.bottom() - 3) * ratio)));
            // Only the background colour is wanted from textContrast here; its ratio is ignored.
            QRgb back = 0;
            textContrast(picture, inner, &back);
            // A column counts as ink when at least one pixel in it differs from the background by
            // more than 2:1, and the scan of that column stops at the first such pixel. `first`
            // and `last` end as the leftmost and rightmost ink columns. When no ink is found both
            // stay -1, which gives a width of 1 and fails for any caption wider than 4 pixels.
            int first = -1, last = -1;
            for (int x = inner.left(); x <= inner.right(); ++x)
                for (int y = inner.top(); y <= inner.bottom(); ++y)
                    if (contrast(picture.pixel(x, y) | 0xff000000u, back) > 2.0) {
                        first = first < 0 ? x : first;
                        last = x;
                        break;
                    }
            const int caption = bar->fontMetrics().horizontalAdvance(bar->tabText(i));
            // The ink width is turned back into logical pixels and may fall 3 short of the
            // caption's advance. Example at ratio 1: a 60 px caption with ink from column 20 to 77
            // spans 58 and passes, while ink from 20 to 75 spans 56 and fails.
            EXPECT_GE((last - first + 1) / ratio, caption - 3)
                << name << " tab " << bar->tabText(i).toStdString() << " shows " << (last - first + 1) << " of "
                << caption << " px";
        }
    }
}

} // namespace
