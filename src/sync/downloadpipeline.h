#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "data/dataset.h"
#include "data/errors.h"
#include "sync/servertables.h"

namespace klusvel {

class DatabaseError;
class ServerJob;
class ServerThread;

/// A downloaded row as the server had it when it was read: its exact `id` and its hash.
struct ReadRow {
    QString id;
    QByteArray hash;
};

/// A row the server could not send whole (a value past its max_allowed_packet): it stays in the
/// inbox as it is.
struct UnreadableRow {
    QString id;
    QString label;      ///< what the user knows it by (bonnr, naam, bestelnr)
    QStringList fields; ///< the values that could not be read
};

/// A page of rows as a server thread read it: the local values of each row's downloaded columns
/// with `synced` true after them, and each row as it was read.
struct ReadPage {
    std::vector<std::vector<QVariant>> records;
    std::vector<ReadRow> rows;
    std::vector<UnreadableRow> unreadable;
    bool last = false; ///< no rows follow this page
};

/// How many rows of an inbox table the last download of it had to leave there unread. The polling
/// does not download again while no other row waits.
int unreadableWaiting(const QString &table);
/// Forgets the rows left unread: the next download counts them and tells of them anew.
void forgetUnreadableRows();

/// Where a page starts: after the last `id` of the page before (none for the first page), or
/// nowhere when the page before was the last.
struct PageStart {
    bool end = false;
    std::optional<QString> after;
};

/// One download of a server table into a local table.
///
/// Rows are read a page at a time in ascending `id`, each page after the last `id` of the one
/// before, so a row that can't be taken over is never read twice in one run. Three server threads
/// take turns reading the next three pages while this one is stored (each waits for the server to
/// work out its page while another takes in the page before); a fourth deletes pages from the
/// inbox once they are committed here, a few pages to a commit. The window paints between pages.
/// The list the user sees is re-read a few times a second while rows come, and once at the end.
class DownloadPipeline final {
public:
    /// Throws Error for a table name not of `kind`.
    DownloadPipeline(const RecordKind &kind, QString table, Dataset &local);
    ~DownloadPipeline();
    DownloadPipeline(const DownloadPipeline &) = delete;
    DownloadPipeline &operator=(const DownloadPipeline &) = delete;

    /// Takes every row over and deletes it from the server once stored; true when a row came.
    bool run();

private:
    /// A job owns what it reads: an abandoned wait leaves it to finish on its own.
    struct PageRead {
        std::shared_ptr<ServerJob> job;
        std::shared_ptr<ReadPage> page;
    };

    void readAndStore();
    void startRead();
    ReadPage takeNextPage();
    void storePage(ReadPage &page);
    void commitStored();
    void deleteFromInbox(ReadPage page);
    void collectFinishedDeletes();
    void waitForDeletes();
    void showProgress();
    void refreshList(bool always);
    void endShown();
    bool showResult();
    void reportUnreadable();
    [[noreturn]] void reportFailure(const DatabaseError *error);

    /// The local connection's page cache, raised while the download stores (see the .cpp).
    class StoringCache {
    public:
        explicit StoringCache(const Dataset &local);
        ~StoringCache();
        StoringCache(const StoringCache &) = delete;
        StoringCache &operator=(const StoringCache &) = delete;

    private:
        QString m_connection;
        QString m_before;
    };

    const RecordKind &m_kind;
    const QString m_table;
    Dataset &m_local;
    StoringCache m_cache;
    const ServerStatements m_sql;
    std::vector<Conversie> m_conversies;
    QStringList m_fields;
    Dataset m_store;

    std::deque<PageRead> m_reads;
    std::array<ServerThread *, 3> m_readers;
    std::size_t m_turn = 0;
    int m_pageRows;
    std::shared_future<PageStart> m_nextStart;
    std::vector<std::shared_ptr<ServerJob>> m_deletes;
    std::optional<Transaction> m_transaction; ///< open while stored pages wait for their commit
    std::vector<ReadPage> m_uncommitted;      ///< stored in it, still in the inbox
    int m_uncommittedRows = 0;

    std::vector<UnreadableRow> m_unreadable;
    bool m_came = false;
    QString m_last;
    int m_stored = 0;
    QElapsedTimer m_clock;
    QElapsedTimer m_sinceRefresh;
    qint64 m_refreshTook = 0; ///< ms the last re-read of the list took
    bool m_refreshDue = false;
};

} // namespace klusvel
