// The week arithmetic of the criteria.
#include <gtest/gtest.h>

#include "data/errors.h"
#include "data/weeks.h"

using namespace klusvel;

// day_to_week takes a yyyy-MM-dd text and gives 0 for any text that is not a real date in exactly
// that form. Days before the year's first Monday count as week 1, and from that Monday on the week
// goes up every seven days. For example, 2021-01-11 is 7 days after 2021-01-04, so it is in week
// 2.
TEST(WeekArithmetic, DayToWeek)
{
    const struct {
        const char *datum;
        int week;
    } cases[] = {
        {"2021-01-01", 1}, // a Friday before the first Monday
        {"2021-01-04", 1},  {"2021-01-10", 1},  {"2021-01-11", 2},
        {"2020-01-06", 1},  {"2020-12-31", 52}, {"2018-12-31", 1}, // 364 days after the first Monday wraps to 1
        {"2021-12-26", 51}, {"2021-12-27", 52}, {"", 0},
        {"2021-02-30", 0},  {"2021-1-1", 0},    {"abcd-ef-gh", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(day_to_week(QString::fromLatin1(c.datum)), c.week) << c.datum;
}

TEST(WeekArithmetic, MondayAndFridayOfAWeek)
{
    // week_to_monday gives the Monday that starts week 1 plus seven days for each later week, and
    // week_to_Friday gives that Monday plus four days. For example, 2020 week 52 is 2020-01-06
    // plus 357 days, which is 2020-12-28. Weeks 0 and 53 move into the neighbouring year.
    const struct {
        int jaar;
        int week;
        const char *maandag;
        const char *vrijdag;
    } cases[] = {
        {2021, 1, "2021-01-04", "2021-01-08"},  {2020, 52, "2020-12-28", "2021-01-01"},
        {2018, 1, "2018-01-01", "2018-01-05"}, // 1 January itself is the first Monday
        {2021, 0, "2020-12-28", "2021-01-01"}, // unchecked: the week before week 1
        {2021, 53, "2022-01-03", "2022-01-07"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(week_to_monday(c.jaar, c.week), QString::fromLatin1(c.maandag)) << c.jaar << " " << c.week;
        EXPECT_EQ(week_to_Friday(c.jaar, c.week), QString::fromLatin1(c.vrijdag)) << c.jaar << " " << c.week;
    }
    // Year 0 and year 10000 throw Error, while the out-of-range weeks above did not.
    EXPECT_THROW(week_to_monday(0, 1), Error);
    EXPECT_THROW(week_to_Friday(10000, 1), Error);
}

TEST(WeekArithmetic, DaysInMonth)
{
    // Days_in_month returns the count as text, and leap years follow the Gregorian rule: 2000 is
    // one, 1900 is not.
    const struct {
        int maand;
        int jaar;
        const char *dagen;
    } cases[] = {
        {2, 2020, "29"}, {2, 2000, "29"}, {2, 2021, "28"},  {2, 1900, "28"},
        {1, 2021, "31"}, {4, 2021, "30"}, {11, 2021, "30"}, {12, 2021, "31"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Days_in_month(c.maand, c.jaar), QString::fromLatin1(c.dagen)) << c.maand << " " << c.jaar;
}

TEST(WeekArithmetic, DecodeDatumStringNamesTheText)
{
    EXPECT_EQ(decodeDatumString(QStringLiteral("2021-02-28")), QDate(2021, 2, 28));
    // A text of the wrong length gets the Lengte message, and one of the right length that is not
    // a real date gets the other message. Both show the text in brackets.
    const struct {
        const char *tekst;
        const char *fout;
    } cases[] = {
        {"2021-2-28", "Lengte datumstring [2021-2-28] niet goed"},
        {"", "Lengte datumstring [] niet goed"},
        {"2021-02-30", "Datumstring [2021-02-30] niet goed"},
        {"20x1-02-01", "Datumstring [20x1-02-01] niet goed"},
    };
    for (const auto &c : cases) {
        try {
            decodeDatumString(QString::fromLatin1(c.tekst));
            ADD_FAILURE() << "no error for " << c.tekst;
        } catch (const Error &e) {
            EXPECT_EQ(e.text(), QString::fromLatin1(c.fout));
        }
    }
}
