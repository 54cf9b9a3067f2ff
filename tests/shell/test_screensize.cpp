// Every window of the program on a small screen (1024 x 768) at 100 % and at 150 %: each opens
// inside the screen's free area, title bar and buttons in view, and none needs more room than the
// screen has. The screen is given to child runs of this test program (laptopscreen.h), which make
// their windows on that screen.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "editingfixture.h"
#include "laptopscreen.h"
#include "shell/tfeigenschappen.h"
#include "shell/tfinfo.h"
#include "shell/tfjargon.h"
#include "shell/tfsync.h"
#include "shell/tfwelkom.h"
#include "widgets/screenfit.h"

using namespace klusvel;
using namespace klusvel::test;
using namespace Qt::StringLiterals;

namespace {

class WindowsOnASmallScreen : public EditingTest {
protected:
    /// The window's outer frame, title bar included, as the window system will draw it.
    static QRect frameOf(const QWidget &w) { return w.geometry().marginsAdded(windowFrameMargins(w)); }

    static void expectOnScreen(QWidget &w)
    {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w)) << w.objectName().toStdString();
        const QRect area = w.screen()->availableGeometry();
        EXPECT_TRUE(area.contains(frameOf(w)))
            << w.objectName().toStdString() << ": frame " << frameOf(w).x() << "," << frameOf(w).y() << " "
            << frameOf(w).width() << "x" << frameOf(w).height() << " on " << area.width() << "x" << area.height();
        const QSize least = w.minimumSizeHint().expandedTo(w.minimumSize()).grownBy(windowFrameMargins(w));
        EXPECT_LE(least.width(), area.width()) << w.objectName().toStdString();
        EXPECT_LE(least.height(), area.height()) << w.objectName().toStdString();
    }

    /// A button is in view when the whole of it lies inside its window.
    static void expectInView(const QWidget &window, const char *name)
    {
        auto *button = test::child<QPushButton>(window, name);
        EXPECT_TRUE(button->isVisible()) << name;
        EXPECT_TRUE(window.rect().contains(QRect(button->mapTo(&window, QPoint(0, 0)), button->size()))) << name;
    }
};

TEST_F(WindowsOnASmallScreen, EveryWindowOpensInsideTheScreen)
{
    if (checkedInLaptopChildren())
        return;
    const std::unique_ptr<QObject> watcher(keepWindowsOnScreen(*QCoreApplication::instance()));
    // The screen this run was given: 1024 x 768 device pixels at the given scale.
    const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    ASSERT_EQ(window->screen()->geometry().size(), QSize(qRound(1024 / scale), qRound(768 / scale)));
    // The main window as it placed itself when it was made.
    expectOnScreen(*window);
    EXPECT_GE(window->pos().x(), 0);
    EXPECT_GE(window->pos().y(), 0);

    std::vector<QWidget *> dialogs{startup().FSpec, startup().FGB, startup().FKalender, new TFJargon(window.get()),
                                   new TFWelkom(window.get())};
    for (QWidget *dialog : dialogs) {
        expectOnScreen(*dialog);
        dialog->hide();
    }
    const std::unique_ptr<TFEigenschappen> settings = std::make_unique<TFEigenschappen>();
    settings->setAttribute(Qt::WA_DeleteOnClose, false);
    expectOnScreen(*settings);
    expectInView(*settings, "BitBtnOK");
    expectInView(*settings, "BitBtnCancel");
    for (QWidget *other : std::initializer_list<QWidget *>{new TFInfo(window.get()), new TFSync(window.get())}) {
        other->setAttribute(Qt::WA_DeleteOnClose, false);
        expectOnScreen(*other);
        other->hide();
    }
}

} // namespace
