// The calendar dialog.
#include <gtest/gtest.h>

#include <functional>

#include <QCalendarWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "shell/klusvel.h"
#include "shell/tfkalender.h"
#include "testsupport.h"

using namespace klusvel;

namespace {

enum class Knop { Ok, Annuleren, Escape, Enter, Wissen };

// A calendar in FKalender for one test, as start-up makes it.
struct KalenderFixture : ::testing::Test {
    KalenderFixture() { startup().FKalender = &kalender; }
    ~KalenderFixture() override { startup().FKalender = nullptr; }

    // Opens the dialog through `open`; when it shows, checks the date it opened on, picks `kies`
    // (when valid) and closes with `knop`.
    QString pick(const std::function<QString()> &open, QDate kies, Knop knop, QDate verwacht = {})
    {
        QDate getoond;
        test::whenModalOpens([&](QWidget *w) {
            EXPECT_EQ(w, &kalender);
            getoond = kalender.MonthCalendar1->selectedDate();
            if (kies.isValid())
                kalender.MonthCalendar1->setSelectedDate(kies);
            auto *view = kalender.MonthCalendar1->findChild<QTableView *>();
            switch (knop) {
            case Knop::Ok:
                QTest::mouseClick(kalender.BitBtnOk, Qt::LeftButton);
                break;
            case Knop::Annuleren:
                QTest::mouseClick(kalender.BitBtnCancel, Qt::LeftButton);
                break;
            case Knop::Wissen:
                QTest::mouseClick(kalender.BitBtnWissen, Qt::LeftButton);
                break;
            case Knop::Escape:
                QTest::keyClick(view, Qt::Key_Escape);
                break;
            case Knop::Enter:
                QTest::keyClick(view, Qt::Key_Return);
                break;
            }
        });
        const QString result = open();
        EXPECT_FALSE(kalender.isVisible());
        if (verwacht.isValid()) {
            EXPECT_EQ(getoond, verwacht);
        }
        return result;
    }

    TFKalender kalender;
};

} // namespace

TEST_F(KalenderFixture, Window)
{
    EXPECT_EQ(kalender.windowTitle(), QStringLiteral("Kalender"));
    EXPECT_EQ(kalender.MonthCalendar1->selectedDate(), QDate::currentDate());
    EXPECT_TRUE(kalender.BitBtnOk->isDefault());
    EXPECT_TRUE(kalender.BitBtnCancel->font().bold());
    EXPECT_EQ(kalender.BitBtnWissen->text(), QString());
    EXPECT_EQ(kalender.BitBtnWissen->toolTip(), QStringLiteral("Datum wissen"));
    EXPECT_GE(kalender.width(), 229);
    EXPECT_GE(kalender.height(), 193);
}

TEST_F(KalenderFixture, DateModeResults)
{
    const QString gegeven = QStringLiteral("2021-03-15");
    const QDate maart15(2021, 3, 15);
    const QDate vandaag = QDate::currentDate();
    const struct {
        QString arg;
        Knop knop;
        QString result;
        QDate opent;
    } cases[] = {
        {gegeven, Knop::Ok, QStringLiteral("2021-03-17"), maart15},
        {gegeven, Knop::Enter, QStringLiteral("2021-03-17"), maart15},
        {gegeven, Knop::Annuleren, gegeven, maart15},
        {gegeven, Knop::Escape, gegeven, maart15},
        {gegeven, Knop::Wissen, QString(), maart15},
        // An unreadable date opens on today; Annuleren hands it back untouched.
        {QStringLiteral("2021-02-30"), Knop::Annuleren, QStringLiteral("2021-02-30"), vandaag},
        {QString(), Knop::Annuleren, QString(), vandaag},
        {QStringLiteral("kapot"), Knop::Ok, QStringLiteral("2021-03-17"), vandaag},
    };
    for (const auto &c : cases) {
        const bool kiest = c.knop == Knop::Ok || c.knop == Knop::Enter;
        EXPECT_EQ(
            pick([&] { return Datum_via_Kalender(c.arg); }, kiest ? QDate(2021, 3, 17) : QDate(), c.knop, c.opent),
            c.result)
            << c.arg.toStdString() << " " << static_cast<int>(c.knop);
    }
}

TEST_F(KalenderFixture, WeekMonthYearModesResults)
{
    const QDate zesJanuari(2020, 1, 6);
    const struct {
        std::function<QString()> open;
        Knop knop;
        QString result;
    } cases[] = {
        {Week_via_Kalender, Knop::Ok, QStringLiteral("1")}, // the calendar's own column may say 2
        {Maand_via_Kalender, Knop::Ok, QStringLiteral("01")}, {Jaar_via_Kalender, Knop::Enter, QStringLiteral("2020")},
        {Week_via_Kalender, Knop::Annuleren, QString()},      {Maand_via_Kalender, Knop::Escape, QString()},
        {Jaar_via_Kalender, Knop::Wissen, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pick(c.open, zesJanuari, c.knop), c.result) << static_cast<int>(c.knop);

    EXPECT_EQ(pick(Week_via_Kalender, QDate(2021, 1, 11), Knop::Ok), QStringLiteral("2"));
    // These modes open on the date shown when the dialog last closed, even after Annuleren.
    EXPECT_EQ(pick(Maand_via_Kalender, QDate(2021, 11, 3), Knop::Annuleren), QString());
    EXPECT_EQ(pick(Jaar_via_Kalender, QDate(), Knop::Ok, QDate(2021, 11, 3)), QStringLiteral("2021"));
}

// The month and the year are picked by paging: OK gives what the calendar shows, not the day that
// was selected before paging.
TEST_F(KalenderFixture, MonthAndYearComeFromThePageShown)
{
    kalender.ZetBeginDatum(QDate(2021, 3, 15));
    test::whenModalOpens([&](QWidget *) {
        auto *next = kalender.MonthCalendar1->findChild<QToolButton *>(QStringLiteral("qt_calendar_nextmonth"));
        ASSERT_TRUE(next);
        QTest::mouseClick(next, Qt::LeftButton);
        QTest::mouseClick(next, Qt::LeftButton);
        QTest::mouseClick(kalender.BitBtnOk, Qt::LeftButton);
    });
    EXPECT_EQ(Maand_via_Kalender(), QStringLiteral("05"));

    kalender.ZetBeginDatum(QDate(2021, 3, 15));
    test::whenModalOpens([&](QWidget *) {
        auto *yearButton = kalender.MonthCalendar1->findChild<QToolButton *>(QStringLiteral("qt_calendar_yearbutton"));
        auto *yearEdit = kalender.MonthCalendar1->findChild<QSpinBox *>(QStringLiteral("qt_calendar_yearedit"));
        ASSERT_TRUE(yearButton && yearEdit);
        QTest::mouseClick(yearButton, Qt::LeftButton);
        yearEdit->selectAll();
        QTest::keyClicks(yearEdit, QStringLiteral("2024"));
        QTest::keyClick(yearEdit, Qt::Key_Return);
        // Enter ends the typing; OK, when the dialog is still open, takes the year shown.
        if (kalender.isVisible())
            QTest::mouseClick(kalender.BitBtnOk, Qt::LeftButton);
    });
    EXPECT_EQ(Jaar_via_Kalender(), QStringLiteral("2024"));
}

// The calendar shows no ISO week numbers beside the days: the week picker counts its own weeks, and
// 31-12-2018 is its week 1 of 2018 where the ISO column says week 1 of 2019.
TEST_F(KalenderFixture, NoForeignWeekNumbersBesideTheDays)
{
    kalender.ZetBeginDatum(QDate(2018, 12, 31));
    auto *view = kalender.MonthCalendar1->findChild<QTableView *>();
    ASSERT_TRUE(view);
    // Seven columns of days and nothing else.
    EXPECT_EQ(view->model()->columnCount(), 7);
}
