#include "shell/listpanel.h"

#include <array>

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "data/dataset.h"
#include "data/meldingen.h"
#include "shell/placement.h"
#include "shell/tfmain_glyphs.h"
#include "shell/tfmain_marks.h"
#include "spreadsheets/spreadsheetprogress.h"
#include "widgets/dbcontrols.h"
#include "widgets/standarderror.h"
#include "widgets/tcrdbgrid.h"

using namespace Qt::StringLiterals;

namespace klusvel {

namespace {

constexpr int kToolbarHeight = 41;

/// Tabs with less room beside their caption than the style gives, so that the narrow client page
/// shows its four tabs side by side. The style draws each tab's shape; the caption is drawn here over
/// the whole width of its tab, so a tab narrower than the style would make it never cuts its
/// caption, whatever style and font the desktop gives (a proxy style that only narrows the room
/// measures differently from a desktop theme's own style, which then cuts every caption).
class CompactTabBar final : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize size = QTabBar::tabSizeHint(index);
        const int room = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, this);
        const int caption = fontMetrics().horizontalAdvance(tabText(index));
        size.setWidth(std::max(caption + 2 * kCaptionMargin, size.width() - std::max(0, room - 2 * kCaptionMargin)));
        return size;
    }

    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        // The current tab last, over its neighbours, as the style expects.
        for (int i = 0; i < count(); ++i)
            if (i != currentIndex())
                paintTab(painter, i);
        if (currentIndex() >= 0)
            paintTab(painter, currentIndex());
    }

private:
    static constexpr int kCaptionMargin = 4;

    void paintTab(QStylePainter &painter, int index) const
    {
        QStyleOptionTab option;
        initStyleOption(&option, index);
        if (!option.rect.intersects(rect()))
            return;
        const QString caption = option.text;
        option.text.clear();
        painter.drawControl(QStyle::CE_TabBarTab, option);
        option.text = caption;
        QRect text = style()->subElementRect(QStyle::SE_TabBarTabText, &option, this);
        text.setLeft(option.rect.left() + kCaptionMargin);
        text.setRight(option.rect.right() - kCaptionMargin);
        painter.drawItemText(text, Qt::AlignCenter | Qt::TextShowMnemonic, option.palette, isTabEnabled(index), caption,
                             QPalette::WindowText);
    }
};

/// The page control of a list, with the compact tabs.
class PageControl final : public QTabWidget {
public:
    explicit PageControl(QWidget *parent) : QTabWidget(parent)
    {
        auto *bar = new CompactTabBar(this);
        bar->setElideMode(Qt::ElideNone);
        setTabBar(bar);
    }
};

/// The red round badge behind a count.
class BadgeShape final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::red);
        // A circle as wide as the shape, centred in its height; a shape widened for a long count
        // becomes a bar with round ends of the same height.
        const qreal d = std::min(width(), height()) - 1;
        const qreal w = std::max<qreal>(d, width() - 1);
        p.drawRoundedRect(QRectF((width() - w) / 2.0, (height() - d) / 2.0, w, d), d / 2.0, d / 2.0);
    }
};

QToolButton *speedButton(QWidget *parent, const QString &name, const QString &hint, Glyph glyph, int x)
{
    auto *b = place(new QToolButton(parent), name, x, 9, 23, 23);
    b->setToolTip(hint);
    b->setIcon(glyphIcon(glyph));
    b->setAutoRaise(true);
    return b;
}

void setNavigatorHints(DBNavigator &navigator)
{
    static const std::array<QString, DBNavigator::kButtonCount> hints{
        u"Begin"_s,       u"Vorige"_s,    u"Volgende"_s, u"Eind"_s,      u"Toevoegen"_s,
        u"Verwijderen"_s, u"Aanpassen"_s, u"Opslaan"_s,  u"Annuleren"_s, u"Refresh"_s};
    for (int i = 0; i < DBNavigator::kButtonCount; ++i)
        navigator.button(static_cast<DBNavigator::Button>(i))->setToolTip(hints.at(static_cast<std::size_t>(i)));
}

} // namespace

ListPanel::ListPanel(QWidget *host, const Names &names) : QObject(host)
{
    setObjectName(u"ListPanel"_s + names.list);
    // The toolbar across the top, the grid on the left, the page control on the right.
    auto *v = new QVBoxLayout(host);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(buildToolbar(host, names));
    auto *h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    v->addLayout(h, 1);
    m_grid = new TCRDBGrid(host);
    m_grid->setObjectName(u"CRDBGrid"_s + names.list);
    h->addWidget(m_grid, 1);
    buildPages(host, names);
    h->addWidget(m_pages);
}

QWidget *ListPanel::buildToolbar(QWidget *host, const Names &names)
{
    auto *bar = new QFrame(host);
    bar->setObjectName(u"PanelTb"_s + names.list);
    bar->setFixedHeight(kToolbarHeight);
    bar->setFrameShape(QFrame::StyledPanel);

    m_navigator = place(new DBNavigator(bar), u"DBNavigator"_s + names.list, 8, 8, 240, 25);
    setNavigatorHints(*m_navigator);
    // The navigator's buttons take no focus: without this the keys typed after "+" would go to
    // whatever had the focus before, the list or a button of the window.
    connect(m_navigator->button(DBNavigator::Insert), &QToolButton::clicked, this, [this] { focusRecord(false); });
    connect(m_navigator->button(DBNavigator::Edit), &QToolButton::clicked, this, [this] { focusRecord(true); });
    m_reset = speedButton(bar, u"SBReset"_s + names.list, u"Reset"_s, Glyph::Reset, 256);
    m_filter = speedButton(bar, u"SBFilter"_s + names.list, u"Filter"_s, Glyph::Filter, 280);
    m_download = speedButton(bar, u"SBDownload"_s + names.transferKind, u"Download"_s, Glyph::Download, 312);
    m_upload = speedButton(bar, u"SBUpload"_s + names.transferKind, u"Upload"_s, Glyph::Upload, 336);

    QWidget *shape = place(new BadgeShape(bar), names.shape, 368, 4, 25, 33);
    m_badge = place(new QLabel(u"0"_s, shape), names.badge, 0, 0, 25, 33);
    m_badge->setAlignment(Qt::AlignCenter);
    QFont bold = m_badge->font();
    bold.setBold(true);
    m_badge->setFont(bold);
    // The count stays white on red whatever palette the style brings.
    m_badge->setStyleSheet(u"color: white; background: transparent;"_s);
    return bar;
}

void ListPanel::buildPages(QWidget *host, const Names &names)
{
    m_pages = new PageControl(host);
    m_pages->setObjectName(u"PageControl"_s + names.list);
    m_pages->setFixedWidth(names.pagesWidth);
    m_pages->setUsesScrollButtons(true);
    if (names.pagesWidth < 300) {
        QFont small = m_pages->tabBar()->font();
        small.setPointSizeF(small.pointSizeF() - 1);
        m_pages->tabBar()->setFont(small);
    }
}

void ListPanel::bind(Dataset &table)
{
    m_table = &table;
    m_grid->setDataset(&table);
    m_navigator->bind(table);
}

void ListPanel::focusRecord(bool keepField)
{
    // Only once the navigator's own handling has put the record into edit mode (it may have
    // refused, or failed with its error shown).
    if (!m_firstField || !m_table || !m_table->isEditing())
        return;
    const QWidget *focus = QApplication::focusWidget();
    if (keepField && focus && focus != m_pages && m_pages->isAncestorOf(focus))
        return;
    m_pages->setCurrentIndex(0);
    // The fields show the new record (and take input) at once, not at the next turn of the loop.
    flushDataControls();
    m_firstField->setFocus(Qt::OtherFocusReason);
}

void ListPanel::connectCommands(const Commands &commands)
{
    const std::pair<QToolButton *, const std::function<void()> &> buttons[] = {
        {m_reset, commands.reset},
        {m_filter, commands.filter},
        {m_download, commands.download},
        {m_upload, commands.upload},
    };
    for (const auto &[button, work] : buttons)
        connect(button, &QToolButton::clicked, this, guard(work));
}

void ListPanel::markAll()
{
    // A long list shows its progress after half a second, with "Annuleren"; while it is shown the
    // window takes no input, so nothing else edits the list during the walk.
    SpreadsheetProgressDialog progress(u"Markeren..."_s, m_grid->window());
    markAllRecords(
        *m_table, [this] { m_grid->markCurrentRow(); }, progress.callback());
}

void ListPanel::deleteMarked()
{
    // A copy: the grid drops the mark of each record as it goes.
    const QList<Bookmark> marks = m_grid->marks();
    if (marks.isEmpty()) {
        Toon_Melding(u"Geen records gemarkeerd!"_s);
        return;
    }
    if (!Stel_Vraag(u"Gemarkeerde records verwijderen?"_s))
        return;
    deleteBookmarked(*m_table, marks);
}

void ListPanel::showBadgeCount(QLabel *badge, int count)
{
    badge->setText(QString::number(count));
    QWidget *shape = badge->parentWidget();
    // The circle holds four digits; from five on the badge grows to the right into a rounded bar,
    // and shrinks back to its circle when the count does.
    constexpr int kCircle = 25;
    const int needed = badge->fontMetrics().horizontalAdvance(badge->text()) + 10;
    const int width = std::max(kCircle, needed);
    if (shape && shape->width() != width) {
        shape->resize(width, shape->height());
        badge->resize(width, badge->height());
    }
}

} // namespace klusvel
