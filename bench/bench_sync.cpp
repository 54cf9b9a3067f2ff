// Synchronisation figures against a real MariaDB server (tools/mariadb-test-server.sh; its `env`
// gives the KLUSVEL_TEST_DB_* settings this reads):
//   - download of 10,000 work orders from kl0 into a local database (target >= 500 rows/s);
//   - upload of 1,000 marked work orders to 5 devices, first as inserts, then as updates
//     (target >= 500 row-uploads/s);
//   - one polling tick with three empty inboxes (target < 5 ms);
//   - for comparison, the mariadb client reading the same 10,000 rows and copying them
//     server-side.
// Usage: bench_sync [--orders N]
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "benchdb.h"
#include "benchwindow.h"
#include "data/dataset.h"
#include "data/eigenschappen.h"
#include "data/globals.h"
#include "data/id.h"
#include "sync/cloud.h"
#include "sync/polling.h"
#include "sync/tabelfunc.h"

using namespace klusvel;
using klusvel::bench::fail;
using klusvel::bench::seconds;
using namespace Qt::StringLiterals;
using klusvel::bench::run;

namespace {

// Runs one statement on the connection registered as "bench-server" and ends the run through fail
// with the statement and the driver's error text when it does not succeed.
void serverExec(const QString &sql)
{
    // The false asks Qt not to open the connection here, so the connection must already have been
    // opened in main before this is called.
    QSqlQuery q(QSqlDatabase::database(u"bench-server"_s, false));
    if (!q.exec(sql))
        fail(sql + u": "_s + q.lastError().text());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int orders = 10000;
    // The i + 1 < argc bound ignores a trailing "--orders" with no value after it; for example,
    // "--orders 500" sets 500.
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArrayView(argv[i]) == "--orders")
            orders = QByteArray(argv[i + 1]).toInt();

    const QString host = qEnvironmentVariable("KLUSVEL_TEST_DB_HOST");
    if (host.isEmpty())
        fail(u"no server: run tools/mariadb-test-server.sh start DIR and eval its env"_s);
    const int port = qEnvironmentVariableIsEmpty("KLUSVEL_TEST_DB_PORT")
                         ? 3306
                         : qEnvironmentVariableIntValue("KLUSVEL_TEST_DB_PORT");
    const QString user = qEnvironmentVariable("KLUSVEL_TEST_DB_USER");
    const QString password = qEnvironmentVariable("KLUSVEL_TEST_DB_PASSWORD");
    // The account name derived from the user serves as both database name and login name, here and
    // for the mariadb client below.
    const QString account = cloudAccountName(user);
    const QString tools = QCoreApplication::applicationDirPath() + u"/../tools/"_s;

    {
        // The handle goes out of scope at the block's end, but the connection stays registered
        // under its name, so serverExec can still reach it.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QMYSQL"_s, u"bench-server"_s);
        db.setHostName(host);
        db.setPort(port);
        db.setDatabaseName(account);
        db.setUserName(account);
        db.setPassword(password);
        if (!db.open())
            fail(db.lastError().text());
    }
    // Empties kl, og and od for every device number from 0 through kMaxDevices inclusive (kl0,
    // og0, od0, ...), so the timings start from empty server tables.
    for (int d = 0; d <= kMaxDevices; ++d)
        for (const QString &p : {u"kl"_s, u"og"_s, u"od"_s})
            serverExec(u"DELETE FROM `%1%2`"_s.arg(p).arg(d));

    QTemporaryDir temp;
    paths().ResultDB = temp.path() + u"/bench.db3"_s;
    if (run(tools + u"klusvel-gendb"_s, {u"--orders"_s, u"2000"_s, u"--clients"_s, u"50"_s, u"--parts"_s, u"50"_s,
                                         u"--out"_s, paths().ResultDB}) != 0)
        fail(u"klusvel-gendb failed"_s);
    // The data module is opened only after klusvel-gendb has written the local file, and the sync
    // hooks are then registered on its tables.
    TFGlobals globals;
    bench::openDataModule(globals);
    registerSyncHooks(globals);
    // A no-op replaces the sync sound so the benchmark plays nothing.
    syncSound = [](const QString &) {};

    eigenschappen().CloudUser = user;
    eigenschappen().CloudWW = password;
    eigenschappen().CloudServer = host;
    UniConnectionCloud().setPort(port);
    if (!loginCloud())
        fail(u"login failed"_s);

    // --- download --------------------------------------------------------------------------------
    if (run(tools + u"klusvel-devsim"_s, {u"put"_s, u"--orders"_s, QString::number(orders)}) != 0)
        fail(u"klusvel-devsim failed"_s);
    QElapsedTimer t;
    t.start();
    // Only the download is timed. The rows/s figure divides the requested count by that time, not
    // by the rows actually taken.
    const bool came = Check_KLTable();
    const double down = seconds(t);
    if (!came)
        fail(u"nothing downloaded"_s);
    std::printf("download: %d work orders from kl0 in %.2f s = %.0f rows/s (target >= 500)\n", orders, down,
                orders / down);

    // --- upload ----------------------------------------------------------------------------------
    constexpr int kMarked = 1000;
    constexpr int kDevices = 5;
    // Devices 1 to 5 are set active; index 0 is left as it was.
    syncState().MaxSyncDev = kDevices;
    for (int i = 1; i <= kDevices; ++i)
        syncState().SyncDevs[static_cast<std::size_t>(i)].actief = true;
    // Bookmarks of the first 1,000 rows, or of every row if the table holds fewer.
    QList<Bookmark> marked;
    for (int r = 0; r < kMarked && r < globals.Bontable.recordCount(); ++r)
        marked << globals.Bontable.rowBookmark(r);
    // The same bookmarks are uploaded twice. The printed labels name the first pass inserts and
    // the second updates.
    for (const char *pass : {"inserts", "updates"}) {
        t.start();
        uploadWerkbonnen(marked);
        const double up = seconds(t);
        // Row-uploads count each work order once per device, for example 1,000 × 5 = 5,000.
        const int uploads = static_cast<int>(marked.size()) * kDevices;
        std::printf("upload (%s): %d work orders to %d devices in %.2f s = %.0f row-uploads/s (target >= 500)\n", pass,
                    static_cast<int>(marked.size()), kDevices, up, uploads / up);
    }

    // --- polling tick with empty inboxes ----------------------------------------------------------
    syncState().LogInConnect = true;
    int shown = 0;
    // Each of the three callbacks adds its count to shown; the last two entries are left empty.
    InboxPolling polling({[&](int n) { shown += n; }, [&](int n) { shown += n; }, [&](int n) { shown += n; }, {}, {}});
    // One untimed tick comes first. The next 200 ticks are averaged, in milliseconds as seconds ×
    // 1000 / 200.
    polling.tick();
    constexpr int kTicks = 200;
    t.start();
    for (int i = 0; i < kTicks; ++i)
        polling.tick();
    std::printf("polling tick, three empty inboxes: %.3f ms per tick (target < 5 ms)\n", seconds(t) * 1000.0 / kTicks);

    // --- the mariadb client for comparison ---------------------------------------------------------
    if (run(tools + u"klusvel-devsim"_s, {u"put"_s, u"--orders"_s, QString::number(orders), u"--seed"_s, u"2"_s}) != 0)
        fail(u"klusvel-devsim failed"_s);
    // MYSQL_PWD hands the password to the client through its environment rather than its
    // arguments.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"MYSQL_PWD"_s, password);
    // --no-defaults keeps the client from reading option files, and the trailing account selects
    // the database.
    const QStringList login{u"--no-defaults"_s,    u"-h"_s, host,    u"-P"_s,
                            QString::number(port), u"-u"_s, account, account};
    t.start();
    run(u"mariadb"_s, login + QStringList{u"--batch"_s, u"-e"_s, u"SELECT * FROM kl0"_s}, env);
    const double read = seconds(t);
    std::printf("mariadb client: reading %d work orders in %.2f s = %.0f rows/s\n", orders, read, orders / read);
    t.start();
    // Copies kl0 into kl9 and empties kl0 in one client call, both on the server.
    run(u"mariadb"_s, login + QStringList{u"-e"_s, u"INSERT INTO kl9 SELECT * FROM kl0; DELETE FROM kl0"_s}, env);
    const double copy = seconds(t);
    std::printf("mariadb client: server-side copy and delete of %d work orders in %.2f s = %.0f rows/s\n", orders, copy,
                orders / copy);

    // FGlobals is cleared before globals goes out of scope at the end of main.
    FGlobals = nullptr;
    // The exit status is 1 when any callback reported a nonzero count, so an inbox that was not
    // empty fails the run.
    return shown == 0 ? 0 : 1;
}
