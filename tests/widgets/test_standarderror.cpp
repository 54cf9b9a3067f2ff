#include "widgets/standarderror.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QTest>

#include "data/errors.h"
#include "testsupport.h"

namespace klusvel {
namespace {

using test::ErrorSink;

// A slot that throws stops at its guard: the click returns normally (nothing travels through the
// signal dispatch to the application's last net) and the box shows once; the silent abort shows
// nothing; a slot that does not throw runs as it would unguarded.
TEST(Guard, AClickedSlotThatThrowsShowsTheBoxOnceAndGoesNoFurther)
{
    struct Case {
        std::function<void()> work;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {[] { throw Error(QStringLiteral("Fout bij opslaan")); }, {QStringLiteral("Fout bij opslaan")}},
        {[] { throw DatabaseError(QStringLiteral("Database weg")); }, {QStringLiteral("Database weg")}},
        {[] { throw SilentAbort(); }, {}},
        {[] {}, {}},
    };
    for (const Case &c : cases) {
        ErrorSink sink;
        QPushButton button;
        int runs = 0;
        QObject::connect(&button, &QPushButton::clicked, &button, guard([&] {
            ++runs;
            c.work();
        }));
        button.resize(80, 30);
        button.show();
        EXPECT_NO_THROW(QTest::mouseClick(&button, Qt::LeftButton));
        EXPECT_NO_THROW(emit button.clicked());
        EXPECT_EQ(runs, 2);
        QStringList twice = c.expected + c.expected;
        EXPECT_EQ(sink.shown, twice);
    }
}

// The guard hands the slot the signal's arguments it takes, for lambdas and member functions alike.
TEST(Guard, PassesTheSignalsArgumentsOn)
{
    ErrorSink sink;
    QTableWidget grid(3, 3);
    struct Receiver {
        int row = -1;
        void cell(int r) { row = r; }
        void fails(int r, int c) { throw Error(QStringLiteral("cel %1,%2").arg(r).arg(c)); }
    } receiver;
    QObject::connect(&grid, &QTableWidget::cellClicked, &grid, guard(&receiver, &Receiver::cell));
    QObject::connect(&grid, &QTableWidget::cellClicked, &grid, guard(&receiver, &Receiver::fails));
    int seenColumn = -1;
    QObject::connect(&grid, &QTableWidget::cellClicked, &grid, guard([&](int, int column) { seenColumn = column; }));
    EXPECT_NO_THROW(emit grid.cellClicked(2, 1));
    EXPECT_EQ(receiver.row, 2);
    EXPECT_EQ(seenColumn, 1);
    EXPECT_EQ(sink.shown, QStringList{QStringLiteral("cel 2,1")});
}

} // namespace
} // namespace klusvel
