#pragma once

#include <functional>

class QObject;
class QTimer;

namespace klusvel {

/// While a transfer waits for the server the windows paint and show its progress, but nothing of
/// the program's own runs in the middle of it: the user's clicks and keys stay in the window
/// system's queue (the wait leaves them there), the program's timers hold their ticks, and work
/// handed to afterTransfer() waits. What was held runs once the transfer has ended, in the order it
/// came, from the event loop the transfer returns to. Holds may nest; the last one to end lets go.
class TransferHold final {
public:
    TransferHold();
    ~TransferHold();
    TransferHold(const TransferHold &) = delete;
    TransferHold &operator=(const TransferHold &) = delete;

    /// Whether a transfer holds the program now.
    static bool active();
};

/// Holds the ticks of `timer` during every transfer. A tick that falls in a transfer comes once,
/// right after it (the next one an interval later); ticks missed meanwhile are not made up one by
/// one. The timer may be destroyed at any time.
void holdDuringTransfers(QTimer *timer);

/// Runs `work` now when no transfer holds the program and nothing held waits, and otherwise once the
/// transfer has ended, after what waits already, unless `context` is gone by then. What `work` throws is written to
/// standard error: it must report its own errors.
void afterTransfer(QObject *context, std::function<void()> work);

} // namespace klusvel
