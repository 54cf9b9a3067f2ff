#pragma once

// Runs a test again in a child of the test program whose only screen is a 1024x768 laptop screen
// (the offscreen platform's own screen is another size), at a given scale factor.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

namespace klusvel::test {

/// A 1024x768 laptop screen at scale 1.5, less a panel: the room a window has, in Qt's pixels.
inline constexpr QSize kLaptopRoom(1024 * 2 / 3, 768 * 2 / 3 - 40);

/// Whether this process is the child that runLaptopChild started.
inline bool onLaptopScreen() { return !qEnvironmentVariableIsEmpty("KLUSVEL_LAPTOP_SCREEN"); }

/// Runs the current test in a child on a 1024x768 screen at `scale`; the child's output when it
/// failed, empty when it passed.
inline QString runLaptopChild(double scale)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("no screen configuration");
    // Window frames as a window manager draws them, so that a title bar above the screen shows.
    file.write(R"({"synchronousWindowSystemEvents": true, "windowFrameMargins": true,
                   "screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1024, "height": 768,
                                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    env.insert(QStringLiteral("KLUSVEL_LAPTOP_SCREEN"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    if (!child.waitForFinished(120000))
        return QStringLiteral("the child did not finish");
    const QString output = QString::fromUtf8(child.readAll());
    const bool ran = output.contains(QStringLiteral("[       OK ]"));
    return ran && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 ? QString() : output;
}

/// In the parent: runs the current test again in a child on the laptop screen at scale 1 and at
/// 1.5, and returns true (the test ends there). In the child: false, and the test checks its
/// windows on that screen.
inline bool checkedInLaptopChildren()
{
    if (onLaptopScreen())
        return false;
    for (double scale : {1.0, 1.5})
        EXPECT_EQ(runLaptopChild(scale), QString()) << "scale " << scale;
    return true;
}

/// In the child: the screen's available area, 1024 pixels wide divided by the scale.
inline QRect laptopRoom()
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(room.width(), qRound(1024 / qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble()));
    return room;
}

} // namespace klusvel::test
