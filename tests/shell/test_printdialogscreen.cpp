// The print dialog as a user sees it on an X display with a window manager: a private Xvfb with
// openbox, the program's own window and preview on it, and the dialog grabbed from the screen by
// another process at set moments after it opened. A window thread that is held up (a blocking
// call, a nested loop that does not paint) leaves the dialog unpainted, which an X server shows as
// black or as whatever was there before.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace klusvel {
namespace {

/// The moments, in milliseconds after the dialog opened, at which its area is grabbed.
constexpr int kMoments[] = {200, 500, 1000, 3000};

/// A program of the test's own in the background, ended with the test.
class Background {
public:
    Background(const QString &program, const QStringList &arguments, const QProcessEnvironment &env = {})
    {
        if (!env.isEmpty())
            m_process.setProcessEnvironment(env);
        m_process.start(program, arguments);
        m_process.waitForStarted(10000);
    }
    ~Background()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    Background(const Background &) = delete;
    Background &operator=(const Background &) = delete;
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

/// The share of the pixels of `screen` that are as in `own` (within a little for each colour).
double likeness(const QImage &screen, const QImage &own)
{
    const QImage a = screen.convertToFormat(QImage::Format_RGB32);
    const QImage b = own.convertToFormat(QImage::Format_RGB32);
    if (a.isNull() || b.isNull())
        return 0;
    const int w = std::min(a.width(), b.width());
    const int h = std::min(a.height(), b.height());
    qint64 alike = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            alike += std::abs(qRed(p) - qRed(q)) < 8 && std::abs(qGreen(p) - qGreen(q)) < 8 &&
                     std::abs(qBlue(p) - qBlue(q)) < 8;
        }
    return static_cast<double>(alike) / (qint64{std::max(a.width(), b.width())} * std::max(a.height(), b.height()));
}

TEST(PrintDialogOnScreen, DrawsAtOnce)
{
    const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
    if (xvfb.isEmpty())
        GTEST_SKIP() << "no Xvfb";
    const QString openbox = QStandardPaths::findExecutable(u"openbox"_s);
    ASSERT_FALSE(openbox.isEmpty()) << "no window manager (openbox) for the display";
    if (qEnvironmentVariableIsEmpty("KLUSVEL_TEST_CUPS_DIR")) {
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "no test print scheduler: run the tests through tools/cups-test-server.sh";
        GTEST_SKIP() << "no test print scheduler (tools/cups-test-server.sh run ...)";
    }
    // A display of its own: Xvfb picks a free number and says which on its standard output.
    Background server(xvfb,
                      {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1280x1024x24"_s, u"-nolisten"_s, u"tcp"_s});
    ASSERT_TRUE(server.process().waitForReadyRead(20000)) << "Xvfb did not start";
    const QString display = u":"_s + QString::fromLatin1(server.process().readLine()).trimmed();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, display);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    Background manager(openbox, {u"--sm-disable"_s}, env);
    std::this_thread::sleep_for(std::chrono::seconds(1)); // until it manages the screen
    ASSERT_EQ(manager.process().state(), QProcess::Running) << "openbox did not start";

    // From the work-order page's preview, and from a layout's preview that is still laying out its
    // pages (printing finishes them first, behind a progress window).
    for (const QString &preview : {u"werkbon"_s, u"lijst"_s}) {
        QTemporaryDir pictures;
        env.insert(u"KLUSVEL_GRAB_DIR"_s, pictures.path());
        env.insert(u"KLUSVEL_PREVIEW"_s, preview);
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {u"--gtest_filter=Printing.DISABLED_DialogOnTheDisplay"_s, u"--gtest_also_run_disabled_tests"_s});
        ASSERT_TRUE(run.waitForFinished(120000)) << preview.toStdString();
        const QString output = QString::fromUtf8(run.readAll());
        ASSERT_EQ(run.exitCode(), 0) << output.toStdString();
        ASSERT_TRUE(output.contains(u"[  PASSED  ] 1 test"_s)) << output.toStdString();

        // On the screen, at each moment, is what the dialog paints: not the black (or whatever was
        // there before) of a window whose program has not painted it.
        const QImage own(pictures.filePath(u"own.png"_s));
        ASSERT_FALSE(own.isNull()) << preview.toStdString();
        for (const int moment : kMoments) {
            const QImage screen(pictures.filePath(u"dialog-%1.png"_s.arg(moment)));
            ASSERT_FALSE(screen.isNull()) << preview.toStdString() << " " << moment << " ms";
            EXPECT_GT(likeness(screen, own), 0.9) << preview.toStdString() << ": " << moment
                                                  << " ms after the dialog opened, the screen does not show it";
        }
    }
}

/// Run by Printing.DISABLED_DialogOnTheDisplay beside the program: grabs from the screen the window
/// KLUSVEL_GRAB names ("window,opened", the moment it opened in milliseconds since the epoch) at
/// each moment after it opened, into KLUSVEL_GRAB_DIR.
TEST(PrintDialogOnScreen, DISABLED_GrabTheScreen)
{
    const QStringList grab = qEnvironmentVariable("KLUSVEL_GRAB").split(u',');
    ASSERT_EQ(grab.size(), 2);
    const QDir dir(qEnvironmentVariable("KLUSVEL_GRAB_DIR"));
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const WId window = grab[0].toULongLong();
    const qint64 opened = grab[1].toLongLong();
    for (const int moment : kMoments) {
        const qint64 wait = opened + moment - QDateTime::currentMSecsSinceEpoch();
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        ASSERT_TRUE(screen->grabWindow(window).save(dir.filePath(u"dialog-%1.png"_s.arg(moment))));
        EXPECT_LT(QDateTime::currentMSecsSinceEpoch() - opened - moment, 300) << "grabbed late: " << moment;
    }
}

} // namespace
} // namespace klusvel
