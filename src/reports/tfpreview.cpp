/*
 * Shows a report's pages in a window of its own while the rest of the layout runs in slices of
 * rows on a zero-interval timer, so the program keeps responding. The constructor lays out only
 * until the first page is complete, then starts the timer if more remains. Going past the pages
 * laid out so far, jumping to the last page and printing all need the final page count, so they
 * run the rest at once through finishLayout behind a progress dialog. Every path that moves the
 * layout on ends by redrawing the current page, updating the page label and reporting any stopped
 * scripts. The current page and zoom are the state that render reads.
 */
#include "reports/tfpreview.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QTimer>
#include <QToolBar>

#include "data/errors.h"
#include "data/globals.h"
#include "data/meldingen.h"
#include "data/transferhold.h"
#include "reports/layoutreports.h"
#include "reports/printjob.h"
#include "spreadsheets/spreadsheetprogress.h"
#include "widgets/standarderror.h"

namespace klusvel {

namespace {
// Page sizes are in points (72 per inch), so a page is drawn at dpi/72 pixels per point: at zoom
// 1, a 595-point A4 width becomes 595 × 96 / 72 ≈ 793 pixels.
constexpr double kScreenDpi = 96.0;
// Rows laid out per call to layOutSome, both at start-up and on each timer tick.
constexpr int kRowsPerSlice = 2000;
} // namespace

TFPreview::TFPreview(std::unique_ptr<rpt::Report> report, const QString &title, QWidget *parent)
    : QMainWindow(parent, Qt::Window), m_report(std::move(report))
{
    setObjectName(QStringLiteral("FPreview"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);

    auto *bar = addToolBar(QStringLiteral("Pagina"));
    bar->setObjectName(QStringLiteral("PreviewToolBar"));
    bar->setMovable(false);
    auto action = [&](const char *name, const QString &text, const QKeySequence &key, auto slot) {
        QAction *a = bar->addAction(text, this, guard(this, slot));
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        return a;
    };
    action("ActionFirst", QStringLiteral("Eerste"), QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { showPage(0); });
    action("ActionPrior", QStringLiteral("Vorige"), QKeySequence(Qt::Key_PageUp), [this] { showPage(m_page - 1); });
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setObjectName(QStringLiteral("LabelPage"));
    m_pageLabel->setMinimumWidth(90);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_pageLabel);
    action("ActionNext", QStringLiteral("Volgende"), QKeySequence(Qt::Key_PageDown), [this] { showPage(m_page + 1); });
    // The page count is final only once layout is done, so the last page is known only after
    // finishLayout.
    action("ActionLast", QStringLiteral("Laatste"), QKeySequence(Qt::CTRL | Qt::Key_End), [this] {
        finishLayout();
        showPage(m_report->pageCount() - 1);
    });
    bar->addSeparator();
    action("ActionZoomOut", QStringLiteral("Kleiner"), QKeySequence::ZoomOut, [this] { setZoom(m_zoom / 1.25); });
    action("ActionZoomIn", QStringLiteral("Groter"), QKeySequence::ZoomIn, [this] { setZoom(m_zoom * 1.25); });
    action("ActionZoomFit", QStringLiteral("Paginabreedte"), QKeySequence(), [this] {
        // The page width in screen pixels at zoom 1; 20 pixels are left for margin and scroll bar.
        // A viewport 813 pixels wide over a 793-pixel A4 page gives (813 − 20) / 793 = 1.0.
        const double width = m_report->pageSize().width() * kScreenDpi / 72.0;
        setZoom((m_scroll->viewport()->width() - 20) / width);
    });
    bar->addSeparator();
    action("ActionPrint", QStringLiteral("Afdrukken"), QKeySequence::Print, [this] { print(); });
    action("ActionSavePdf", QStringLiteral("Opslaan als PDF"), QKeySequence::Save, [this] {
        // Proposed where the program's PDFs go, the export folder, under the layout's name.
        const QString proposed = paths().Exportpad + QFileInfo(windowTitle()).completeBaseName() + u".pdf";
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Opslaan als PDF"), proposed,
                                                          QStringLiteral("PDF (*.pdf)"));
        if (!path.isEmpty())
            saveAsPdf(path);
    });
    action("ActionClose", QStringLiteral("Sluiten"), QKeySequence(Qt::Key_Escape), [this] { close(); });

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ScrollPage"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_canvas = new QLabel(m_scroll);
    m_canvas->setObjectName(QStringLiteral("ImagePage"));
    m_scroll->setWidget(m_canvas);
    setCentralWidget(m_scroll);

    // The first page before the window shows; the rest in slices between events.
    while (m_report->pageCount() < 2 && !m_report->layOutSome(kRowsPerSlice)) {
    }
    m_layoutTimer = new QTimer(this);
    // An interval of 0 fires on each pass of the event loop once other events are handled.
    m_layoutTimer->setInterval(0);
    connect(m_layoutTimer, &QTimer::timeout, this, &TFPreview::layOutMore);
    // The layout reads the tables that a download writes: not in the middle of one.
    holdDuringTransfers(m_layoutTimer);
    // A report that was laid out whole in the loop above never starts the timer.
    if (!m_report->isDone())
        m_layoutTimer->start();
    render();
    updateControls();
    tellStoppedScripts();
}

TFPreview::~TFPreview() = default;

void TFPreview::tellStoppedScripts()
{
    // Speaks only once the layout is done, and at most once per window.
    if (m_stoppedTold || !m_report->isDone())
        return;
    const QString text = stoppedScriptsMessage(windowTitle(), *m_report);
    if (text.isEmpty())
        return;
    m_stoppedTold = true;
    // Not from inside the layout's timer: the box shows once the event loop has the window back.
    QMetaObject::invokeMethod(
        this, [text] { Toon_Melding(text); }, Qt::QueuedConnection);
}

void TFPreview::layOutMore()
{
    bool done = false;
    try {
        done = m_report->layOutSome(kRowsPerSlice);
    } catch (const Error &e) {
        // A table that can no longer be read: the pages so far stay, the error shows once.
        m_layoutTimer->stop();
        const QString text = e.text();
        QMetaObject::invokeMethod(
            this, [text] { Toon_Melding(text); }, Qt::QueuedConnection);
        return;
    }
    if (done) {
        m_layoutTimer->stop();
        render(); // the page count on the page shown is known now
    }
    updateControls();
    tellStoppedScripts();
}

void TFPreview::finishLayout()
{
    // Stopped so the timer does not lay out slices while the progress dialog processes events.
    m_layoutTimer->stop();
    if (!m_report->isDone()) {
        // The rest of a long report: with its progress, and "Annuleren" goes back to the pages
        // laid out so far, the rest following in the background as before.
        SpreadsheetProgressDialog progress(QStringLiteral("Pagina's opmaken…"), this);
        try {
            while (!m_report->layOutSome(kRowsPerSlice))
                if (!progress.update(m_report->rowsLaidOut(), m_report->rowCount())) {
                    m_layoutTimer->start();
                    break;
                }
        } catch (const Error &e) {
            // After an error the timer stays stopped, and the pages laid out so far remain.
            Toon_Melding(e.text());
        }
    }
    render();
    updateControls();
    tellStoppedScripts();
}

void TFPreview::showPage(int page)
{
    // A page beyond the ones laid out forces the rest of the layout, so the clamp below uses the
    // final page count.
    if (page >= m_report->pageCount() && !m_report->isDone())
        finishLayout();
    page = std::clamp(page, 0, m_report->pageCount() - 1);
    if (page == m_page)
        return;
    m_page = page;
    render();
    updateControls();
}

void TFPreview::setZoom(double zoom)
{
    // Zoom stays between a quarter and five times; the buttons step by a factor of 1.25.
    m_zoom = std::clamp(zoom, 0.25, 5.0);
    render();
}

void TFPreview::render()
{
    // The device pixel ratio is included so the image is sharp on high-density screens: at zoom 1
    // and ratio 2 the page is drawn at 192 dpi and shown at its logical size.
    const double dpi = kScreenDpi * m_zoom * devicePixelRatioF();
    const QSizeF size = m_report->pageSize() * (dpi / 72.0);
    QImage image(size.toSize(), QImage::Format_RGB32);
    // A metre is 1 / 0.0254 inches, so 96 dpi becomes about 3780 dots per metre.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.setDevicePixelRatio(devicePixelRatioF());
    image.fill(Qt::white);
    {
        // The painter is scoped so it has finished with the image before the image becomes a
        // pixmap.
        QPainter p(&image);
        m_report->paint(p, m_page, dpi / 72.0);
    }
    m_canvas->setPixmap(QPixmap::fromImage(image));
    m_canvas->adjustSize();
}

void TFPreview::updateControls()
{
    // While layout runs, the total reads "…" because it can still grow.
    const QString count = m_report->isDone() ? QString::number(m_report->pageCount()) : QStringLiteral("…");
    m_pageLabel->setText(QStringLiteral("%1 / %2").arg(m_page + 1).arg(count));
}

void TFPreview::print()
{
    finishLayout();
    // finishLayout leaves the report unfinished after a cancel or an error.
    if (!m_report->isDone())
        return; // stopped by the user
    QPrinter printer(QPrinter::HighResolution);
    setReportPage(printer, QPageSize(m_report->layout().pageSize), m_report->layout().orientation);
    printer.setDocName(QFileInfo(windowTitle()).completeBaseName());
    // Each page is painted at the printer's own resolution rather than the screen's.
    printPages(this, printer, m_report->pageCount(), m_page, [this, &printer](QPainter &painter, int page) {
        m_report->paint(painter, page, printer.resolution() / 72.0);
    });
}

void TFPreview::saveAsPdf(const QString &path)
{
    m_layoutTimer->stop();
    try {
        SpreadsheetProgressDialog progress(QStringLiteral("PDF maken…"), this);
        m_report->writePdf(path, progress.callback());
    } catch (const SilentAbort &) {
    } catch (const Error &e) {
        Toon_Melding(e.text());
    }
    render();
    updateControls();
    tellStoppedScripts();
}

} // namespace klusvel
