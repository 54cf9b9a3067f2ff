// Shared entry point of every test executable: GoogleTest first, then one QApplication for the
// whole run on the offscreen platform (unless a display was asked for).
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include <QApplication>
#include <QTest>

#include "data/globals.h"
#include "shell/application.h"
#include "shell/klusvel.h"
#include "spreadsheets/spreadsheetreader.h"
#include <QDir>
#include <QTemporaryDir>

namespace {

/// Each test starts where the run started: showing a client's mailbox moves the current directory
/// into that test's own folder, which goes with the test, and a mailbox folder left set would be
/// used by the next test's client list.
class RestoreFolders final : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        QDir::setCurrent(m_start);
        klusvel::paths().Mailboxpad.clear();
    }

private:
    QString m_start = QDir::currentPath();
};

/// Each test starts with the number format that the program's start-up sets for the whole process,
/// whatever the desktop's locale and whatever format the test before left behind.
class ProcessNumberFormat final : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo &) override { klusvel::setProcessNumberFormat(); }
};

/// Outside a QtTest run Qt has no logger, so a failing check is counted but never printed: the
/// run fails without saying which check. Qt's test set-up with "-silent" gives it its plain logger,
/// which prints failures only, on standard output next to GoogleTest's own lines. The program's
/// messages keep going where they went, not through Qt's test logger.
class QtFailureLog final : public QObject {
public:
    // Left running to the end of the process: stopping it prints Qt's totals, which count only
    // since the last restart and would contradict GoogleTest's.
    explicit QtFailureLog(const char *program) : m_program(program) { start(); }
    /// Qt keeps a failure until its test set-up starts again: done after a failed test, so the
    /// next test starts clean.
    void restart()
    {
        QTest::qCleanup();
        start();
    }

private:
    void start()
    {
        char silent[] = "-silent";
        char *args[] = {m_program.data(), silent, nullptr};
        const QtMessageHandler programMessages = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(programMessages);
        QTest::qInit(this, 2, args);
        qInstallMessageHandler(programMessages);
    }

    std::string m_program;
};

/// Qt's own checks (QVERIFY, QCOMPARE and the waiting QTRY_ forms) only leave the test function
/// when they fail outside a QtTest run; GoogleTest would count such a test as passed. Qt keeps
/// the failure, so it is read after each test and fails that test in GoogleTest's own result
/// (this listener ends the test before GoogleTest prints it). The check itself, its values and
/// its line are printed by Qt's logger the moment it fails.
class QtChecksFail final : public ::testing::EmptyTestEventListener {
public:
    explicit QtChecksFail(QtFailureLog *log) : m_log(log) {}
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        if (!QTest::currentTestFailed())
            return;
        m_failed = true;
        ADD_FAILURE() << "a QVERIFY, QCOMPARE or QTRY_ check failed (see Qt's FAIL! line above)";
        if (m_log)
            m_log->restart();
    }
    bool failed() const { return m_failed; }

private:
    QtFailureLog *m_log;
    bool m_failed = false;
};

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A private runtime folder keeps Qt from complaining about a missing or shared one.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
    // The program's own application object, so an exception leaving an event handler is shown
    // (or dropped, for the silent abort) the way the program does it.
    klusvel::KlusvelApplication app(argc, argv);
    // The workbook reader program lies in the build folder, not beside the test programs.
    klusvel::setWorkbookReaderProgram(QStringLiteral(KLUSVEL_BINARY_DIR "/klusvel-werkboeklezer"));
    // A test listing is read by the build (test discovery): nothing of Qt's may come between.
    std::optional<QtFailureLog> failureLog;
    if (!GTEST_FLAG_GET(list_tests))
        failureLog.emplace(argv[0]);
    ::testing::UnitTest::GetInstance()->listeners().Append(new RestoreFolders);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessNumberFormat);
    auto *qtChecks = new QtChecksFail(failureLog ? &*failureLog : nullptr); // owned by GoogleTest's listener list
    ::testing::UnitTest::GetInstance()->listeners().Append(qtChecks);
    const int result = RUN_ALL_TESTS();
    return result != 0 ? result : (qtChecks->failed() ? 1 : 0);
}
