#include "sync/serverthread.h"

#include <chrono>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

#include "data/errors.h"
#include "data/transferhold.h"
#include "sync/serverconnection.h"

using namespace Qt::StringLiterals;

namespace klusvel {

namespace {

/// The account of the program's connection, taken on the calling thread for a job.
struct Account {
    QString server;
    QString database;
    QString username;
    QString password;
    int port = CloudConnection::kDefaultPort;
};

Account currentAccount()
{
    const CloudConnection &c = UniConnectionCloud();
    return {c.server(), c.databaseName(), c.username(), c.password(), c.port()};
}

} // namespace

ServerThread::ServerThread(QString connectionName)
    : m_shared(std::make_shared<Shared>(Shared{std::move(connectionName), nullptr}))
{
    m_thread = new QThread;
    m_thread->setObjectName(u"ServerThread"_s);
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    // The connection is closed on its own thread, once the thread's last job is done.
    QObject::connect(
        m_thread, &QThread::finished, m_context, [shared = m_shared] { shared->connection.reset(); },
        Qt::DirectConnection);
    m_thread->start();
}

ServerThread::~ServerThread() { stop(); }

void ServerThread::stop(QDeadlineTimer deadline)
{
    if (!m_thread)
        return;
    m_thread->quit();
    if (m_thread->wait(deadline)) {
        delete m_context;
        delete m_thread;
    }
    // Otherwise a statement still waits for a hung server: the thread is left to the end of the
    // process rather than torn down under it.
    m_context = nullptr;
    m_thread = nullptr;
}

void ServerThread::post(Work work, Done done) { enqueue(std::move(work), {}, std::move(done), true); }

void ServerThread::enqueue(Work work, Done onThread, Done done, bool holdable)
{
    if (!m_thread)
        throw SilentAbort();
    ++m_pending;
    QPointer<ServerThread> self(this);
    QMetaObject::invokeMethod(
        m_context,
        [shared = m_shared, self, account = currentAccount(), work = std::move(work), onThread = std::move(onThread),
         done = std::move(done), holdable] {
            std::exception_ptr error;
            try {
                if (!shared->connection)
                    shared->connection = std::make_unique<CloudConnection>(shared->connectionName);
                CloudConnection &c = *shared->connection;
                c.setServer(account.server);
                c.setDatabase(account.database);
                c.setUsername(account.username);
                c.setPassword(account.password);
                c.setPort(account.port);
                c.dropIfStale();
                if (!c.connected()) {
                    try {
                        c.connect();
                    } catch (...) {
                        throw SilentAbort();
                    }
                }
                work(c);
            } catch (...) {
                error = std::current_exception();
            }
            if (onThread)
                onThread(error);
            QMetaObject::invokeMethod(
                self.data(),
                [self, done, error, holdable] {
                    if (!self)
                        return;
                    const auto finish = [self, done, error] {
                        if (!self)
                            return;
                        --self->m_pending;
                        done(error);
                    };
                    // What the program does with a result it asked for in the background waits
                    // for the transfer under way, as its timers and the user's input do.
                    if (holdable)
                        afterTransfer(self.data(), finish);
                    else
                        finish();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void ServerThread::run(Work work, QEventLoop::ProcessEventsFlags flags)
{
    if (m_abandoned)
        throw SilentAbort();
    wait(start(std::move(work)), flags);
}

std::shared_ptr<ServerJob> ServerThread::start(Work work)
{
    auto job = std::make_shared<ServerJob>();
    enqueue(
        std::move(work),
        [job](std::exception_ptr error) {
            const std::lock_guard lock(job->m_mutex);
            job->m_endedOnThread = true;
            job->m_errorOnThread = error;
            job->m_ended.notify_all();
        },
        [job](std::exception_ptr error) {
            job->m_done = true;
            job->m_error = error;
            if (job->m_loop)
                job->m_loop->quit();
        },
        false);
    return job;
}

void ServerThread::wait(const std::shared_ptr<ServerJob> &job, QEventLoop::ProcessEventsFlags flags)
{
    if (m_abandoned)
        throw SilentAbort();
    if (!job->m_done && TransferHold::active()) {
        waitNested(*job);
    } else if (!job->m_done) {
        const TransferHold hold;
        QEventLoop loop;
        job->m_loop = &loop;
        m_waits << &loop;
        loop.exec(flags | QEventLoop::ExcludeUserInputEvents);
        m_waits.removeOne(&loop);
        job->m_loop = nullptr;
    }
    if (!job->m_done)
        throw SilentAbort();
    if (job->m_error)
        std::rethrow_exception(job->m_error);
}

/// A wait asked for while another runs its event loop (by something that still came through it):
/// a second loop there would let that one's events run in the middle of this transfer, and end
/// the outer wait only after this one. This one blocks instead, painting nothing, until the thread
/// says the job has ended.
void ServerThread::waitNested(ServerJob &job)
{
    std::unique_lock lock(job.m_mutex);
    if (!job.m_ended.wait_for(lock, std::chrono::milliseconds(kNestedWaitMs), [&] { return job.m_endedOnThread; }))
        throw SilentAbort();
    job.m_done = true;
    job.m_error = job.m_errorOnThread;
}

void paintBetweenSteps()
{
    if (TransferHold::active())
        return;
    const TransferHold hold;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ServerThread::abandon()
{
    m_abandoned = true;
    for (QEventLoop *loop : std::as_const(m_waits))
        loop->quit();
}

namespace {

/// A thread made on first use and stopped while the application and its database drivers still
/// exist. `Self` is the function that hands it out. The threads share one deadline at exit, so a
/// hung server holds the end of the program a few seconds, not a few seconds per thread.
QDeadlineTimer exitDeadline()
{
    static const QDeadlineTimer deadline(3000); // from the first thread stopped
    return deadline;
}

template <ServerThread &(*Self)()>
ServerThread *madeOnce(const QString &connectionName)
{
    auto *t = new ServerThread(connectionName);
    qAddPostRoutine([] { Self().stop(exitDeadline()); });
    return t;
}

} // namespace

ServerThread &serverThread()
{
    static ServerThread *thread = madeOnce<serverThread>(u"UniConnectionCloudThread"_s);
    return *thread;
}

ServerThread &secondReaderThread()
{
    static ServerThread *thread = madeOnce<secondReaderThread>(u"UniConnectionCloudReader"_s);
    return *thread;
}

ServerThread &thirdReaderThread()
{
    static ServerThread *thread = madeOnce<thirdReaderThread>(u"UniConnectionCloudReader2"_s);
    return *thread;
}

ServerThread &inboxCleanupThread()
{
    static ServerThread *thread = madeOnce<inboxCleanupThread>(u"UniConnectionCloudCleanup"_s);
    return *thread;
}

} // namespace klusvel

namespace klusvel {

ServerThread &uploadThread()
{
    static ServerThread *thread = madeOnce<uploadThread>(u"UniConnectionCloudUpload"_s);
    return *thread;
}

} // namespace klusvel
