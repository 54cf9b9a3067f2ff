#include "shell/tfmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include "data/errors.h"
#include "data/globals.h"
#include "data/meldingen.h"
#include "data/transferhold.h"
#include "shell/application.h"
#include "shell/backupprogress.h"
#include "shell/klusvel.h"
#include "shell/listpanel.h"
#include "shell/quickstart.h"
#include "shell/tfeigenschappen.h"
#include "shell/tfinfo.h"
#include "shell/tfmain_dragdrop.h"
#include "shell/tfmain_edit.h"
#include "shell/tfsync.h"
#include "sync/polling.h"
#include "sync/serverthread.h"
#include "sync/syncmeldingen.h"
#include "sync/tabelfunc.h"
#include "sync/verzenden.h"
#include "widgets/dbcontrols.h"
#include "widgets/elidedcaption.h"
#include "widgets/standarderror.h"
#include "widgets/tcrdbgrid.h"
#include "workorder/bewerken.h"
#include "workorder/handlers.h"

using namespace Qt::StringLiterals;

namespace klusvel {

TFMain::TFMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(u"FMain"_s);
    setWindowTitle(u"Klusvel DeskTop"_s);
    setFont(windowFont());

    buildMenu();
    buildStatusBar();
    buildPanels();

    // Both timers run from creation; they fire once an event loop runs, but not in the middle of a
    // transfer: a tick that falls in one comes right after it.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TFMain::Timer1Timer);
    Timer1->start();
    Timer2 = new QTimer(this);
    Timer2->setObjectName(u"Timer2"_s);
    Timer2->setInterval(1000);
    connect(Timer2, &QTimer::timeout, this, &TFMain::Timer2Timer);
    Timer2->start();
    holdDuringTransfers(Timer1);
    holdDuringTransfers(Timer2);
    connectSyncButtons();
    connectListCommands();
    connectCriteria();
    connectJargon();
    connectMailbox();

    centreOnScreen();

    // The labels of the main window show no hints: a label's hint is where the terms dialog keeps
    // its default term. Buttons, the navigators and the number field show theirs; the icon-only
    // buttons have no other text.
    QCoreApplication::instance()->installEventFilter(this);
}

TFMain::~TFMain()
{
    if (financieelPage() == FinancieelPage1)
        setFinancieelPage(nullptr);
    if (startup().FMain == this)
        startup().FMain = nullptr;
}

void TFMain::setPanelText(int panel, const QString &text)
{
    m_panels.at(static_cast<std::size_t>(panel))->setText(text);
}

QString TFMain::panelText(int panel) const { return m_panels.at(static_cast<std::size_t>(panel))->text(); }

// --- clock and polling ----------------------------------------------------------------------------

void TFMain::Toon_Datum_Tijd()
{
    // Each panel reads the clock on its own, the date first: a tick right at midnight can pair the
    // old date with 00:00:00 until the next tick.
    setPanelText(0, QDateTime::currentDateTime().toString(u"yyyy-MM-dd"_s));
    setPanelText(1, QDateTime::currentDateTime().toString(u"hh:mm:ss"_s));
}

void TFMain::Timer1Timer() { Toon_Datum_Tijd(); }

void TFMain::Timer2Timer()
{
    // A failed tick's error must not hold this timer (a modal box here would stop the polling until
    // someone clicks it away): it is shown beside the window while the ticks go on.
    // The server is read on the server thread: the tick returns at once, whatever the server does.
    runGuardedBeside([this] { m_polling->tickInBackground(); });
}

void TFMain::showBadgeCount(QLabel *badge, int count) { ListPanel::showBadgeCount(badge, count); }

// --- synchronisation buttons -----------------------------------------------------------------------

void TFMain::connectSyncButtons()
{
    const auto badge = [](QLabel *label) { return [label](int n) { showBadgeCount(label, n); }; };
    m_polling = std::make_unique<InboxPolling>(InboxPolling::Callbacks{
        badge(&m_klusvel->badge()), badge(&m_opdrachtgever->badge()), badge(&m_onderdeel->badge()),
        [] { return QApplication::activeModalWidget() != nullptr || sleepBezig(); },
        [](std::exception_ptr error) { runGuardedBeside([error] { std::rethrow_exception(error); }); }});
    // A download that runs longer than a second shows the rows it has stored so far.
    // In a holder of its own, so the status bar's own labels stay its four panels.
    auto *holder = new QWidget(StatusBar0);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *progress = new QLabel(holder);
    progress->setObjectName(u"SyncProgress"_s);
    progress->hide();
    layout->addWidget(progress);
    StatusBar0->addPermanentWidget(holder);
    downloadProgress = [progress = QPointer<QLabel>(progress)](int rows) {
        if (!progress)
            return;
        progress->setVisible(rows >= 0);
        if (rows >= 0)
            progress->setText(u"Downloaden: %1"_s.arg(rows));
    };
    uploadProgress = [progress = QPointer<QLabel>(progress)](int done, int total) {
        if (!progress)
            return;
        progress->setVisible(done >= 0);
        if (done >= 0)
            progress->setText(u"Verzenden: %1 van %2"_s.arg(done).arg(total));
    };
    // What the synchronisation has to tell stands beside the window: it may come from the polling.
    syncMelding = [](const QString &tekst) { showStandardErrorBeside(tekst); };
}

void TFMain::connectListCommands()
{
    m_klusvel->connectCommands({[this] { SBResetKlusvelClick(); }, [this] { SBFilterKlusvelClick(); },
                                [this] { SBDownloadBonClick(); }, [this] { SBUploadBonClick(); }});
    m_opdrachtgever->connectCommands({[this] { SBResetOpdrachtgeverClick(); }, [this] { SBFilterOpdrachtgeverClick(); },
                                      [this] { SBDownloadOpdrachtgeverClick(); },
                                      [this] { SBUploadOpdrachtgeverClick(); }});
    m_onderdeel->connectCommands({[this] { SBResetOnderdeelClick(); }, [this] { SBFilterOnderdeelClick(); },
                                  [this] { SBDownloadOnderdeelClick(); }, [this] { SBUploadOnderdeelClick(); }});
}

void TFMain::SBDownloadBonClick() { downloadWerkbonnen(); }
void TFMain::SBDownloadOpdrachtgeverClick() { downloadOpdrachtgevers(); }
void TFMain::SBDownloadOnderdeelClick() { downloadOnderdelen(); }
void TFMain::SBUploadBonClick() { uploadWerkbonnen(m_klusvel->grid().marks()); }
void TFMain::SBUploadOpdrachtgeverClick() { uploadOpdrachtgevers(m_opdrachtgever->grid().marks()); }
void TFMain::SBUploadOnderdeelClick() { uploadOnderdelen(m_onderdeel->grid().marks()); }

// --- closing -------------------------------------------------------------------------------------

void TFMain::Exit1Click() { close(); }

bool TFMain::FormClose()
{
    // A close that arrives while the shut-down runs (a signal during its error box) or after it
    // has nothing left to do.
    if (m_shutDown)
        return true;
    if (TransferHold::active() || downloadRunning()) {
        // A close in the middle of a transfer (the window manager's, a logout's) comes back once the
        // transfer has ended, and asks its question then: no question box opens inside a transfer.
        // A download ends at once, what it stored so far kept and the rest left on the server.
        if (downloadRunning())
            serverThread().abandon();
        if (TransferHold::active())
            afterTransfer(this, [this] { close(); });
        else
            QTimer::singleShot(100, this, &QWidget::close);
        return false;
    }
    if (!m_withoutQuestion && syncState().LogInConnect) {
        m_asking = true;
        const bool ok = Stel_Vraag(u"Klusvel DeskTop afsluiten?"_s);
        m_asking = false;
        if (!ok)
            return false;
    }
    if (!postPendingEdits())
        return false;
    m_shutDown = true;
    // No clock tick or poll may reach the tables while they close.
    Timer1->stop();
    Timer2->stop();
    // The settings dialog, the about box and the device list stand beside the main window
    // without a parent: left open, they would keep the program running.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (w != this && w->isVisible())
            w->close();
    }
    Exit_Klusvel();
    return true;
}

bool TFMain::postPendingEdits()
{
    // Closing the tables would drop a record being typed without a word: it is stored as a move
    // stores it. When that fails the error is shown and the window stays open, so the user can put
    // the record right or cancel it; a close without question (a logout) goes on regardless.
    if (!FGlobals)
        return true;
    for (Dataset *table : {&FGlobals->Bontable, &FGlobals->OpdrachtgeverTable, &FGlobals->OnderdeelTable}) {
        if (!table->isActive() || !table->isEditing())
            continue;
        const bool stored = runGuarded([table] {
            try {
                table->checkBrowseMode();
            } catch (const SilentAbort &) {
                // Stored; only its upload gave up.
                if (table->isEditing())
                    throw;
            }
        });
        if (!stored && !m_withoutQuestion)
            return false;
    }
    return true;
}

void TFMain::closeWithoutQuestion()
{
    m_withoutQuestion = true;
    if (m_asking) {
        // The close question is open and this close would be lost inside it: the question goes,
        // and the close comes again once it has.
        if (QWidget *question = QApplication::activeModalWidget())
            question->close();
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    close();
}

bool TFMain::eventFilter(QObject *watched, QEvent *event)
{
    // A caption cut short shows its whole text as tooltip (elideWhenCut).
    const auto *label = qobject_cast<QLabel *>(watched);
    if (event->type() == QEvent::ToolTip && label && label->window() == this && !isCaptionCut(*label))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

void TFMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The user starts in the work-order list, not on the first control of the tab chain.
    if (!m_focusPlaced) {
        m_focusPlaced = true;
        m_klusvel->grid().setFocus(Qt::OtherFocusReason);
    }
}

void TFMain::closeEvent(QCloseEvent *event)
{
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

// --- data --------------------------------------------------------------------------------------

void TFMain::BontableBeforeScroll()
{
    // The signatures of the work order being left must not linger while the next one loads; the
    // stored ones stay as they are and the next record's show after the move. The repaint is
    // scheduled rather than forced: a forced repaint flushes every pending paint of the window, and
    // did so at each step of a walk through the whole list ("Markeer" over 100,000 work orders took
    // minutes). Nothing else reaches the screen before the scheduled paint.
    DBImage1->clear();
    DBImage2->clear();
    DBImage1->update();
    DBImage2->update();
}

void TFMain::installHandlers(TFGlobals &globals)
{
    globals.Bontable.addHandler(DatasetEvent::BeforeScroll, [this](Dataset &) { BontableBeforeScroll(); });
    installWorkOrderEditing(*this, globals);
    installDragDrop(*this);
    // Every move through the clients shows the new client's mailbox.
    globals.OpdrachtgeverTable.addHandler(DatasetEvent::AfterScroll,
                                          [this](Dataset &) { OpdrachtgeverTableAfterScroll(); });
}

// --- menu "Systeem" ------------------------------------------------------------------------------

void TFMain::Backup1Click()
{
    BackupProgressWindow progress(this);
    FGlobals->BackUp_DB(progress.callback());
}

void TFMain::Vacuum1Click() { FGlobals->Vacuum(); }

// --- marking and deleting ------------------------------------------------------------------------

void TFMain::Markeer1Click() { m_klusvel->markAll(); }
void TFMain::Markeer2Click() { m_opdrachtgever->markAll(); }
void TFMain::Markeer3Click() { m_onderdeel->markAll(); }
void TFMain::Verwijder1Click() { m_klusvel->deleteMarked(); }
void TFMain::Verwijder2Click() { m_opdrachtgever->deleteMarked(); }
void TFMain::Verwijder3Click() { m_onderdeel->deleteMarked(); }

// --- commands that other parts of the program fill in ----------------------------------------------

void TFMain::Eigenschappen1Click() { Toon_FEigenschappen(); }
void TFMain::Synchronisatie1Click() { Toon_FSync(); }
void TFMain::QuickStart1Click() { openQuickStart(); }
void TFMain::Info1Click() { Toon_FInfo(); }

} // namespace klusvel
