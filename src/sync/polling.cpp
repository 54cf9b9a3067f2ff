#include "sync/polling.h"

#include <algorithm>

#include <QElapsedTimer>

#include "data/eigenschappen.h"
#include "data/errors.h"
#include "data/globals.h"
#include "data/meldingen.h"
#include "sync/downloadpipeline.h"
#include "sync/serverthread.h"
#include "sync/syncmeldingen.h"
#include "sync/tabelfunc.h"
#include "sync/verzenden.h"

using namespace Qt::StringLiterals;

namespace klusvel {

namespace {

void play(const QString &bestand)
{
    if (syncSound)
        syncSound(bestand);
    else
        Speel(bestand);
}

void afterPost(ServerTable &component, Dataset &table)
{
    if (uploadAfterPost(component, table))
        play(u"woosh.mp3"_s);
}

void downloadButton(bool (*check)())
{
    // A download under way (the polling's, or a click before) is not run twice.
    if (downloadRunning())
        return;
    play(check() ? u"pop.mp3"_s : u"nono.mp3"_s);
}

void uploadButton(ServerTable &component, Dataset &local, const QList<Bookmark> &marked)
{
    if (uploadMarked(component, local, marked))
        play(u"woosh.mp3"_s);
}

Dataset &table(Dataset TFGlobals::*member)
{
    if (!FGlobals)
        throw Error(u"The data module is not there"_s);
    return FGlobals->*member;
}

} // namespace

void BontableAfterPost(Dataset &t) { afterPost(KLTable(), t); }
void OpdrachtgeverTableAfterPost(Dataset &t) { afterPost(OGTable(), t); }
void OnderdeelTableAfterPost(Dataset &t) { afterPost(ODTable(), t); }

void registerSyncHooks(TFGlobals &globals)
{
    globals.Bontable.addHandler(DatasetEvent::AfterPost, &BontableAfterPost);
    globals.OpdrachtgeverTable.addHandler(DatasetEvent::AfterPost, &OpdrachtgeverTableAfterPost);
    globals.OnderdeelTable.addHandler(DatasetEvent::AfterPost, &OnderdeelTableAfterPost);
}

void downloadWerkbonnen() { downloadButton(&Check_KLTable); }
void downloadOpdrachtgevers() { downloadButton(&Check_OGTable); }
void downloadOnderdelen() { downloadButton(&Check_ODTable); }

void uploadWerkbonnen(const QList<Bookmark> &marked) { uploadButton(KLTable(), table(&TFGlobals::Bontable), marked); }

void uploadOpdrachtgevers(const QList<Bookmark> &marked)
{
    uploadButton(OGTable(), table(&TFGlobals::OpdrachtgeverTable), marked);
}

void uploadOnderdelen(const QList<Bookmark> &marked)
{
    uploadButton(ODTable(), table(&TFGlobals::OnderdeelTable), marked);
}

namespace {

/// A failed count in the user's words; a lost server stays one report per outage.
[[noreturn]] void countFailed(const DatabaseError &e)
{
    if (verbindingWeg(e))
        throw ConnectionLostError(u"Geen verbinding met server. De server antwoordt niet of de verbinding is "
                                  u"verbroken; het programma probeert het vanzelf opnieuw. Wat de apparaten sturen, "
                                  u"blijft op de server staan tot het binnenkomt."_s,
                                  u"2013"_s);
    throw DatabaseError(
        u"Het tellen van wat op de server klaarstaat, is mislukt: %1. Het programma probeert het vanzelf "
        u"opnieuw; blijft dit gebeuren, vraag dan de beheerder van de server om hulp."_s.arg(serverReden(e)),
        e.code());
}

} // namespace

InboxPolling::InboxPolling(Callbacks callbacks) : m_callbacks(std::move(callbacks)) {}

bool InboxPolling::downloadMustWait() const
{
    if (m_callbacks.modalOpen && m_callbacks.modalOpen())
        return true;
    if (!FGlobals || uploadRunning())
        return true;
    return FGlobals->Bontable.isEditing() || FGlobals->OpdrachtgeverTable.isEditing() ||
           FGlobals->OnderdeelTable.isEditing();
}

void InboxPolling::failed(Clock::time_point now)
{
    // 1, 2, 4, then 8 seconds between tries: a dead server is not asked every second, and one that
    // comes back is noticed within ten seconds, however long it was gone.
    m_failures = std::min(m_failures + 1, 4);
    m_pausedUntil = now + std::chrono::seconds(1 << (m_failures - 1));
}

void InboxPolling::tick(Clock::time_point now)
{
    if (!syncState().LogInConnect || isPaused(now))
        return;
    struct Inbox {
        int (*count)();
        bool (*download)();
        const std::function<void(int)> &badge;
        QString table;
    };
    const Inbox inboxes[] = {
        {&Check_Table_KL, &Check_KLTable, m_callbacks.badgeKL, u"kl0"_s},
        {&Check_Table_OG, &Check_OGTable, m_callbacks.badgeOG, u"og0"_s},
        {&Check_Table_OD, &Check_ODTable, m_callbacks.badgeOD, u"od0"_s},
    };
    try {
        for (const Inbox &inbox : inboxes) {
            const int n = inbox.count();
            if (inbox.badge)
                inbox.badge(n);
            if (n > unreadableWaiting(inbox.table) && eigenschappen().AutoSyncDown && !downloadMustWait() &&
                inbox.download())
                play(u"pop.mp3"_s);
        }
        m_failures = 0;
        serverAnswersAgain();
        sendUnsent();
    } catch (const SilentAbort &) {
        failed(now);
    } catch (const DatabaseError &e) {
        failed(now);
        countFailed(e);
    } catch (...) {
        failed(now);
        throw;
    }
}

void InboxPolling::tickInBackground(Clock::time_point now)
{
    // A download under way has the inbox: counting it meanwhile only slows the download down.
    if (!syncState().LogInConnect || isPaused(now) || m_busy || downloadRunning())
        return;
    m_busy = true;
    auto counts = std::make_shared<std::array<int, 3>>();
    serverThread().post(
        [counts](CloudConnection &cloud) {
            const RecordKind *kinds[] = {&werkbonKind(), &opdrachtgeverKind(), &onderdeelKind()};
            QElapsedTimer took;
            took.start();
            try {
                for (std::size_t i = 0; i < counts->size(); ++i)
                    (*counts)[i] = countServerRows(cloud, *kinds[i], serverTableName(*kinds[i], 0));
            } catch (const ConnectionLostError &) {
                // A count that ran into the read time-out on a busy server is no lost server: the
                // tick ends quietly and the polling pauses.
                if (took.hasExpired(CloudConnection::kReadWriteTimeout * 1000 - 500) && serverAnswers(cloud))
                    throw SilentAbort();
                throw;
            }
        },
        [self = std::weak_ptr<InboxPolling *>(m_self), counts, now](std::exception_ptr error) {
            if (const auto polling = self.lock())
                (*polling)->counted(error, *counts, now);
        });
}

void InboxPolling::counted(std::exception_ptr error, const std::array<int, 3> &counts, Clock::time_point now)
{
    // The window may close while a download below waits for the server: only what this object
    // still holds when the wait ends is touched.
    const std::weak_ptr<InboxPolling *> self(m_self);
    try {
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const DatabaseError &e) {
                countFailed(e);
            }
        }
        const std::function<void(int)> *badges[] = {&m_callbacks.badgeKL, &m_callbacks.badgeOG, &m_callbacks.badgeOD};
        bool (*downloads[])() = {&Check_KLTable, &Check_OGTable, &Check_ODTable};
        const RecordKind *kinds[] = {&werkbonKind(), &opdrachtgeverKind(), &onderdeelKind()};
        for (std::size_t i = 0; i < counts.size(); ++i) {
            if (*badges[i])
                (*badges[i])(counts[i]);
        }
        for (std::size_t i = 0; i < counts.size(); ++i) {
            // Rows the last download had to leave unread start no new download until others come.
            if (counts[i] > unreadableWaiting(serverTableName(*kinds[i], 0)) && eigenschappen().AutoSyncDown &&
                !downloadRunning() && !downloadMustWait()) {
                const bool came = downloads[i]();
                if (self.expired())
                    return;
                if (came)
                    play(u"pop.mp3"_s);
            }
        }
        m_failures = 0;
        // The server answers: what waited for it goes out now.
        serverAnswersAgain();
        sendUnsent();
    } catch (const SilentAbort &) {
        if (self.expired())
            return;
        failed(now);
    } catch (...) {
        if (self.expired())
            return;
        failed(now);
        if (m_callbacks.error)
            m_callbacks.error(std::current_exception());
    }
    m_busy = false;
}

} // namespace klusvel
