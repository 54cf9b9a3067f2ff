/*
 * Tests id building. encodeDigit maps 0 to 61 to one base-62 character and throws from 62 on.
 * m_id_batch builds a 15-character id from location, machine and user letters, a timestamp and a
 * counter it is given. m_id does the same with the process-wide V_IDTELLER, which it advances on
 * each call. IdTest resets that counter around each test, and errorText turns a thrown Error into
 * its text so that messages can be compared exactly.
 */
#include "data/id.h"

#include <gtest/gtest.h>

#include <functional>

#include "data/errors.h"

namespace klusvel {
namespace {

// Builds a local date-time down to the millisecond.
QDateTime at(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// The reference moment: with letters K, D, KL and counter 1 it gives "KDKLL23E5963001".
const QDateTime kFeb3 = at(2021, 2, 3, 14, 5, 9, 123);

// The counter is process-wide; every test that uses m_id starts it from a known value.
class IdTest : public ::testing::Test {
protected:
    void SetUp() override { V_IDTELLER = 0; }
    void TearDown() override { V_IDTELLER = 0; }
};

// Catches only Error and its subclasses. It returns "<no error>" when nothing is thrown, so a
// missing throw fails as a text mismatch.
QString errorText(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Error &e) {
        return e.text();
    }
    return QStringLiteral("<no error>");
}

TEST(EncodeDigit, MapsEveryValueInCharacterCodeOrder)
{
    // Digits, then upper case, then lower case: 10 gives 'A', 36 gives 'a' and 61 gives 'z'.
    const QString expected = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    for (quint16 v = 0; v < 62; ++v)
        EXPECT_EQ(encodeDigit(v), expected[v]) << v;
}

TEST(EncodeDigit, OverflowFrom62)
{
    // The message ends with the bad value and a trailing space.
    EXPECT_EQ(errorText([] { encodeDigit(62); }), QStringLiteral("ID overflow 62 "));
    EXPECT_EQ(errorText([] { encodeDigit(65535); }), QStringLiteral("ID overflow 65535 "));
}

struct BatchCase {
    const char *name;
    QDateTime when;
    qint32 teller;
    const char *expected;
};

class MIdBatchTable : public ::testing::TestWithParam<BatchCase> {};

TEST_P(MIdBatchTable, BuildsTheId)
{
    const BatchCase &c = GetParam();
    // One, one and two characters of the letters make the "KDKL" prefix.
    const TID id = m_id_batch(QStringLiteral("K"), QStringLiteral("D"), QStringLiteral("KL"), c.when, c.teller);
    EXPECT_EQ(id, QString::fromLatin1(c.expected));
    EXPECT_EQ(id.size(), 15);
}

// The last three characters are the counter in base 62: 61 gives "00z", 62 gives "010", 3844 (62
// squared) gives "100" and 238327 (62 cubed minus 1) gives "zzz". Years 2000 and 2061 give '0' and
// 'z' right after the prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, MIdBatchTable,
    ::testing::Values(BatchCase{"feb3_2021", kFeb3, 1, "KDKLL23E5963001"},
                      BatchCase{"msec999", at(2021, 2, 3, 14, 5, 9, 999), 1, "KDKLL23E59nJ001"},
                      BatchCase{"msec0_midnight", at(2000, 1, 1, 0, 0, 0, 0), 0, "KDKL01100000000"},
                      BatchCase{"last_year_last_moment", at(2061, 12, 31, 23, 59, 59, 999), 0, "KDKLzCVNxxnJ000"},
                      BatchCase{"counter61", kFeb3, 61, "KDKLL23E596300z"},
                      BatchCase{"counter62", kFeb3, 62, "KDKLL23E5963010"},
                      BatchCase{"counter3844", kFeb3, 3844, "KDKLL23E5963100"},
                      BatchCase{"counter238327", kFeb3, 238327, "KDKLL23E5963zzz"}),
    [](const ::testing::TestParamInfo<BatchCase> &info) { return std::string(info.param.name); });

TEST(MIdBatch, CutsLettersToTheirWidths)
{
    // Extra characters are dropped: KX becomes K, DY becomes D and KLZ becomes KL.
    EXPECT_EQ(m_id_batch(QStringLiteral("KX"), QStringLiteral("DY"), QStringLiteral("KLZ"), kFeb3, 1),
              QStringLiteral("KDKLL23E5963001"));
}

TEST(MIdBatch, ShortLettersGiveTheLettersError)
{
    // An empty location or machine string is refused, and the message quotes all three strings.
    EXPECT_EQ(errorText([] { m_id_batch(QString(), QStringLiteral("D"), QStringLiteral("KL"), kFeb3, 1); }),
              QStringLiteral("lengte locatie, machine of gebruikerstring niet voldoende \"\" \"D\" \"KL\" "));
    EXPECT_EQ(errorText([] { m_id_batch(QStringLiteral("K"), QString(), QStringLiteral("KL"), kFeb3, 1); }),
              QStringLiteral("lengte locatie, machine of gebruikerstring niet voldoende \"K\" \"\" \"KL\" "));
    // The letters shown are the ones after cutting, and a "%1" among them is shown as it is.
    EXPECT_EQ(errorText([] { m_id_batch(QString(), QStringLiteral("DY"), QStringLiteral("%1Z"), kFeb3, 1); }),
              QStringLiteral("lengte locatie, machine of gebruikerstring niet voldoende \"\" \"D\" \"%1\" "));
}

TEST(MIdBatch, YearsOutside2000To2061Overflow)
{
    EXPECT_EQ(errorText([] {
                  // 2062 needs year digit 62, which overflows.
                  m_id_batch(QStringLiteral("K"), QStringLiteral("D"), QStringLiteral("KL"), at(2062, 1, 1, 0, 0, 0, 0),
                             1);
              }),
              QStringLiteral("ID overflow 62 "));
    // Before 2000 the year piece wraps as a 16-bit unsigned value.
    EXPECT_EQ(errorText([] {
                  m_id_batch(QStringLiteral("K"), QStringLiteral("D"), QStringLiteral("KL"),
                             at(1999, 12, 31, 23, 59, 59, 0), 1);
              }),
              QStringLiteral("ID overflow 65535 "));
}

TEST(MIdBatch, CounterOutOfRangeOverflows)
{
    // 238328 is 62 cubed and would need a fourth counter digit; the overflow names 62.
    EXPECT_EQ(
        errorText([] { m_id_batch(QStringLiteral("K"), QStringLiteral("D"), QStringLiteral("KL"), kFeb3, 238328); }),
        QStringLiteral("ID overflow 62 "));
}

TEST_F(IdTest, FirstIdOfARunCarriesCounterOne)
{
    EXPECT_EQ(m_id(QStringLiteral("K"), QStringLiteral("D"), QStringLiteral("KL"), kFeb3),
              QStringLiteral("KDKLL23E5963001"));
    // m_id advances the counter before using it, so the first call after a reset carries 1.
    EXPECT_EQ(V_IDTELLER, 1);
    EXPECT_EQ(m_id(QStringLiteral("K"), QStringLiteral("D"), QStringLiteral("KL"), kFeb3),
              QStringLiteral("KDKLL23E5963002"));
    EXPECT_EQ(V_IDTELLER, 2);
}

TEST_F(IdTest, CounterWrapsAfterZzz)
{
    // From 238326 the next id gets 238327 ("zzz"); the one after wraps to 0, giving "000", and
    // leaves V_IDTELLER at 0.
    V_IDTELLER = 238326;
    EXPECT_TRUE(m_id(QStringLiteral("K"), QStringLiteral("D"), QStringLiteral("KL"), kFeb3).endsWith(u"zzz"));
    EXPECT_TRUE(m_id(QStringLiteral("K"), QStringLiteral("D"), QStringLiteral("KL"), kFeb3).endsWith(u"000"));
    EXPECT_EQ(V_IDTELLER, 0);
    EXPECT_TRUE(m_id(QStringLiteral("K"), QStringLiteral("D"), QStringLiteral("KL"), kFeb3).endsWith(u"001"));
}

TEST_F(IdTest, FailingIdStillAdvancesTheCounter)
{
    EXPECT_THROW(m_id(QStringLiteral("K"), QStringLiteral("D"), QStringLiteral("KL"), at(2062, 5, 1, 0, 0, 0, 0)),
                 Error);
    EXPECT_THROW(m_id(QString(), QStringLiteral("D"), QStringLiteral("KL"), kFeb3), Error);
    // The counter moves even when building the id throws, so two failed calls leave it at 2.
    EXPECT_EQ(V_IDTELLER, 2);
}

TEST_F(IdTest, MIdBatchLeavesTheCounterAlone)
{
    V_IDTELLER = 17;
    // The counter given here does not touch V_IDTELLER.
    m_id_batch(QStringLiteral("K"), QStringLiteral("D"), QStringLiteral("KL"), kFeb3, 500);
    EXPECT_EQ(V_IDTELLER, 17);
}

} // namespace
} // namespace klusvel
