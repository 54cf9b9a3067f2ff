#include "shell/application.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QStringList>
#include <QTest>

#include "data/errors.h"
#include "testsupport.h"
#include "widgets/standarderror.h"

namespace klusvel {
namespace {

using test::ErrorSink;

// A clicked slot that throws shows its error once, at the slot: the application's last net sees
// nothing. The silent abort shows nothing at all. Unguarded, the same slot's error still ends in the
// net, which is what the guard keeps it from.
TEST(SlotGuard, AThrowingSlotStopsAtItsGuardAndNeverReachesTheLastNet)
{
    ASSERT_TRUE(qobject_cast<KlusvelApplication *>(qApp));
    struct Case {
        const char *name;
        std::function<void()> work;
        bool guarded;
        QStringList shown;
        int netCatches;
    };
    const std::vector<Case> cases = {
        {"error",
         [] { throw Error(QStringLiteral("Kan niet opslaan")); },
         true,
         {QStringLiteral("Kan niet opslaan")},
         0},
        {"silent abort", [] { throw SilentAbort(); }, true, {}, 0},
        {"no error", [] {}, true, {}, 0},
        {"unguarded error",
         [] { throw Error(QStringLiteral("Kan niet opslaan")); },
         false,
         {QStringLiteral("Kan niet opslaan")},
         1},
    };
    for (const Case &c : cases) {
        ErrorSink sink;
        QPushButton button;
        int runs = 0;
        const auto slot = [&] {
            ++runs;
            c.work();
        };
        if (c.guarded)
            QObject::connect(&button, &QPushButton::clicked, &button, guard(slot));
        else
            QObject::connect(&button, &QPushButton::clicked, &button, slot);
        button.resize(80, 30);
        button.show();
        const int before = KlusvelApplication::netCatches();
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_EQ(runs, 1) << c.name;
        EXPECT_EQ(sink.shown, c.shown) << c.name;
        EXPECT_EQ(KlusvelApplication::netCatches() - before, c.netCatches) << c.name;
    }
}

} // namespace
} // namespace klusvel
