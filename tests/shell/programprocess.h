#pragma once
// The real program in a process of its own, for the tests of its start: on a base folder, or laid
// out as an installation.

#include <csignal>

#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "testsupport.h"

namespace klusvel::test {

/// The program started on a base folder in a process of its own, its output kept.
class Program {
public:
    explicit Program(const QString &base) : Program({base}, {}) {}
    /// The program file `program` with `arguments` and the variables of `extra` set.
    Program(const QStringList &arguments, const QProcessEnvironment &extra,
            const QString &program = QStringLiteral(KLUSVEL_BINARY_DIR "/klusvel"))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        env.insert(extra);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, arguments);
        m_started = m_process.waitForStarted(30000);
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }
    bool started() const { return m_started; }
    pid_t pid() const { return static_cast<pid_t>(m_process.processId()); }
    /// Everything it wrote so far.
    QString output()
    {
        m_output += QString::fromUtf8(m_process.readAll());
        return m_output;
    }
    /// Waits until its output holds `text`; false when it ends or the time runs out first.
    bool waitForOutput(const QString &text, int timeoutMs = 60000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!output().contains(text)) {
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
                return false;
            m_process.waitForReadyRead(100);
        }
        return true;
    }
    /// Waits up to `timeoutMs` for more output; false when none came.
    bool waitForMore(int timeoutMs) { return m_process.waitForReadyRead(timeoutMs); }
    bool signal(int sig) const { return ::kill(pid(), sig) == 0; }
    bool waitForFinished(int timeoutMs) { return m_process.waitForFinished(timeoutMs); }
    bool running() const { return m_process.state() == QProcess::Running; }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }

private:
    QProcess m_process;
    QString m_output;
    bool m_started = false;
};

/// The built program laid out as an installation: prefix/bin/klusvel and prefix/share/klusvel/
/// with the shipped database, sounds and layouts.
class InstalledProgram {
public:
    InstalledProgram()
    {
        QDir().mkpath(bin());
        const QString built = QStringLiteral(KLUSVEL_BINARY_DIR "/klusvel");
        // A link is enough and quick; a copy where the two folders lie on different disks.
        if (::link(QFile::encodeName(built).constData(), QFile::encodeName(program()).constData()) != 0)
            QFile::copy(built, program());
        for (const char *map : {"data", "rapport"}) {
            const QString from = test::sourcePath(QStringLiteral("dist/") + QString::fromLatin1(map));
            QDir().mkpath(share() + QString::fromLatin1(map));
            for (const QString &f : QDir(from).entryList(QDir::Files))
                QFile::copy(from + u'/' + f, share() + QString::fromLatin1(map) + u'/' + f);
        }
        QDir().mkpath(share() + QStringLiteral("db"));
        QFile::copy(test::shippedDatabase(), share() + QStringLiteral("db/klusvelx.db3"));
        QDir().mkpath(share() + QStringLiteral("Manual"));
        QFile::copy(QStringLiteral(KLUSVEL_BINARY_DIR "/Manual/kldtquickstart.pdf"),
                    share() + QStringLiteral("Manual/kldtquickstart.pdf"));
    }
    QString bin() const { return m_prefix.path() + QStringLiteral("/bin"); }
    QString program() const { return bin() + QStringLiteral("/klusvel"); }
    QString share() const { return m_prefix.path() + QStringLiteral("/share/klusvel/"); }

private:
    QTemporaryDir m_prefix;
};

} // namespace klusvel::test
