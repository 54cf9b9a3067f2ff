#include "data/transferhold.h"

#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>

#include "data/errors.h"

namespace klusvel {

namespace {

int g_holds = 0;

struct Held {
    QPointer<QObject> context;
    std::function<void()> work;
};

std::deque<Held> &held()
{
    static std::deque<Held> queue;
    return queue;
}

bool g_runQueued = false;

/// Runs what was held, one piece at a time, for as long as no transfer holds the program: a piece
/// that starts a transfer of its own holds the rest until that one ends.
void runHeld()
{
    g_runQueued = false;
    while (g_holds == 0 && !held().empty()) {
        Held h = std::move(held().front());
        held().pop_front();
        if (!h.context)
            continue;
        try {
            h.work();
        } catch (const Error &e) {
            std::fprintf(stderr, "Klusvel DeskTop: after a transfer: %s\n", qPrintable(e.text()));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "Klusvel DeskTop: after a transfer: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "Klusvel DeskTop: after a transfer: unknown error\n");
        }
    }
}

/// Not from inside the transfer that just ended (its code still runs on), but from the event loop
/// it returns to.
void queueRunHeld()
{
    if (g_runQueued || held().empty() || !QCoreApplication::instance())
        return;
    g_runQueued = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &runHeld, Qt::QueuedConnection);
}

/// Swallows the ticks of the held timers during a transfer and notes which ones it swallowed.
class TimerGate final : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (g_holds == 0 || event->type() != QEvent::Timer)
            return false;
        auto *timer = static_cast<QTimer *>(watched);
        if (static_cast<QTimerEvent *>(event)->timerId() != timer->timerId())
            return false;
        if (!m_missed.contains(timer))
            m_missed << timer;
        return true;
    }

    /// The missed ticks, one per timer, go behind what waits already.
    void release()
    {
        const QList<QPointer<QTimer>> missed = std::exchange(m_missed, {});
        m_due.removeAll(QPointer<QTimer>());
        for (const QPointer<QTimer> &timer : missed) {
            // A tick that still waits from an earlier transfer stands for this one too.
            if (!timer || !timer->isActive() || m_due.contains(timer))
                continue;
            if (timer->isSingleShot())
                timer->stop();
            m_due << timer;
            held().push_back({timer.data(), [this, timer] {
                                  m_due.removeAll(timer);
                                  if (!timer)
                                      return;
                                  // The tick comes now; the next one a whole interval later.
                                  if (timer->isActive())
                                      timer->start();
                                  QMetaObject::invokeMethod(timer.data(), "timeout", Qt::DirectConnection);
                              }});
        }
    }

private:
    QList<QPointer<QTimer>> m_missed;
    QList<QPointer<QTimer>> m_due; ///< whose held tick waits to come
};

/// Holds the user's input that reaches the program during a transfer by a way that the wait's own
/// holding does not cover (the window system's queue is held by the wait itself; events sent
/// straight to a window are not): clicks, keys, wheel and touch come after the transfer, in their
/// order, and pointer moves and shortcut checks meanwhile are dropped.
class InputGate final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (g_holds == 0)
            return false;
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::ShortcutOverride:
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu: {
            std::shared_ptr<QEvent> copy(event->clone());
            held().push_back({watched, [receiver = QPointer<QObject>(watched), copy] {
                                  if (receiver)
                                      QCoreApplication::sendEvent(receiver.data(), copy.get());
                              }});
            return true;
        }
        default:
            return false;
        }
    }
};

void holdInput()
{
    static QPointer<InputGate> gate;
    if (gate || !QCoreApplication::instance())
        return;
    gate = new InputGate(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(gate);
}

TimerGate &timerGate()
{
    // Lives as long as the timers it watches may: to the end of the process.
    static TimerGate gate;
    return gate;
}

} // namespace

TransferHold::TransferHold()
{
    holdInput();
    ++g_holds;
}

TransferHold::~TransferHold()
{
    if (--g_holds > 0)
        return;
    timerGate().release();
    queueRunHeld();
}

bool TransferHold::active() { return g_holds > 0; }

void holdDuringTransfers(QTimer *timer)
{
    if (timer)
        timer->installEventFilter(&timerGate());
}

void afterTransfer(QObject *context, std::function<void()> work)
{
    if (g_holds == 0 && held().empty()) {
        work();
        return;
    }
    held().push_back({context, std::move(work)});
    if (g_holds == 0)
        queueRunHeld();
}

} // namespace klusvel
