// A download in the real program: the main window up with its handlers and hooks, the local
// database a generated one of the given size, work orders with memos and signatures from a real
// MariaDB server (tools/mariadb-test-server.sh; its `env` gives the KLUSVEL_TEST_DB_* settings).
// Side by side in the same run: the mariadb client reading the same number of rows, and the idle
// polling tick of the window.
//
//   bench_sync_window [--orders N] [--local N]...   (default: 10,000 orders; local 2,000 and 100,000)
//
// Targets: at least 50 % of the client's rows per second, whatever the number of rows waiting; no
// gap over 250 ms in the window's events; the idle tick under 5 ms.
//
// Then, on the last local file, the upload button of the work-order list with 5,000 marked work
// orders to one device, beside the mariadb client sending the same rows (dumped from the device's
// table after the upload) one INSERT a row over TCP. Target: at least 50 % of the client's rows per
// second, and no gap over 250 ms in the window's events.
#include <algorithm>
#include <cstdio>
#include <functional>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include "benchwindow.h"
#include "data/eigenschappen.h"
#include "data/globals.h"
#include "shell/klusvel.h"
#include "shell/listpanel.h"
#include "shell/tfmain.h"
#include "sync/cloud.h"
#include "sync/polling.h"
#include "sync/serverthread.h"
#include "sync/tabelfunc.h"
#include "widgets/tcrdbgrid.h"

using namespace klusvel;
using namespace Qt::StringLiterals;
using klusvel::bench::fail;
using klusvel::bench::run;
using klusvel::bench::seconds;

namespace {

struct Server {
    QString host;
    int port = 3306;
    QString user;
    QString password;
    QString account;
};

/// The window up with the synchronisation hooks, then the login.
void startUp(const Server &s)
{
    bench::showMainWindow([](TFGlobals &g) { registerSyncHooks(g); });
    eigenschappen().CloudUser = s.user;
    eigenschappen().CloudWW = s.password;
    eigenschappen().CloudServer = s.host;
    UniConnectionCloud().setPort(s.port);
    if (!loginCloud())
        fail(u"login failed"_s);
}

/// Runs `work` and gives the seconds it took, and in `longestGap` the longest time in which the
/// window's events did not run (a timer every 20 ms repaints the status bar).
double watchingTheWindow(qint64 &longestGap, const std::function<void()> &work)
{
    QElapsedTimer sinceLast;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceLast.restart());
        startup().FMain->statusBar()->repaint();
    });
    sinceLast.start();
    watch.start(20);
    QElapsedTimer t;
    t.start();
    work();
    const double took = seconds(t);
    watch.stop();
    longestGap = std::max(longestGap, sinceLast.elapsed());
    return took;
}

/// The upload button with `marked` work orders marked in the grid, to device 1, beside the mariadb
/// client sending the same rows.
void benchUpload(const QStringList &login, const QProcessEnvironment &env, int marked)
{
    const auto client = [&](const QStringList &args, const QString &input = {}, const QString &output = {}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (!input.isEmpty())
            p.setStandardInputFile(input);
        p.setStandardOutputFile(output.isEmpty() ? QProcess::nullDevice() : output);
        p.start(args.first(), args.mid(1));
        if (!p.waitForStarted() || !p.waitForFinished(1200000) || p.exitCode() != 0)
            fail(args.first() + u" failed"_s);
    };
    client(QStringList{u"mariadb"_s} + login + QStringList{u"-e"_s, u"DELETE FROM kl1"_s});
    syncState().MaxSyncDev = 1;
    syncState().SyncDevs[1].actief = true;
    TCRDBGrid &grid = startup().FMain->klusvelPanel().grid();
    // Marked as Ctrl+click marks: the row made current, then marked (not timed).
    for (int r = 0; r < marked && r < FGlobals->Bontable.recordCount(); ++r) {
        FGlobals->Bontable.moveTo(r);
        grid.markCurrentRow();
    }

    qint64 longestGap = 0;
    const double up = watchingTheWindow(longestGap, [] { startup().FMain->SBUploadBonClick(); });
    const int rows = static_cast<int>(grid.marks().size());

    // The same rows, as the device's table holds them, one INSERT a row through the client.
    QTemporaryDir dump;
    const QString file = dump.path() + u"/kl1.sql"_s;
    QStringList dumpArgs{u"mariadb-dump"_s};
    dumpArgs << login.mid(0, login.size() - 1)
             << QStringList{u"--no-create-info"_s, u"--skip-extended-insert"_s, u"--compact"_s, login.last(), u"kl1"_s};
    client(dumpArgs, {}, file);
    client(QStringList{u"mariadb"_s} + login + QStringList{u"-e"_s, u"DELETE FROM kl1"_s});
    QElapsedTimer t;
    t.start();
    client(QStringList{u"mariadb"_s} + login, file);
    const double ref = seconds(t);
    std::printf("upload button: %d marked work orders to 1 device %.2f s = %.0f rows/s; mariadb client one INSERT a "
                "row %.2f s = %.0f rows/s; upload at %.0f %% of the client (target >= 50 %%); longest gap in the "
                "window's events %lld ms (target <= 250 ms)\n",
                rows, up, rows / up, ref, rows / ref, 100.0 * ref / up, static_cast<long long>(longestGap));
    std::fflush(stdout);
    syncState().SyncDevs[1].actief = false;
}

void shutDown()
{
    UniConnectionCloud().disconnect();
    bench::closeMainWindow();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int orders = 10000;
    QList<int> locals;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArrayView(argv[i]) == "--orders")
            orders = QByteArray(argv[i + 1]).toInt();
        if (QByteArrayView(argv[i]) == "--local")
            locals << QByteArray(argv[i + 1]).toInt();
    }
    if (locals.isEmpty())
        locals = {2000, 100000};

    Server s;
    s.host = qEnvironmentVariable("KLUSVEL_TEST_DB_HOST");
    if (s.host.isEmpty())
        fail(u"no server: run tools/mariadb-test-server.sh start DIR and eval its env"_s);
    if (!qEnvironmentVariableIsEmpty("KLUSVEL_TEST_DB_PORT"))
        s.port = qEnvironmentVariableIntValue("KLUSVEL_TEST_DB_PORT");
    s.user = qEnvironmentVariable("KLUSVEL_TEST_DB_USER");
    s.password = qEnvironmentVariable("KLUSVEL_TEST_DB_PASSWORD");
    s.account = cloudAccountName(s.user);
    const QString tools = QCoreApplication::applicationDirPath() + u"/../tools/"_s;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"MYSQL_PWD"_s, s.password);
    const QStringList login{u"--no-defaults"_s,      u"-h"_s, s.host,    u"-P"_s,
                            QString::number(s.port), u"-u"_s, s.account, s.account};
    const auto clearInbox = [&] {
        if (run(u"mariadb"_s, login + QStringList{u"-e"_s, u"DELETE FROM kl0; DELETE FROM og0; DELETE FROM od0"_s},
                env) != 0)
            fail(u"mariadb failed"_s);
    };
    const auto putOrders = [&](int seed) {
        if (run(tools + u"klusvel-devsim"_s,
                {u"put"_s, u"--orders"_s, QString::number(orders), u"--seed"_s, QString::number(seed)}) != 0)
            fail(u"klusvel-devsim failed"_s);
    };

    QTemporaryDir temp;
    int seed = 1;
    for (const int local : locals) {
        paths().ResultDB = temp.path() + u"/bench%1.db3"_s.arg(local);
        if (run(tools + u"klusvel-gendb"_s, {u"--orders"_s, QString::number(local), u"--clients"_s, u"5000"_s,
                                             u"--parts"_s, u"20000"_s, u"--out"_s, paths().ResultDB}) != 0)
            fail(u"klusvel-gendb failed"_s);
        clearInbox();
        startUp(s);
        syncSound = [](const QString &) {};

        // The client reads the same rows first, on the same server, in the same run.
        putOrders(seed++);
        QElapsedTimer t;
        t.start();
        run(u"mariadb"_s, login + QStringList{u"--batch"_s, u"-e"_s, u"SELECT * FROM kl0"_s}, env);
        const double client = seconds(t);
        clearInbox();

        putOrders(seed++);
        qint64 longestGap = 0;
        const double down = watchingTheWindow(longestGap, [] {
            if (!Check_KLTable())
                fail(u"nothing downloaded"_s);
        });

        // The idle tick of the window's polling: three empty inboxes.
        // The tick returns at once and the counts come from the server thread: a tick is timed
        // until its counts are shown.
        syncState().LogInConnect = true;
        const auto tickThrough = [] {
            startup().FMain->Timer2Timer();
            while (serverThread().pending() > 0)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QCoreApplication::processEvents();
        };
        tickThrough();
        constexpr int kTicks = 100;
        t.start();
        for (int i = 0; i < kTicks; ++i)
            tickThrough();
        const double tick = seconds(t) * 1000.0 / kTicks;
        syncState().LogInConnect = false;

        std::printf("local file %d work orders: download of %d work orders %.2f s = %.0f rows/s, %.3f ms per row; "
                    "mariadb client %.2f s = %.0f rows/s; download at %.0f %% of the client (target >= 50 %%); "
                    "longest gap in the window's events %lld ms (target <= 250 ms); idle tick %.3f ms (target < 5 "
                    "ms)\n",
                    local, orders, down, orders / down, down * 1000.0 / orders, client, orders / client,
                    100.0 * client / down, static_cast<long long>(longestGap), tick);
        std::fflush(stdout);
        if (local == locals.last())
            benchUpload(login, env, 5000);
        shutDown();
    }
    return 0;
}
