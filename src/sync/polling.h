#pragma once

#include <array>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

#include <QList>
#include <QString>

#include "data/dataset.h"

namespace klusvel {

class ServerTable;
class TFGlobals;

/// Plays a sound of the synchronisation ("pop.mp3", "nono.mp3", "woosh.mp3"). Speel by default;
/// tests put a recorder here.
inline std::function<void(const QString &bestand)> syncSound;

// --- After-post hooks ---------------------------------------------------------------------------------

/// After every post of a local table: connect (a failed connect ends the posting routine with
/// SilentAbort, also with automatic upload off); with automatic upload on, a record not marked
/// `synced` goes to every active device and "woosh.mp3" plays.
void BontableAfterPost(Dataset &table);
void OpdrachtgeverTableAfterPost(Dataset &table);
void OnderdeelTableAfterPost(Dataset &table);

/// Hangs the three after-post hooks on the data module's tables; once, after it is made.
void registerSyncHooks(TFGlobals &globals);

// --- Toolbar buttons ----------------------------------------------------------------------------------

/// The download buttons: take the inbox over, then "pop.mp3" when something came, "nono.mp3"
/// when nothing did. A failed connect ends them with SilentAbort before anything changed.
void downloadWerkbonnen();
void downloadOpdrachtgevers();
void downloadOnderdelen();

/// The upload buttons: the marked rows of the list (bookmarks of its local table, in the grid's
/// order) go device by device to every active device; "woosh.mp3" plays when anything was marked.
/// Each pass keeps to its own device table even when moving to a marked row posts a pending
/// edit whose after-post hook uploads elsewhere.
void uploadWerkbonnen(const QList<Bookmark> &marked);
void uploadOpdrachtgevers(const QList<Bookmark> &marked);
void uploadOnderdelen(const QList<Bookmark> &marked);

// --- Polling ------------------------------------------------------------------------------------------

/// The one-second polling of the inbox, without its timer and its badges: the main window's
/// Timer2Timer calls tick() and gets the counts through the callbacks.
class InboxPolling final {
public:
    struct Callbacks {
        /// Show a count in BadgeKL, BadgeOG, BadgeOD.
        std::function<void(int)> badgeKL;
        std::function<void(int)> badgeOG;
        std::function<void(int)> badgeOD;
        /// True while a modal window is open (e.g. QApplication::activeModalWidget() != nullptr).
        std::function<bool()> modalOpen;
        /// Reports an error of a tick in the background (a SilentAbort is not reported).
        std::function<void(std::exception_ptr)> error;
    };
    using Clock = std::chrono::steady_clock;

    explicit InboxPolling(Callbacks callbacks);

    /// One tick: nothing before a successful start-up login; otherwise count the three inboxes,
    /// show the counts and, with automatic download on, take over what waits. The download waits
    /// while a local record is being edited or inserted, or a modal window is open, so it never
    /// throws away or moves work in progress; the counts go on. After a failed connect or a
    /// server error the polling pauses, longer after each failure in a row, so a dead server doesn't
    /// block the program every second; the pause grows to 8 seconds, so a server that comes back is
    /// counted within 10 seconds. A server error is rethrown once.
    void tick(Clock::time_point now = Clock::now());

    /// The same tick for the window: it returns at once. The counts are read on the server thread
    /// and shown when they come (after a transfer under way, not inside it); a download then stores
    /// page by page while the window paints on. No tick starts while the last one is still under way, so a hung server
    /// costs one wait, and errors go to the error callback.
    void tickInBackground(Clock::time_point now = Clock::now());
    /// Whether a background tick is still under way.
    bool busy() const { return m_busy; }

    /// Whether ticks are skipped until the pause after a failure has passed.
    bool isPaused(Clock::time_point now = Clock::now()) const { return now < m_pausedUntil; }
    /// Whether a download waits for work in progress to end.
    bool downloadMustWait() const;

private:
    void failed(Clock::time_point now);
    void counted(std::exception_ptr error, const std::array<int, 3> &counts, Clock::time_point now);

    Callbacks m_callbacks;
    int m_failures = 0;
    Clock::time_point m_pausedUntil{};
    bool m_busy = false;
    /// Lets a count that arrives after this object is gone find out.
    std::shared_ptr<InboxPolling *> m_self = std::make_shared<InboxPolling *>(this);
};

} // namespace klusvel
