#include "sync/verzenden.h"

// The uploads as the user meets them: after a post, by the upload button, and the records that
// waited for the server. Every record that does not reach a device is either kept for later or
// named to the user.

#include <algorithm>
#include <memory>

#include <QTimer>

#include "data/eigenschappen.h"
#include "data/errors.h"
#include "data/globals.h"
#include "sync/onverzonden.h"
#include "sync/serverconnection.h"
#include "sync/servertables.h"
#include "sync/serverthread.h"
#include "sync/syncmeldingen.h"
#include "sync/upload.h"

using namespace Qt::StringLiterals;

namespace klusvel {

namespace {

/// An upload met a server that did not answer; the polling's next answer clears it. Meanwhile a
/// post keeps its record for later at once instead of waiting for the server's time-out again.
bool g_serverDown = false;
bool g_resending = false;

/// Devices that receive uploads: 1 to MaxSyncDev (never past the ten of the device list), when
/// active. Device 0 is this desktop and never receives anything.
QList<int> activeDevices()
{
    QList<int> devices;
    for (int i = 1; i <= std::min(syncState().MaxSyncDev, kMaxDevices); ++i)
        if (syncState().SyncDevs[static_cast<std::size_t>(i)].actief)
            devices << i;
    return devices;
}

QString apparaten(const QList<int> &devices)
{
    QStringList names;
    for (int d : devices)
        names << apparaatNaam(d);
    if (names.size() <= 1)
        return names.join(QString());
    const QString last = names.takeLast();
    return names.join(u", "_s) + u" en "_s + last;
}

/// A send of records into one device table started on the upload thread.
struct Sending {
    std::shared_ptr<ServerJob> job;
    std::shared_ptr<SendResult> result = std::make_shared<SendResult>();
    std::shared_ptr<std::atomic<int>> progress = std::make_shared<std::atomic<int>>(0);
    QString table;
};

/// Starts sending `records` into the table of `device`.
Sending startSend(const RecordKind &kind, int device, std::vector<UploadRecord> records)
{
    Sending s;
    s.table = serverTableName(kind, device);
    s.job = uploadThread().start([&kind, table = s.table, records = std::move(records), result = s.result,
                                  progress = s.progress](CloudConnection &cloud) {
        sendRecords(cloud, kind, table, records, *result, progress.get());
    });
    return s;
}

/// Waits for a send while the window paints on (the user's input waits). A wait that is abandoned,
/// or a login that fails on the thread, counts as a server that did not answer.
SendResult finishSend(const Sending &s, int before, int total)
{
    QTimer ticker;
    if (uploadProgress && total > 1) {
        const auto show = [&] { uploadProgress(before + s.progress->load(), total); };
        show();
        QObject::connect(&ticker, &QTimer::timeout, show);
        ticker.start(200);
    }
    try {
        uploadThread().wait(s.job, QEventLoop::ExcludeUserInputEvents);
    } catch (const SilentAbort &) {
        SendResult lost;
        lost.lost = ConnectionLostError(s.table + u": no answer"_s, u"2013"_s);
        return lost;
    }
    return *s.result;
}

/// Sends `records` into the table of `device` and waits for it.
SendResult sendToDevice(const RecordKind &kind, int device, const std::vector<UploadRecord> &records)
{
    const UploadWaiting waiting;
    return finishSend(startSend(kind, device, records), 0, 1);
}

/// The records a pass has not delivered because the connection went.
void keepForLater(const RecordKind &kind, const std::vector<UploadRecord> &records, std::size_t from, int device)
{
    for (std::size_t i = from; i < records.size(); ++i)
        onverzonden().add(kind, records[i].id, {device});
}

/// What a pass over records found that the user must hear of, told in one message at its end.
class Verslag {
public:
    explicit Verslag(const RecordKind &kind) : m_kind(kind) {}

    void add(int device, const SendResult &r, const std::vector<UploadRecord> &records)
    {
        for (const auto &[i, fields] : r.replaced)
            m_replaced << u"%1 (%2) naar %3"_s.arg(recordNaam(m_kind, label(records, i)), fields.join(u", "_s),
                                                   apparaatNaam(device));
        for (const auto &[i, error] : r.refused)
            m_refused << u"%1 naar %2: %3"_s.arg(recordNaam(m_kind, label(records, i)), apparaatNaam(device),
                                                 serverReden(error));
    }
    void tell(const QString &extra = {}) const
    {
        QStringList parts;
        if (!m_refused.isEmpty())
            parts << u"Niet verzonden, de server weigerde:\n%1\nDeze staan alleen op deze computer; pas ze zo nodig "
                     u"aan en verstuur ze opnieuw met Upload. Blijft het gebeuren, vraag dan de beheerder van de "
                     u"server om hulp."_s.arg(lijst(m_refused));
        if (!m_replaced.isEmpty())
            parts << u"Verzonden, maar met \u201C?\u201D in plaats van tekens die de tabel op de server niet kan "
                     u"bewaren (het apparaat toont deze velden dus anders dan ingevoerd):\n%1\nOp deze computer staat "
                     u"de tekst zoals ingevoerd. Laat de beheerder van de server de tabellen zo nodig omzetten naar "
                     u"utf8mb4."_s.arg(lijst(m_replaced));
        if (!extra.isEmpty())
            parts.prepend(extra);
        if (!parts.isEmpty())
            meld(parts.join(u"\n\n"_s));
    }

private:
    static QString label(const std::vector<UploadRecord> &records, int i)
    {
        return records[static_cast<std::size_t>(i)].label;
    }
    static QString lijst(const QStringList &lines)
    {
        constexpr qsizetype kShown = 15;
        QStringList shown = lines.mid(0, kShown);
        if (lines.size() > kShown)
            shown << u"en nog %1 meer"_s.arg(aantal(lines.size() - kShown));
        return u"- "_s + shown.join(u"\n- "_s);
    }

    const RecordKind &m_kind;
    QStringList m_replaced;
    QStringList m_refused;
};

QString zonderServer(const RecordKind &kind, const QString &label, const QList<int> &devices)
{
    QString naam = recordNaam(kind, label);
    naam[0] = naam[0].toUpper();
    return u"%1 is opgeslagen, maar niet verzonden naar %2: de server antwoordt niet. Het programma verstuurt "
           u"hem vanzelf zodra de server weer antwoordt, ook na opnieuw starten; u hoeft niets te doen."_s.arg(
               naam, apparaten(devices));
}

void keepRecordForLater(const RecordKind &kind, const Dataset &table, const QList<int> &devices)
{
    const QString id = table.asString(u"id"_s);
    onverzonden().add(kind, id, devices);
    meld(zonderServer(kind, table.asString(kind.labelField), devices));
}

/// The program's connection is open and not stale: a connect step has nothing to do.
bool connectedToCloud()
{
    CloudConnection &cloud = UniConnectionCloud();
    cloud.dropIfStale();
    return cloud.connected();
}

} // namespace

void serverAnswersAgain() { g_serverDown = false; }

bool sendingUnsent() { return g_resending; }

bool uploadAfterPost(ServerTable &component, Dataset &table)
{
    const RecordKind &kind = component.kind();
    const bool due = eigenschappen().AutoSyncUp && !table.asBoolean(u"synced"_s);
    const QList<int> devices = due ? activeDevices() : QList<int>();
    if (!devices.isEmpty() && g_serverDown && syncState().LogInConnect) {
        keepRecordForLater(kind, table, devices);
        throw SilentAbort();
    }
    // A post with nothing to send (a download's own posts, one per row taken over) needs only the
    // program's connection open: the upload thread need not answer first.
    if (!due && connectedToCloud())
        return false;
    try {
        connectForUpload();
    } catch (const SilentAbort &) {
        if (!devices.isEmpty())
            keepRecordForLater(kind, table, devices);
        throw;
    }
    if (!due)
        return false;
    const std::vector<UploadRecord> records{prepareUpload(kind, table)};
    Verslag verslag(kind);
    for (qsizetype i = 0; i < devices.size(); ++i) {
        component.setTableName(serverTableName(kind, devices[i]));
        const SendResult r = sendToDevice(kind, devices[i], records);
        if (r.lost) {
            g_serverDown = true;
            keepRecordForLater(kind, table, devices.mid(i));
            verslag.tell();
            throw SilentAbort();
        }
        if (r.refused.empty())
            onverzonden().remove({kind.prefix, records.front().id, devices[i]});
        verslag.add(devices[i], r, records);
    }
    g_serverDown = false;
    verslag.tell();
    sendUnsent();
    return true;
}

namespace {

/// Records read and sent at a time by the upload button.
constexpr std::size_t kChunk = 500;
/// Records read between two paints of the window while a chunk is being sent: reading a record
/// costs a good part of a millisecond on a large file, so a whole chunk read at once would hold
/// the window for a few hundred.
constexpr std::size_t kReadSlice = 50;

/// Reads the marked records that are still in the list, a few at a time, through a dataset of
/// their own on the same table, so the list does not move for each.
class MarkedReader {
public:
    MarkedReader(const RecordKind &kind, const Dataset &local, const QList<Bookmark> &marked)
        : m_kind(kind), m_local(local), m_marked(marked), m_reader(local.name() + u"Upload"_s, local.connectionName())
    {
        m_reader.setTableName(local.tableName());
        m_reader.setIndexFieldName(local.indexFieldName());
    }
    /// Adds up to `n` more records to `records`; false when none were left.
    bool readMore(std::vector<UploadRecord> &records, std::size_t n)
    {
        if (!m_reader.isActive())
            m_reader.open();
        const std::size_t before = records.size();
        for (; m_next < m_marked.size() && records.size() - before < n; ++m_next) {
            const Bookmark &bm = m_marked[m_next];
            // A marked row that is gone (deleted meanwhile) is not sent in place of another. The
            // reader lists the table in the list's own order, so unless the list is sorted on
            // another field or filtered, the row in the list is where the reader finds it.
            const int row = m_local.rowOfBookmark(bm);
            if (row < 0 || !m_reader.gotoBookmark(Bookmark{bm.key, row}))
                continue;
            records.push_back(prepareUpload(m_kind, m_reader));
            m_last = bm;
        }
        return records.size() > before;
    }
    bool done() const { return m_next >= m_marked.size(); }
    const Bookmark &last() const { return m_last; }

private:
    const RecordKind &m_kind;
    const Dataset &m_local;
    const QList<Bookmark> &m_marked;
    Dataset m_reader;
    qsizetype m_next = 0;
    Bookmark m_last;
};

/// One device's pass of the upload button over `records`, a chunk at a time; the first pass reads
/// the records as it goes, the next chunk while the one before is being sent. One chunk is under
/// way at a time, so nothing is sent after the connection went.
SendResult sendPass(const RecordKind &kind, int device, std::vector<UploadRecord> &records, MarkedReader *reading,
                    int before, int total)
{
    const UploadWaiting waiting;
    const auto readTo = [&](std::size_t n) {
        while (reading && records.size() < n && !reading->done()) {
            reading->readMore(records, std::min(kReadSlice, n - records.size()));
            paintBetweenSteps();
        }
    };
    SendResult pass;
    readTo(kChunk);
    for (std::size_t from = 0; from < records.size();) {
        const std::size_t to = std::min(records.size(), from + kChunk);
        const Sending sending = startSend(
            kind, device,
            {records.begin() + static_cast<std::ptrdiff_t>(from), records.begin() + static_cast<std::ptrdiff_t>(to)});
        readTo(to + kChunk);
        const SendResult r = finishSend(sending, before + static_cast<int>(from), total);
        const int offset = static_cast<int>(from);
        for (const auto &[i, fields] : r.replaced)
            pass.replaced.emplace_back(offset + i, fields);
        for (const auto &[i, error] : r.refused)
            pass.refused.emplace_back(offset + i, error);
        pass.done = offset + r.done;
        if (r.lost) {
            pass.lost = r.lost;
            break;
        }
        from = to;
    }
    return pass;
}

QString gestopt(const RecordKind &kind, int device, int sent, std::size_t total, const QList<int> &later)
{
    QString text = u"Verzenden naar %1 is gestopt na %2 van %3: de verbinding met de server is verbroken of de "
                   u"server antwoordt niet."_s.arg(apparaatNaam(device), aantal(sent), aantalRecords(kind, total));
    text += u" De overige %1"_s.arg(aantalRecords(kind, static_cast<qsizetype>(total) - sent));
    if (!later.isEmpty())
        text += u", en alle %1 voor %2,"_s.arg(kind.meervoud, apparaten(later));
    return text + u" gaan vanzelf mee zodra de server weer antwoordt, ook na opnieuw starten; u hoeft niets te "
                  u"doen."_s;
}

} // namespace

bool uploadMarked(ServerTable &component, Dataset &local, const QList<Bookmark> &marked)
{
    connectForUpload();
    if (marked.isEmpty())
        return false;
    const RecordKind &kind = component.kind();
    const QList<int> devices = activeDevices();
    // A pending edit is posted first, as the move to a marked row would post it.
    if (!devices.isEmpty())
        local.checkBrowseMode();
    MarkedReader reader(kind, local, marked);
    std::vector<UploadRecord> records;
    const int total = static_cast<int>(marked.size()) * static_cast<int>(devices.size());
    Verslag verslag(kind);
    bool complete = true;
    for (qsizetype d = 0; d < devices.size(); ++d) {
        const int device = devices[d];
        component.setTableName(serverTableName(kind, device));
        const SendResult r =
            sendPass(kind, device, records, d == 0 ? &reader : nullptr, static_cast<int>(d * marked.size()), total);
        verslag.add(device, r, records);
        for (int i = 0; i < r.done; ++i)
            onverzonden().remove({kind.prefix, records[static_cast<std::size_t>(i)].id, device});
        if (r.lost) {
            // What this pass did not send, and all a later pass would have, goes out by itself.
            while (reader.readMore(records, kChunk)) {
            }
            g_serverDown = true;
            keepForLater(kind, records, static_cast<std::size_t>(r.done), device);
            for (int later : devices.mid(d + 1))
                keepForLater(kind, records, 0, later);
            verslag.tell(gestopt(kind, device, r.done, records.size(), devices.mid(d + 1)));
            complete = false;
            break;
        }
    }
    if (uploadProgress)
        uploadProgress(-1, total);
    if (reader.last().isValid())
        local.gotoBookmark(reader.last());
    if (complete) {
        if (!records.empty())
            g_serverDown = false;
        verslag.tell();
        sendUnsent();
    }
    return complete;
}

namespace {

/// The records of one kind that wait for one device.
struct Batch {
    const RecordKind *kind;
    int device;
    std::vector<UploadRecord> records;
    SendResult result;
};

/// The unsent records as they are stored now, grouped by kind and device. Entries whose record is
/// gone, or whose device no longer receives uploads, are dropped.
std::vector<Batch> unsentBatches()
{
    std::vector<Batch> batches;
    const QList<int> devices = activeDevices();
    const std::pair<const RecordKind *, Dataset *> kinds[] = {{&werkbonKind(), &FGlobals->Bontable},
                                                              {&opdrachtgeverKind(), &FGlobals->OpdrachtgeverTable},
                                                              {&onderdeelKind(), &FGlobals->OnderdeelTable}};
    for (const auto &[kind, local] : kinds) {
        std::unique_ptr<Dataset> reader;
        for (const Onverzonden &e : onverzonden().entries()) {
            if (e.prefix != kind->prefix)
                continue;
            if (!reader) {
                reader = std::make_unique<Dataset>(local->name() + u"Onverzonden"_s, local->connectionName());
                reader->setTableName(local->tableName());
                reader->open();
            }
            if (!devices.contains(e.device) || !reader->locate(u"id"_s, e.id)) {
                onverzonden().remove(e);
                continue;
            }
            auto it = std::find_if(batches.begin(), batches.end(),
                                   [&](const Batch &b) { return b.kind == kind && b.device == e.device; });
            if (it == batches.end())
                it = batches.insert(batches.end(), Batch{kind, e.device, {}, {}});
            it->records.push_back(prepareUpload(*kind, *reader));
        }
    }
    return batches;
}

void unsentSent(std::vector<Batch> &batches, std::exception_ptr error)
{
    g_resending = false;
    for (Batch &b : batches) {
        const SendResult &r = b.result;
        for (int i = 0; i < r.done; ++i)
            onverzonden().remove({b.kind->prefix, b.records[static_cast<std::size_t>(i)].id, b.device});
        if (r.lost || error)
            g_serverDown = true;
        Verslag verslag(*b.kind);
        verslag.add(b.device, r, b.records);
        verslag.tell();
    }
}

} // namespace

void sendUnsent()
{
    if (g_resending || !FGlobals || onverzonden().isEmpty())
        return;
    auto batches = std::make_shared<std::vector<Batch>>(unsentBatches());
    if (batches->empty())
        return;
    g_resending = true;
    uploadThread().post(
        [batches](CloudConnection &cloud) {
            for (Batch &b : *batches) {
                sendRecords(cloud, *b.kind, serverTableName(*b.kind, b.device), b.records, b.result);
                if (b.result.lost)
                    break;
            }
        },
        [batches](std::exception_ptr error) { unsentSent(*batches, error); });
}

} // namespace klusvel
