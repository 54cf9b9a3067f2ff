/*
 * Helpers shared by the tests. They read and write files, snapshot and restore the program's
 * global state, and set and restore the C library's numeric locale. They also make a temporary
 * base folder holding a copy of the shipped database and run SQLite statements on private
 * connections. runInChild runs a function in a forked child, optionally without root rights and
 * with a file size limit, and hands its text back through a pipe. whenModalOpens answers a modal
 * dialog from a timer. Failures go through ADD_FAILURE, so a test carries on after them.
 */
#include "testsupport.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include "data/eigenschappen.h"
#include "data/globals.h"
#include "shell/klusvel.h"
#include "shell/tfmain.h"
#include "workorder/model.h"

namespace klusvel::test {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A short write counts as a failure too, not only an open that fails.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct GlobalsGuard::Saved {
    Paths paden = paths();
    Settings instellingen = eigenschappen();
    SyncState sync = syncState();
    CurrentWorkOrder bon = werkbon();
    QLocale locale;
};

GlobalsGuard::GlobalsGuard() : m_saved(std::make_unique<Saved>()) {}

GlobalsGuard::~GlobalsGuard()
{
    // The two window pointers are not part of the snapshot; the guard always leaves them null.
    startup().FMain = nullptr;
    FGlobals = nullptr;
    paths() = m_saved->paden;
    eigenschappen() = m_saved->instellingen;
    syncState() = m_saved->sync;
    werkbon() = m_saved->bon;
    QLocale::setDefault(m_saved->locale);
}

// The previous setting is copied into a string at once, because a later setlocale call may
// overwrite the text the returned pointer points at.
CLibraryNumbers::CLibraryNumbers(const char *locale) : m_before(std::setlocale(LC_NUMERIC, nullptr))
{
    m_set = std::setlocale(LC_NUMERIC, locale) != nullptr;
    // A missing locale fails the test only when CI is 'true'; elsewhere m_set just records it.
    if (!m_set && qEnvironmentVariable("CI") == u"true")
        ADD_FAILURE() << "locale " << locale << " is not installed (tools/install-deps.sh generates it)";
}

CLibraryNumbers::~CLibraryNumbers() { std::setlocale(LC_NUMERIC, m_before.c_str()); }

QString shippedDatabase() { return QStringLiteral(KLUSVEL_SHIPPED_DB); }

QString sourcePath(const QString &relative) { return QStringLiteral(KLUSVEL_SOURCE_DIR "/") + relative; }

BaseFolder::BaseFolder()
{
    QDir d(m_dir.path());
    d.mkpath(QStringLiteral("data"));
    d.mkpath(QStringLiteral("rapport"));
    d.mkpath(QStringLiteral("db"));
    if (!QFile::copy(shippedDatabase(), dbPath()))
        ADD_FAILURE() << "cannot copy the shipped database " << shippedDatabase().toStdString();
    // The copy gets owner read and write only, so it can be written even when the shipped file is
    // read-only.
    QFile::setPermissions(dbPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString BaseFolder::path() const { return m_dir.path() + QLatin1Char('/'); }

QStringList queryRows(const QString &db, const QString &sql)
{
    const QString name = QUuid::createUuid().toString();
    QStringList rows;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(db);
        if (!c.open())
            ADD_FAILURE() << c.lastError().text().toStdString();
        QSqlQuery q(c);
        if (!q.exec(sql))
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i)
                cols << q.value(i).toString();
            // Columns are joined with '|', so a row holding 1 and 'Jan' reads '1|Jan'; an empty
            // value leaves an empty field.
            rows << cols.join(u'|');
        }
    }
    // The inner scope ends the connection and query objects before removeDatabase, which expects
    // no handle to the connection to be left.
    QSqlDatabase::removeDatabase(name);
    return rows;
}

void BaseFolder::execSql(const QStringList &statements) const
{
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dbPath());
        if (!db.open())
            ADD_FAILURE() << db.lastError().text().toStdString();
        // Each statement runs on its own; a failing one is reported and the rest still run.
        for (const QString &s : statements) {
            QSqlQuery q(db);
            if (!q.exec(s))
                ADD_FAILURE() << s.toStdString() << ": " << q.lastError().text().toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Returns the body's text, or 'exception: ' with the message of a std::exception. It returns
// 'child died: ...' when the pipe, the fork or the child fails. Exit codes 3, 4 and 5 mark a
// failed drop of rights, a failed limit and a failed write.
QString runInChild(const std::function<QString()> &body, ChildLimits limits)
{
    // Looked up before the fork: name services take locks a forked child may find held.
    uid_t uid = 65534;
    gid_t gid = 65534;
    if (const passwd *pw = getpwnam("nobody"))
        uid = pw->pw_uid;
    if (const group *gr = getgrnam("nogroup"))
        gid = gr->gr_gid;
    int fds[2];
    if (pipe(fds) != 0)
        return QStringLiteral("child died: no pipe");
    const pid_t pid = fork();
    if (pid < 0)
        return QStringLiteral("child died: no fork");
    if (pid == 0) {
        close(fds[0]);
        // What setpriv --reuid=nobody --regid=nogroup --clear-groups does.
        if (limits.unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0))
            _exit(3);
        // A negative limit means no file size limit.
        if (limits.fileSizeLimit >= 0) {
            // A write past the limit then fails with EFBIG instead of killing the process.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{static_cast<rlim_t>(limits.fileSizeLimit), static_cast<rlim_t>(limits.fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
                _exit(4);
        }
        QByteArray out;
        try {
            out = body().toUtf8();
        } catch (const std::exception &e) {
            out = QByteArray("exception: ") + e.what();
        }
        // write may send only part of the buffer, so it loops until all is sent.
        for (qsizetype done = 0; done < out.size();) {
            const ssize_t n = write(fds[1], out.constData() + done, static_cast<size_t>(out.size() - done));
            if (n <= 0)
                _exit(5);
            done += n;
        }
        close(fds[1]);
        _exit(0); // no destructors and no exit handlers of the parent's objects
    }
    close(fds[1]);
    QByteArray out;
    char buf[4096];
    // The pipe is read to its end before waitpid, so a child with more output than the pipe holds
    // is not left blocked while the parent waits.
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("child died: status %1").arg(status);
    return QString::fromUtf8(out);
}

void openFolderToOthers(const QString &path)
{
    // Up from the folder to the temporary folder the tests work in, so that every step of the
    // path can be walked; nothing above it is touched.
    const QString top = QDir(QDir::tempPath()).canonicalPath();
    QString p = QDir(path).canonicalPath();
    // Stops below the temporary folder itself: with a temporary folder /tmp, the path /tmp/a/b
    // opens /tmp/a/b and /tmp/a but not /tmp.
    while (p.startsWith(top + u'/')) {
        QFile::setPermissions(p, QFile::permissions(p) | QFileDevice::ReadOther | QFileDevice::ExeOther);
        p = QFileInfo(p).path();
    }
}

void whenModalOpens(std::function<void(QWidget *)> answer, int timeoutMs)
{
    auto *timer = new QTimer(qApp);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    timer->setInterval(10);
    // Polls every 10 ms. A modal dialog runs its own event loop, so the timer still fires while
    // exec blocks, as long as this is set up before the call that opens the dialog. The answer is
    // given once, to the first active modal widget found.
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, elapsed, answer = std::move(answer), timeoutMs]() {
        if (QWidget *w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(w);
        } else if (elapsed->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal window opened";
        }
    });
    timer->start();
}

QProcessEnvironment cLocaleEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides every other locale variable for the child.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

QJsonObject readWithOpenpyxl(const QString &workbook)
{
    QProcess p;
    // The system's Python, where Debian installs openpyxl.
    p.start(QStringLiteral("/usr/bin/python3"),
            {sourcePath(QStringLiteral("tests/spreadsheets/xlsxcells.py")), workbook});
    // A wait of more than 60 s or a non-zero exit gives an empty object, and so does output that
    // is not a JSON object.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "openpyxl: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

qint64 peakResident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong() * 1024;
    return 0;
}

} // namespace klusvel::test
