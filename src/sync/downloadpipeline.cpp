#include "sync/downloadpipeline.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>

#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>

#include "data/errors.h"
#include "sync/serverconnection.h"
#include "sync/serverthread.h"
#include "sync/servervalues.h"
#include "sync/syncmeldingen.h"
#include "sync/transfer.h"

using namespace Qt::StringLiterals;

namespace klusvel {

namespace {

/// While a download waits for the server the window paints, but the user's clicks and keys and the
/// program's timers wait until it is done: nothing else runs in the middle of a download.
constexpr QEventLoop::ProcessEventsFlags kWaitFlags = QEventLoop::ExcludeUserInputEvents;

/// Rows in the first page of a download; each next page has twice as many, up to kMostPageRows.
/// The first rows show soon, and a long download commits locally a few times only.
constexpr int kFirstPageRows = 100;
constexpr int kMostPageRows = 1000;
/// Stored pages are committed together once they hold this many rows (and at the end): a commit
/// waits for the disk twice and writes the table's index pages again, as long as storing a page
/// takes. A download killed before the commit finds the rows still in the inbox.
constexpr int kCommitRows = 3000;
/// Rows stored between two paints of the window.
constexpr std::size_t kStoreSliceRows = 250;

/// Deletes downloaded rows from the server, only where they are still as they were read: a row
/// that a device rewrote after the read stays and comes with the next download, and a row that
/// only resembles one (an id in other letter case) is never touched. Rows equal to one read, exact
/// duplicates included, go. One statement, so this holds on tables without transactions too.
void deleteServerRows(CloudConnection &cloud, const ServerStatements &sql, const QString &table,
                      const std::vector<ReadRow> &rows)
{
    if (rows.empty())
        return;
    QSqlQuery &q = cloud.prepared(sql.deleteRead(static_cast<int>(rows.size())));
    int i = 0;
    for (const ReadRow &r : rows)
        q.bindValue(i++, r.id);
    for (const ReadRow &r : rows)
        q.bindValue(i++, r.hash);
    execChecked(cloud, q, table + u": delete"_s);
}

/// The last `id` of a page of `rows` rows after `after` (from the start when none), or none when
/// fewer rows are left.
std::optional<QString> readBound(CloudConnection &cloud, const ServerStatements &sql, const QString &table,
                                 const std::optional<QString> &after, int rows)
{
    std::optional<QString> bound;
    QSqlQuery &b = cloud.prepared(after ? sql.nextBound : sql.firstBound);
    int i = 0;
    if (after)
        b.bindValue(i++, *after);
    b.bindValue(i, rows - 1);
    execChecked(cloud, b, table);
    if (b.next())
        bound = serverText(b.value(0));
    b.finish();
    return bound;
}

/// Whether `v` is the marker of a text the server could not send (see `selected`).
bool unsent(const QVariant &v)
{
    return v.typeId() == QMetaType::QByteArray &&
           *static_cast<const QByteArray *>(v.constData()) == QByteArrayView("\xFF");
}

bool isText(Conversie c) { return c == Conversie::Text || c == Conversie::Datum || c == Conversie::Memo; }

/// Reads the rows after `after` up to `bound` (each when given) into `out`. A row with a value the
/// server could not send, or whose hash it could not make ("*"), goes to the unreadable rows.
void readRows(CloudConnection &cloud, const ServerStatements &sql, const QString &table,
              const std::optional<QString> &after, const std::optional<QString> &bound,
              const std::vector<Conversie> &conversies, const QStringList &fields, int labelColumn, ReadPage &out)
{
    QSqlQuery &q = cloud.prepared(sql.page(after.has_value(), bound.has_value()));
    int i = 0;
    if (after)
        q.bindValue(i++, *after);
    if (bound)
        q.bindValue(i, *bound);
    execChecked(cloud, q, table);
    const int columns = static_cast<int>(conversies.size());
    QStringList bad;
    while (q.next()) {
        std::vector<QVariant> values;
        values.reserve(conversies.size() + 1);
        bad.clear();
        // Each value is read from the driver once, and converted at once.
        for (int c = 0; c < columns; ++c) {
            const Conversie conversie = conversies[static_cast<std::size_t>(c)];
            const QVariant v = q.value(c);
            if (isText(conversie) && unsent(v))
                bad << fields[c];
            values.push_back(bad.isEmpty() ? fromServer(conversie, v) : QVariant());
        }
        // The row's hash follows its columns.
        const QVariant hash = q.value(columns);
        if (bad.isEmpty() && hash.isNull())
            bad << u"*"_s;
        if (!bad.isEmpty()) {
            const QVariant label = labelColumn >= 0 ? q.value(labelColumn) : QVariant();
            out.unreadable.push_back({serverText(q.value(0)), unsent(label) ? QString() : serverText(label), bad});
            continue;
        }
        values.emplace_back(true);
        out.rows.push_back({values.front().toString(), hash.toByteArray()});
        out.records.push_back(std::move(values));
    }
    q.finish();
}

/// Reads one page of about `rows` rows into `out`, on a server thread. It starts where the page
/// before ends (`start`, which that page's job gives), and gives where the next one starts
/// (`next`) as soon as it knows, before it reads its own rows: pages are read a few at a time.
void readPage(CloudConnection &cloud, const ServerStatements &sql, const QString &table, int rows,
              const std::vector<Conversie> &conversies, const QStringList &fields, int labelColumn,
              const std::shared_future<PageStart> &start, std::promise<PageStart> &next, ReadPage &out)
{
    bool told = false;
    try {
        // The page before runs on another thread; only a thread stopped at exit never gives it.
        if (start.wait_for(std::chrono::minutes(1)) != std::future_status::ready)
            throw Error(table + u": the server did not answer"_s);
        const PageStart from = start.get();
        if (from.end) {
            out.last = true;
            next.set_value({true, {}});
            return;
        }
        // The last id of this page, or none when fewer than a page of rows are left.
        const std::optional<QString> bound = readBound(cloud, sql, table, from.after, rows);
        out.last = !bound;
        told = true;
        next.set_value(bound ? PageStart{false, bound} : PageStart{true, {}});
        readRows(cloud, sql, table, from.after, bound, conversies, fields, labelColumn, out);
    } catch (...) {
        // The next page can't start where this one does not end.
        if (!told)
            next.set_exception(std::current_exception());
        throw;
    }
}

/// The start of the first page: the table's beginning.
std::shared_future<PageStart> tableStart()
{
    std::promise<PageStart> first;
    first.set_value({});
    return first.get_future().share();
}

} // namespace

DownloadPipeline::DownloadPipeline(const RecordKind &kind, QString table, Dataset &local)
    // The table name is taken here once: a post below may set off an upload that points the
    // shared server table component at another device, and the download must stay on its inbox.
    : m_kind(kind), m_table(std::move(table)), m_local(local), m_cache(local), m_sql(statementsFor(kind, m_table)),
      m_store(local.name(), local.connectionName()), m_readers{&serverThread(), &secondReaderThread(),
                                                               &thirdReaderThread()},
      m_pageRows(kFirstPageRows), m_nextStart(tableStart())
{
    for (const ServerColumn &c : kind.columns) {
        if (c.downloads()) {
            m_conversies.push_back(c.conversie);
            m_fields << c.name;
        }
    }
    m_fields << u"synced"_s;

    // Rows are stored a page at a time through a dataset of their own on the same table, with the
    // table's record hooks (a new record's id, an edit clearing `synced`, the before- and after-post
    // hooks) but not its move handlers: the shown table and the windows that follow it would
    // otherwise be rebuilt for every row. The shown table is re-read now and then, and moves once,
    // at the end, to the last record taken over.
    m_store.setTableName(local.tableName());
    m_store.setStructureOnly(true);
    for (DatasetEvent e :
         {DatasetEvent::AfterEdit, DatasetEvent::NewRecord, DatasetEvent::BeforePost, DatasetEvent::AfterPost})
        m_store.copyHandlers(local, e);
    m_clock.start();
    m_sinceRefresh.start();
}

DownloadPipeline::~DownloadPipeline() = default;

namespace {

/// Runs a pragma on the local connection. It only tunes speed, so a failure is told on standard
/// error and the download goes on.
QString pragma(const QString &connection, const QString &statement)
{
    QSqlQuery q(QSqlDatabase::database(connection, false));
    if (!q.exec(statement)) {
        std::fprintf(stderr, "Klusvel DeskTop: %s: %s\n", qPrintable(statement), qPrintable(q.lastError().text()));
        return {};
    }
    return q.next() ? q.value(0).toString() : QString();
}

} // namespace

// A download stores thousands of records, each into all the indexes of its table; with the
// engine's default cache of 2 MB every one of those index writes would read its page from the
// file again. Outside a download the default is kept: a walk over a large table through a big
// cache spends its time looking pages up in it.
DownloadPipeline::StoringCache::StoringCache(const Dataset &local)
    : m_connection(local.connectionName()), m_before(pragma(m_connection, QStringLiteral("PRAGMA cache_size")))
{
    pragma(m_connection, QStringLiteral("PRAGMA cache_size = -65536"));
}

DownloadPipeline::StoringCache::~StoringCache()
{
    bool whole = false;
    const int before = m_before.toInt(&whole);
    if (whole)
        pragma(m_connection, QStringLiteral("PRAGMA cache_size = %1").arg(before));
}

bool DownloadPipeline::run()
{
    try {
        readAndStore();
    } catch (const SilentAbort &) {
        endShown();
        // The connection went while the download ran (a page's server thread or a stored row's
        // connect step could not log in again): the user hears of it, once for the outage. What
        // was stored stays, and the rest comes with the next download. A download ended on
        // purpose (the program closing) stays silent.
        if (serverThread().abandoned())
            throw;
        std::fprintf(stderr, "Klusvel DeskTop: %s: download: no connection to the server\n", qPrintable(m_table));
        reportFailure(nullptr);
    } catch (const DatabaseError &e) {
        // What was stored stays stored, and the list shows it; the first error is the one reported.
        endShown();
        reportFailure(&e);
    } catch (...) {
        endShown();
        throw;
    }
    const bool came = showResult();
    reportUnreadable();
    return came;
}

/// Tells what stopped the download, what it kept and what becomes of the rest, in the user's words
/// (the technical text went to standard error). A lost server is one report per outage.
void DownloadPipeline::reportFailure(const DatabaseError *error)
{
    const bool lost = !error || verbindingWeg(*error);
    QString wat = m_kind.meervoud;
    wat[0] = wat[0].toUpper();
    QString text =
        u"%1 downloaden is onderbroken: %2."_s.arg(wat, lost ? u"de verbinding met de server is verbroken of "
                                                               u"de server antwoordt niet"_s
                                                             : serverReden(*error));
    text += m_stored > 0 ? u" De %1 die al binnen waren, zijn bewaard;"_s.arg(aantalRecords(m_kind, m_stored))
                         : u" Er is nog niets overgenomen;"_s;
    text += u" de rest blijft op de server staan en komt bij de volgende download binnen."_s;
    if (lost)
        throw ConnectionLostError(text, u"2013"_s);
    throw Error(text + u" Blijft dit gebeuren, vraag dan de beheerder van de server om hulp."_s);
}

namespace {

/// Unreadable rows per inbox table as the last download found them, and the ones told already.
std::map<QString, int> g_unreadableWaiting;
std::set<QString> g_unreadableTold;

} // namespace

int unreadableWaiting(const QString &table)
{
    const auto it = g_unreadableWaiting.find(table);
    return it == g_unreadableWaiting.end() ? 0 : it->second;
}

void forgetUnreadableRows()
{
    g_unreadableWaiting.clear();
    g_unreadableTold.clear();
}

/// Rows left unread are told once each per run of the program.
void DownloadPipeline::reportUnreadable()
{
    g_unreadableWaiting[m_table] = static_cast<int>(m_unreadable.size());
    QStringList lines;
    for (const UnreadableRow &row : m_unreadable) {
        std::fprintf(stderr, "Klusvel DeskTop: %s: row %s left on the server: %s larger than max_allowed_packet\n",
                     qPrintable(m_table), qPrintable(row.id), qPrintable(row.fields.join(u", "_s)));
        if (!g_unreadableTold.insert(m_table + u'\t' + row.id).second)
            continue;
        const QString velden = row.fields == QStringList{u"*"_s} ? u"het hele record"_s : row.fields.join(u", "_s);
        lines << u"- %1 (%2)"_s.arg(recordNaam(m_kind, row.label), velden);
    }
    if (lines.isEmpty())
        return;
    const qsizetype n = lines.size();
    meld(u"Op de server %1 %2 die niet gelezen %3 worden: een waarde is groter dan de server in \u00E9\u00E9n keer "
         u"mag versturen (max_allowed_packet).\n%4\n%5 onaangeroerd op de server staan en %6 niet overgenomen; op "
         u"deze computer is niets veranderd. Vraag de beheerder van de server max_allowed_packet te verhogen en druk "
         u"daarna op Download."_s.arg(n == 1 ? u"staat"_s : u"staan"_s, aantalRecords(m_kind, n),
                                      n == 1 ? u"kon"_s : u"konden"_s, lines.join(u'\n'),
                                      n == 1 ? u"Deze blijft"_s : u"Deze blijven"_s, n == 1 ? u"is"_s : u"zijn"_s));
}

void DownloadPipeline::readAndStore()
{
    for (std::size_t i = 0; i < m_readers.size(); ++i)
        startRead();
    try {
        for (;;) {
            ReadPage page = takeNextPage();
            std::move(page.unreadable.begin(), page.unreadable.end(), std::back_inserter(m_unreadable));
            const bool last = page.last || (page.rows.empty() && page.unreadable.empty());
            if (!last)
                startRead();
            if (!page.rows.empty()) {
                m_came = true;
                m_last = page.rows.back().id;
                storePage(page);
                m_uncommittedRows += static_cast<int>(page.rows.size());
                m_uncommitted.push_back(std::move(page));
            }
            // Storing a page, a commit and a re-read of the list each take a while: the window
            // paints between them.
            if (last || m_uncommittedRows >= kCommitRows) {
                paintBetweenSteps();
                commitStored();
            }
            collectFinishedDeletes();
            showProgress();
            if (last)
                break;
            paintBetweenSteps();
        }
    } catch (...) {
        // What was stored stays: its rows also stay in the inbox and update the same records when
        // they come again.
        if (m_transaction && m_transaction->isActive() && m_transaction->tryCommit().isEmpty())
            m_stored += m_uncommittedRows;
        m_transaction.reset();
        throw;
    }
    waitForDeletes();
}

/// Starts reading the page after the last one started, on the reader whose turn it is.
void DownloadPipeline::startRead()
{
    auto out = std::make_shared<ReadPage>();
    auto next = std::make_shared<std::promise<PageStart>>();
    auto job = m_readers[m_turn]->start([sql = m_sql, table = m_table, conversies = m_conversies, fields = m_fields,
                                         label = static_cast<int>(m_fields.indexOf(m_kind.labelField)),
                                         start = m_nextStart, rows = m_pageRows, next, out](CloudConnection &cloud) {
        readPage(cloud, sql, table, rows, conversies, fields, label, start, *next, *out);
    });
    m_nextStart = next->get_future().share();
    m_turn = (m_turn + 1) % m_readers.size();
    m_pageRows = std::min(2 * m_pageRows, kMostPageRows);
    m_reads.push_back({job, out});
}

/// Waits for the oldest page read started, and rethrows what its read threw.
ReadPage DownloadPipeline::takeNextPage()
{
    const PageRead read = m_reads.front();
    m_reads.pop_front();
    serverThread().wait(read.job, kWaitFlags);
    return std::move(*read.page);
}

/// Stores a page in the local transaction that is open, or in a new one, a slice at a time: the
/// window paints between the slices (a whole page can take a few hundred milliseconds on a large
/// file). The page keeps its values, which are freed off this thread after the commit.
void DownloadPipeline::storePage(ReadPage &page)
{
    if (!m_store.isActive())
        m_store.open();
    // One local transaction for a few pages, so the download doesn't wait for the disk once per
    // record. Rows are deleted from the server only after the commit: a download killed half-way
    // leaves each row on the server, or stored locally, or both (the next download then updates
    // the stored record again).
    if (!m_transaction)
        m_transaction.emplace(m_local.database(), m_table + u": store downloaded rows"_s);
    std::vector<std::vector<QVariant>> slice;
    for (std::size_t from = 0; from < page.records.size(); from += kStoreSliceRows) {
        if (from > 0)
            paintBetweenSteps();
        const auto first = page.records.begin() + static_cast<std::ptrdiff_t>(from);
        const auto last =
            page.records.begin() + static_cast<std::ptrdiff_t>(std::min(page.records.size(), from + kStoreSliceRows));
        slice.assign(std::make_move_iterator(first), std::make_move_iterator(last));
        const auto giveBack = qScopeGuard([&] { std::move(slice.begin(), slice.end(), first); });
        m_store.storeRecords(u"id"_s, m_fields, slice);
    }
}

/// Commits the pages stored since the last commit, then deletes their rows from the inbox, and
/// the list the user sees may show them.
void DownloadPipeline::commitStored()
{
    if (m_transaction) {
        m_transaction->commit();
        m_transaction.reset();
        m_refreshDue = true;
    }
    m_stored += m_uncommittedRows;
    for (ReadPage &page : m_uncommitted)
        deleteFromInbox(std::move(page));
    m_uncommitted.clear();
    m_uncommittedRows = 0;
    paintBetweenSteps();
    // The user may have started an edit meanwhile: the list is then left as it is.
    refreshList(false);
}

/// Deletes a stored page's rows from the inbox on the cleanup thread, which also frees the page's
/// values: on this thread that would cost about a tenth of what storing them did.
void DownloadPipeline::deleteFromInbox(ReadPage page)
{
    auto stored = std::make_shared<ReadPage>(std::move(page));
    m_deletes.push_back(inboxCleanupThread().start([table = m_table, sql = m_sql, stored](CloudConnection &cloud) {
        const auto freed = qScopeGuard([&stored] { stored->records.clear(); });
        deleteServerRows(cloud, sql, table, stored->rows);
    }));
}

/// A failed delete ends the download at the next page: the rows it left come again next time.
void DownloadPipeline::collectFinishedDeletes()
{
    while (!m_deletes.empty() && m_deletes.front()->done()) {
        const std::shared_ptr<ServerJob> job = m_deletes.front();
        m_deletes.erase(m_deletes.begin());
        serverThread().wait(job, kWaitFlags);
    }
}

void DownloadPipeline::waitForDeletes()
{
    for (const std::shared_ptr<ServerJob> &job : m_deletes)
        serverThread().wait(job, kWaitFlags);
}

/// Shows how far the download has come once it runs longer than a second.
void DownloadPipeline::showProgress()
{
    if (downloadProgress && m_clock.elapsed() > 1000)
        downloadProgress(m_stored);
}

/// The list is re-read a few times a second while rows come, not for every page: on a large file a
/// re-read costs as much as storing a page.
void DownloadPipeline::refreshList(bool always)
{
    // A re-read costs more as the list grows: the pause after one is at least four times what it
    // took, so that it never takes more than a fifth of the download, however large the list.
    if (!m_refreshDue || m_local.isEditing() ||
        (!always && m_sinceRefresh.elapsed() < std::max<qint64>(500, 5 * m_refreshTook)))
        return;
    QElapsedTimer took;
    took.start();
    m_local.refresh();
    m_refreshTook = took.elapsed();
    m_refreshDue = false;
    m_sinceRefresh.restart();
}

/// A download that ends early: the progress goes, and the list shows what was stored (a failing
/// re-read must not hide the reason the download ended).
void DownloadPipeline::endShown()
{
    if (downloadProgress)
        downloadProgress(-1);
    try {
        if (m_local.isActive())
            refreshList(true);
    } catch (...) {
    }
}

/// A download that ran to its end: the progress goes, and the list shows what came.
bool DownloadPipeline::showResult()
{
    if (downloadProgress)
        downloadProgress(-1);
    if (m_local.isEditing())
        return m_came;
    if (m_came) {
        refreshList(true);
        // Re-reading a large list and moving in it take a while each: the window paints between.
        paintBetweenSteps();
        // The move handlers run once, for the record then current: a move to the last record
        // taken over runs them, and when that record is already current (its row was stored or
        // changed under the cursor), they run for it again, so the windows show what was stored.
        const int row = m_local.currentRow();
        m_local.locate(u"id"_s, m_last);
        if (m_local.currentRow() == row)
            m_local.showCurrentAgain();
    } else {
        m_local.refresh();
    }
    return m_came;
}

} // namespace klusvel
