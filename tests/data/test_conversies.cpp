/*
 * Tests the conversions between hours, times of day, dates and their texts: decimal hours into
 * "hh:mm" text and into a QTime and back, day-month-year and year-month-day texts into dates, and
 * dates moved between the local form and the server form. Most cases sit in parameterised tables,
 * each run through a small checker, checkRead or checkConvert. Failures are caught as Error and
 * compared by their text. Where a function falls back to the current date or time, the result is
 * checked against clock readings taken before and after the call.
 */
#include "data/conversies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "data/errors.h"

namespace klusvel {
namespace {

// Every failing time conversion must throw an Error with exactly this text.
const QString kTimeError = QStringLiteral("Invalid argument to time encode");

// Runs f and gives the text of the Error it throws, or "<no error>" so that a call that did not
// throw shows up as a mismatch; an exception of another type passes through and fails the test.
template <typename F>
QString errorText(F f)
{
    try {
        f();
    } catch (const Error &e) {
        return e.text();
    }
    return QStringLiteral("<no error>");
}

// A reader's fallback is the current date and time; it must lie between two clock readings taken
// around the call.
template <typename F>
void expectNow(F read)
{
    // The result must lie between the two readings, since the moment of the fallback can't be
    // known in advance.
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime result = read();
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_LE(before, result);
    EXPECT_GE(after, result);
}

// --- ExtFormatDateTime -----------------------------------------------------------------------

struct HoursCase {
    double uren;
    const char *text;
};

class ExtFormatDateTimeTable : public ::testing::TestWithParam<HoursCase> {};

TEST_P(ExtFormatDateTimeTable, Formats)
{
    // The hours are printed with a failure so it shows which case went wrong.
    EXPECT_EQ(ExtFormatDateTime(GetParam().uren), QString::fromLatin1(GetParam().text)) << GetParam().uren;
}

// Hours are turned into minutes and rounded. For example, 7.5 h is 450 minutes, "07:30"; 23.995 h
// is 1439.7 minutes, which rounds to 1440 and gives "24:00", since the text does not wrap at a
// day. 17.999999999999996 and the sum of the three shifts both give "18:00" despite the
// floating-point error. Hours above 99 get as many digits as they need.
INSTANTIATE_TEST_SUITE_P(Cases, ExtFormatDateTimeTable,
                         ::testing::Values(HoursCase{0.0, "00:00"}, HoursCase{7.5, "07:30"}, HoursCase{23.99, "23:59"},
                                           HoursCase{23.995, "24:00"}, HoursCase{24.0, "24:00"},
                                           HoursCase{24.05, "24:03"}, HoursCase{130.75, "130:45"},
                                           HoursCase{17.999999999999996, "18:00"},
                                           HoursCase{7.25 + (8.0 + 55.0 / 60.0) + (1.0 + 50.0 / 60.0), "18:00"},
                                           // Exact half minutes go to the even neighbour.
                                           HoursCase{0.125, "00:08"}, HoursCase{0.375, "00:22"},
                                           HoursCase{24.625, "24:38"}, HoursCase{99.999, "100:00"},
                                           HoursCase{1000.1, "1000:06"}));

// Negative hours fail even where they would round to zero minutes (-0.5), and so do NaN and
// infinity, all with the same text.
TEST(ExtFormatDateTime, NegativeAndNonFiniteHoursFail)
{
    for (double uren :
         {-0.5, -1.0, -24.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(errorText([=] { ExtFormatDateTime(uren); }), kTimeError) << uren;
}

// --- Dec_2_Time and Time_2_Dec ----------------------------------------------------------------

TEST(Dec2Time, RoundsLikeTheHoursText)
{
    // The rounding is the same as in the text table: 0.125 h is 7.5 minutes, which gives 00:08.
    EXPECT_EQ(Dec_2_Time(7.75), QTime(7, 45, 0, 0));
    EXPECT_EQ(Dec_2_Time(0.0), QTime(0, 0));
    EXPECT_EQ(Dec_2_Time(17.999999999999996), QTime(18, 0));
    EXPECT_EQ(Dec_2_Time(23.99), QTime(23, 59));
    EXPECT_EQ(Dec_2_Time(0.125), QTime(0, 8));
}

// Dec_2_Time accepts only results below 24:00, so values that the hours text accepts fail here.
TEST(Dec2Time, TwentyFourHoursOrMoreAndNegativeFail)
{
    // 23.995 rounds up to 24:00, which is no time of day.
    for (double uren : {23.995, 24.0, 30.5, -0.25, -3.0})
        EXPECT_EQ(errorText([=] { Dec_2_Time(uren); }), kTimeError) << uren;
}

TEST(Time2Dec, DropsSecondsAndMilliseconds)
{
    // 7:45:50 gives exactly 7.75: the seconds are dropped, not rounded up to 7:46.
    EXPECT_DOUBLE_EQ(Time_2_Dec(QTime(7, 45, 50)), 7.75);
    // Even one millisecond before midnight gives 23:59, not 24 hours.
    EXPECT_DOUBLE_EQ(Time_2_Dec(QTime(23, 59, 59, 999)), 23.0 + 59.0 / 60.0);
    EXPECT_DOUBLE_EQ(Time_2_Dec(QTime(0, 0)), 0.0);
}

TEST(Time2Dec, RoundTripsEveryMinuteOfTheDay)
{
    // Each of the 1440 minutes goes to decimal hours and back. Minute 1, for example, is 1/60 h,
    // which has no exact binary form, and must still come back as 00:01. ASSERT stops at the first
    // minute that fails.
    for (int minute = 0; minute < 24 * 60; ++minute) {
        const QTime t(minute / 60, minute % 60);
        ASSERT_EQ(Dec_2_Time(Time_2_Dec(t)), t) << minute;
    }
}

// --- Date readers -----------------------------------------------------------------------------

struct DateCase {
    const char *text;
    QDate date; // invalid: the reader falls back to now
};

class Str2DateOTable : public ::testing::TestWithParam<DateCase> {};
class Str2DateNTable : public ::testing::TestWithParam<DateCase> {};

// A valid expected date means midnight of that date; an invalid one means the reader must fall
// back to the current date and time.
void checkRead(const DateCase &c, QDateTime (*read)(const QString &))
{
    const QString text = QString::fromLatin1(c.text);
    if (c.date.isValid())
        EXPECT_EQ(read(text), QDateTime(c.date, QTime(0, 0))) << c.text;
    else
        expectNow([&] { return read(text); });
}

TEST_P(Str2DateOTable, Reads) { checkRead(GetParam(), &Str_2_DateO); }
TEST_P(Str2DateNTable, Reads) { checkRead(GetParam(), &Str_2_DateN); }

// Str_2_DateO reads two-digit day, two-digit month and four-digit year, with "-" or "/" between
// them, and ignores text that follows. "05-03-21" reads as the year 21, not 2021. A single-digit
// day, a leading space, a day or month of zero, the year 0000, a date that doesn't exist and an
// empty text all fall back to now.
INSTANTIATE_TEST_SUITE_P(
    Cases, Str2DateOTable,
    ::testing::Values(DateCase{"05-03-2021", QDate(2021, 3, 5)}, DateCase{"05/03/2021", QDate(2021, 3, 5)},
                      DateCase{"05-03-2021 trailing", QDate(2021, 3, 5)}, DateCase{"29-02-2024", QDate(2024, 2, 29)},
                      DateCase{"31-12-9999", QDate(9999, 12, 31)}, DateCase{"05-03-21", QDate(21, 3, 5)},
                      DateCase{"+5-03-2021", QDate(2021, 3, 5)}, DateCase{"5-3-2021", {}}, DateCase{"31-02-2021", {}},
                      DateCase{"29-02-2023", {}}, DateCase{"05-13-2021", {}}, DateCase{"00-03-2021", {}},
                      DateCase{"05-03-0000", {}}, DateCase{"05-03-", {}}, DateCase{" 5-03-2021", {}},
                      DateCase{"05-03-20x1", {}}, DateCase{"", {}}));

// Str_2_DateN reads year, month and day as 4, 2 and 2 digits, with "-" or "."; the year 1 is
// accepted, while a single-digit month or day, a negative year or a missing day falls back to now.
INSTANTIATE_TEST_SUITE_P(Cases, Str2DateNTable,
                         ::testing::Values(DateCase{"2021-03-05", QDate(2021, 3, 5)},
                                           DateCase{"2021.03.05", QDate(2021, 3, 5)},
                                           DateCase{"0001-01-01", QDate(1, 1, 1)}, DateCase{"2021-3-5", {}},
                                           DateCase{"2021-02-30", {}}, DateCase{"-001-03-05", {}},
                                           DateCase{"2021-03", {}}, DateCase{"", {}}));

// --- Date texts -------------------------------------------------------------------------------

TEST(Date2StrO, WritesDayMonthYearWithLeadingZeros)
{
    // The time of day is dropped, and a year below 1000 is padded to four digits.
    EXPECT_EQ(Date_2_StrO(QDateTime(QDate(2021, 3, 5), QTime(14, 30))), QStringLiteral("05-03-2021"));
    EXPECT_EQ(Date_2_StrO(QDateTime(QDate(21, 3, 5), QTime(0, 0))), QStringLiteral("05-03-0021"));
}

struct ConvertCase {
    const char *in;
    const char *out; // nullptr: today
};

class LokaalNaarServerTable : public ::testing::TestWithParam<ConvertCase> {};
class ServerNaarLokaalTable : public ::testing::TestWithParam<ConvertCase> {};

// todayFormat is the form of the converter's output, so that a fallback case can be compared with
// today written the same way.
void checkConvert(const ConvertCase &c, QString (*convert)(const QString &), const QString &todayFormat)
{
    const QString in = QString::fromLatin1(c.in);
    if (c.out) {
        EXPECT_EQ(convert(in), QString::fromLatin1(c.out)) << c.in;
        return;
    }
    // Read the clock on both sides so a test across midnight still passes.
    const QString before = QDate::currentDate().toString(todayFormat);
    const QString result = convert(in);
    const QString after = QDate::currentDate().toString(todayFormat);
    EXPECT_TRUE(result == before || result == after) << c.in << " gave " << result.toStdString();
}

TEST_P(LokaalNaarServerTable, Converts)
{
    // Date_Lokaal_2_Server turns year-month-day into day-month-year.
    checkConvert(GetParam(), &Date_Lokaal_2_Server, QStringLiteral("dd-MM-yyyy"));
}
TEST_P(ServerNaarLokaalTable, Converts)
{
    checkConvert(GetParam(), &Date_Server_2_Lokaal, QStringLiteral("yyyy-MM-dd"));
}

// Here an empty text gives an empty text, while a text in the other form, a single space or 29
// February of a year that is not a leap year gives today.
INSTANTIATE_TEST_SUITE_P(Cases, LokaalNaarServerTable,
                         ::testing::Values(ConvertCase{"", ""}, ConvertCase{"2021-03-05", "05-03-2021"},
                                           ConvertCase{"1999-12-31", "31-12-1999"}, ConvertCase{"05-03-2021", nullptr},
                                           ConvertCase{" ", nullptr}, ConvertCase{"2021-02-29", nullptr}));

// In this direction, unlike the other, even an empty text gives today.
INSTANTIATE_TEST_SUITE_P(Cases, ServerNaarLokaalTable,
                         ::testing::Values(ConvertCase{"05-03-2021", "2021-03-05"},
                                           ConvertCase{"31-12-1999", "1999-12-31"}, ConvertCase{"", nullptr},
                                           ConvertCase{"2021-03-05", nullptr}, ConvertCase{"32-01-2021", nullptr}));

TEST(DateConversions, RoundTripBetweenTheTwoForms)
{
    // 2020 is a leap year, so the round trip goes through all 366 of its days, 29 February among
    // them.
    for (QDate d(2020, 1, 1); d < QDate(2021, 1, 1); d = d.addDays(1)) {
        const QString lokaal = d.toString(QStringLiteral("yyyy-MM-dd"));
        ASSERT_EQ(Date_Server_2_Lokaal(Date_Lokaal_2_Server(lokaal)), lokaal);
    }
}

} // namespace
} // namespace klusvel
