#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>
#include <QString>

class QThread;

namespace klusvel {

class CloudConnection;

/// A job started on the server thread, to be waited for later.
class ServerJob {
    friend class ServerThread;
    bool m_done = false;
    std::exception_ptr m_error;
    QEventLoop *m_loop = nullptr;
    /// The thread's own word that the job has ended, for a wait that runs no event loop.
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_endedOnThread = false;
    std::exception_ptr m_errorOnThread;

public:
    bool done() const { return m_done; }
};

/// Server reads run here, off the GUI thread, so a slow, hung or dead server never freezes the
/// window. The thread has a server connection of its own (connections belong to one thread), logged
/// in with the account of the program's connection; jobs run one after the other, in order.
class ServerThread final : public QObject {
    Q_OBJECT
public:
    using Work = std::function<void(CloudConnection &)>;
    using Done = std::function<void(std::exception_ptr)>;

    /// `connectionName` names the thread's server connection; each thread needs its own.
    explicit ServerThread(QString connectionName = QStringLiteral("UniConnectionCloudThread"));
    ~ServerThread() override;

    /// Runs `work` on the server thread; `done` then runs on this object's thread with what `work`
    /// threw (null when nothing), never in the middle of a transfer: one that comes during a wait
    /// runs once the transfer has ended. A failed login ends the work with SilentAbort.
    void post(Work work, Done done);
    /// Runs `work` on the server thread and waits for it as a transfer: the windows paint and show
    /// progress meanwhile, but the user's input, the program's timers and what the program has
    /// left for later wait until it is done (TransferHold); `flags` may hold more. Rethrows what
    /// `work` threw; throws SilentAbort when the wait is abandoned.
    void run(Work work, QEventLoop::ProcessEventsFlags flags = QEventLoop::ExcludeUserInputEvents);
    /// Starts `work` on the server thread and returns at once; wait() for it later.
    std::shared_ptr<ServerJob> start(Work work);
    /// Waits for a started job as run() does, and rethrows what it threw. A wait is never entered
    /// from inside another: one asked for there blocks until the job ends (at most kNestedWaitMs,
    /// then SilentAbort), with no event loop, so nothing else can start meanwhile.
    void wait(const std::shared_ptr<ServerJob> &job,
              QEventLoop::ProcessEventsFlags flags = QEventLoop::ExcludeUserInputEvents);
    static constexpr int kNestedWaitMs = 120000;
    /// Ends every wait in run() now with SilentAbort, and every later one until reset: the work that
    /// is under way finishes on its own, and what it read is not used.
    void abandon();
    void resetAbandoned() { m_abandoned = false; }
    bool abandoned() const { return m_abandoned; }
    /// Jobs posted whose `done` has not run yet.
    int pending() const { return m_pending; }

    /// Ends the thread: the running job may take its time-out; a thread still busy at `deadline`
    /// is left to the end of the process.
    void stop(QDeadlineTimer deadline = QDeadlineTimer(3000));

private:
    /// post(), with `onThread` run on the thread when the work has ended, and `done` run at once
    /// when it comes (`holdable` false) or held during a transfer.
    void enqueue(Work work, Done onThread, Done done, bool holdable);
    void waitNested(ServerJob &job);

    /// What the thread's jobs use, held by the jobs too: a thread left running after a stop that
    /// hung keeps it after this object is gone.
    struct Shared {
        QString connectionName;
        std::unique_ptr<CloudConnection> connection; ///< used only on the thread
    };

    std::shared_ptr<Shared> m_shared;
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr; ///< lives in the thread; jobs are queued to it
    QList<QEventLoop *> m_waits;
    bool m_abandoned = false;
    int m_pending = 0;
};

/// Lets the windows paint between two steps of a transfer that run on this thread, as they do while
/// it waits for the server and under the same hold: the user's input and the program's timers wait
/// until the transfer is done. Inside another transfer's wait nothing runs (that one's events would
/// run in the middle of this).
void paintBetweenSteps();

/// The program's server thread, made on first use.
ServerThread &serverThread();
/// A second and a third one, made on first use, that read the pages of a download in turn with
/// the first.
ServerThread &secondReaderThread();
ServerThread &thirdReaderThread();
/// A third one, made on first use, that deletes from the inbox what a download has stored, while
/// the others read on.
ServerThread &inboxCleanupThread();
/// A fourth one, made on first use, that sends the uploads, so a post waits for the server while
/// the window goes on painting.
ServerThread &uploadThread();

} // namespace klusvel
