/*
 * Tests work-order number handling on a real database file. voorstelBonnr proposes a number from
 * the stored work orders through a number dataset sorted on intbon. check_dev_en_bonnr, run as a
 * BeforePost handler, splits a typed bonnr into the device number intdev and the running number
 * intbon. Nulstring builds a run of zeros. Each case gets a fresh BonDatabase, so stored rows
 * never carry over from one case to the next.
 */
#include <gtest/gtest.h>

#include <optional>

#include "bontestdb.h"
#include "workorder/bonnummer.h"

using namespace klusvel;
using klusvel::test::BonDatabase;

namespace {

// One stored work order: device number, running number and work-order number text. An empty
// QVariant stands for a missing value.
struct Stored {
    QVariant intdev;
    QVariant intbon;
    QString bonnr;
};

// The data module's number dataset: the work orders sorted on their running number.
std::unique_ptr<Dataset> numberTable(const BonDatabase &db)
{
    auto t = std::make_unique<Dataset>(QStringLiteral("DevBonNrTable"), db.connection);
    t->setTableName(QStringLiteral("bon"));
    t->setIndexFieldName(QStringLiteral("intbon"));
    return t;
}

// The fields of BonnrRegels are, in order, a method number, a prefix and two flags. The cases use
// the first flag for fixed length and the second for filling missing numbers.
struct ProposalCase {
    const char *name;
    BonnrRegels regels;
    std::vector<Stored> stored;
    QString typed;
    std::optional<QString> expected;
};

const QVariant kEmpty;

TEST(BonnummerTest, Proposals)
{
    const BonnrRegels standard{0, {}, false, false};
    const BonnrRegels fixed{0, {}, true, false};
    const BonnrRegels missing{0, {}, false, true};
    const BonnrRegels fixedMissing{0, {}, true, true};
    // Device 3 holds 9, 11 and 10, so plain numbering proposes 11 + 1 = 12. With fixed length the
    // result is padded with zeros to 15 characters: "3-" plus 13 digits.
    const std::vector<Stored> dev3upTo11{{3, 9, {}}, {3, 11, {}}, {3, 10, {}}, {4, 30, {}}};
    // With missing numbers on, the cases propose the highest number missing between device 3's
    // lowest and highest running number. Here 5, 7, 8 gives 6, while device 4's 6 is ignored. With
    // no gap, as in 5..8 or a single 8, the proposal is the highest plus one.
    const std::vector<Stored> dev3Gap{{3, 5, {}}, {3, 8, {}}, {3, 7, {}}, {4, 6, {}}};
    const QString nine(9, u'0');
    // More traces: 4, 4, 2 gives 3. An empty running number counts as 0, so 0, 3, 4 gives 2. Text
    // that is not a number selects device 0. With method 1, only records whose bonnr starts with
    // the prefix count, compared literally and case-sensitively: "201899" does not count under
    // "2019", "_" and "%" are no wildcards, and "AB77" does not count under "ab", which leaves no
    // numbers and gives 1. A 13-character prefix plus "123" gives 16 characters. Method 2 proposes
    // nothing.
    const ProposalCase cases[] = {
        {"fixed length", fixed, dev3upTo11, QStringLiteral("3"), QStringLiteral("3-0000000000012")},
        {"plain", standard, dev3upTo11, QStringLiteral("3"), QStringLiteral("3-12")},
        {"missing number", missing, dev3Gap, QStringLiteral("3"), QStringLiteral("3-6")},
        {"missing number, fixed", fixedMissing, dev3Gap, QStringLiteral("3"), QStringLiteral("3-0000000000006")},
        {"unbroken run",
         missing,
         {{3, 5, {}}, {3, 6, {}}, {3, 7, {}}, {3, 8, {}}},
         QStringLiteral("3"),
         QStringLiteral("3-9")},
        {"one number only", missing, {{3, 8, {}}}, QStringLiteral("3"), QStringLiteral("3-9")},
        {"equal numbers count once",
         missing,
         {{3, 4, {}}, {3, 4, {}}, {3, 2, {}}},
         QStringLiteral("3"),
         QStringLiteral("3-3")},
        {"no work order of the device", missing, {{4, 8, {}}}, QStringLiteral("3"), QStringLiteral("3-1")},
        {"empty running number counts as 0",
         missing,
         {{3, kEmpty, {}}, {3, 3, {}}, {3, 4, {}}},
         QStringLiteral("3"),
         QStringLiteral("3-2")},
        {"typed text not a number: device 0", standard, {{0, 4, {}}}, QStringLiteral("x"), QStringLiteral("0-5")},
        {"prefix, fixed length",
         {1, QStringLiteral("2019"), true, false},
         {{kEmpty, 41, QStringLiteral("201941")}, {kEmpty, 99, QStringLiteral("201899")}},
         {},
         QStringLiteral("2019") + nine + QStringLiteral("42")},
        {"prefix",
         {1, QStringLiteral("2019"), false, false},
         {{kEmpty, 41, QStringLiteral("201941")}},
         {},
         QStringLiteral("201942")},
        {"13-character prefix is not cut back",
         {1, QStringLiteral("ABCDEFGHIJKLM"), true, false},
         {{kEmpty, 122, QStringLiteral("ABCDEFGHIJKLM122")}},
         {},
         QStringLiteral("ABCDEFGHIJKLM123")},
        {"underscore in the prefix is no wildcard",
         {1, QStringLiteral("20_9"), false, false},
         {{kEmpty, 50, QStringLiteral("201950")}, {kEmpty, 7, QStringLiteral("20_97")}},
         {},
         QStringLiteral("20_98")},
        {"percent in the prefix is no wildcard",
         {1, QStringLiteral("50%"), false, false},
         {{kEmpty, 12, QStringLiteral("5012")}, {kEmpty, 3, QStringLiteral("50%3")}},
         {},
         QStringLiteral("50%4")},
        {"prefix compared to the letter",
         {1, QStringLiteral("ab"), false, false},
         {{kEmpty, 77, QStringLiteral("AB77")}},
         {},
         QStringLiteral("ab1")},
        {"prefix with missing numbers",
         {1, QStringLiteral("K"), false, true},
         {{kEmpty, 2, QStringLiteral("K2")}, {kEmpty, 5, QStringLiteral("K5")}},
         {},
         QStringLiteral("K4")},
        {"another method does nothing", {2, {}, true, true}, {{3, 1, {}}}, QStringLiteral("3"), std::nullopt},
    };
    for (const ProposalCase &c : cases) {
        SCOPED_TRACE(c.name);
        BonDatabase db;
        int i = 0;
        for (const Stored &s : c.stored)
            db.insertBon({{QStringLiteral("id"), QStringLiteral("B%1").arg(++i)},
                          {QStringLiteral("intdev"), s.intdev},
                          {QStringLiteral("intbon"), s.intbon},
                          {QStringLiteral("bonnr"), s.bonnr}});
        auto table = numberTable(db);
        EXPECT_EQ(voorstelBonnr(*table, c.regels, c.typed), c.expected);
        // Open only during a proposal, and left without a filter.
        EXPECT_FALSE(table->isActive());
        EXPECT_FALSE(table->isFiltered());
    }
}

TEST(BonnummerTest, EachProposalSeesTheWorkOrdersPostedBefore)
{
    BonDatabase db;
    db.insertBon(
        {{QStringLiteral("id"), QStringLiteral("A")}, {QStringLiteral("intdev"), 2}, {QStringLiteral("intbon"), 1}});
    auto table = numberTable(db);
    const BonnrRegels regels{0, {}, false, true};
    EXPECT_EQ(voorstelBonnr(*table, regels, QStringLiteral("2")), QStringLiteral("2-2"));
    db.insertBon(
        {{QStringLiteral("id"), QStringLiteral("B")}, {QStringLiteral("intdev"), 2}, {QStringLiteral("intbon"), 4}});
    // Running numbers 1 and 4 leave 2 and 3 missing, and the highest of those, 3, is proposed.
    // This shows the second call reads the newly inserted record.
    EXPECT_EQ(voorstelBonnr(*table, regels, QStringLiteral("2")), QStringLiteral("2-3"));
}

struct SplitCase {
    const char *name;
    BonnrRegels regels;
    QString bonnr;
    int intdevBefore;
    QVariant intbonBefore;
    int intdev;
    int intbon;
};

TEST(BonnummerTest, SplitBeforeEveryPost)
{
    const BonnrRegels standard{0, {}, false, false};
    const BonnrRegels prefix{1, QStringLiteral("2019"), false, false};
    // Traces: "3-0000000000012" splits into device 3 and running number 12. Only the first 15
    // characters are read, so the 18-character "3-0000000000000012" yields running number 0, which
    // like "3-0" changes nothing. A blank next to the running part, or a running part that is not
    // a number, also changes nothing. "3 -8" stores device 0 and running number 8. With the
    // prefix, only the running number changes, to 42. The typed bonnr is stored unchanged in every
    // case.
    const SplitCase cases[] = {
        {"device and running number", standard, QStringLiteral("3-0000000000012"), 0, 0, 3, 12},
        {"empty running number before", standard, QStringLiteral("3-7"), 0, kEmpty, 3, 7},
        {"no dash", standard, QStringLiteral("12"), 5, 7, 5, 7},
        {"running part not a number", standard, QStringLiteral("3-abc"), 5, 7, 5, 7},
        {"read up to character 15 only", standard, QStringLiteral("3-0000000000000012"), 5, 7, 5, 7},
        {"running number 0", standard, QStringLiteral("3-0"), 5, 7, 5, 7},
        {"running part with a trailing blank", standard, QStringLiteral("3-8 "), 5, 7, 5, 7},
        {"running part with a leading blank", standard, QStringLiteral("3- 8"), 5, 7, 5, 7},
        {"device part with a blank is no number", standard, QStringLiteral("3 -8"), 5, 7, 0, 8},
        {"signed running part", standard, QStringLiteral("3-+8"), 5, 7, 3, 8},
        {"device part follows with the same running number", standard, QStringLiteral("4-0000000000012"), 3, 12, 4, 12},
        {"same number changes nothing", standard, QStringLiteral("3-12"), 3, 12, 3, 12},
        {"prefix", prefix, QStringLiteral("2019") + QString(9, u'0') + QStringLiteral("42"), 5, 7, 5, 42},
        {"prefix, blank after the number", prefix, QStringLiteral("201942 "), 5, 7, 5, 7},
        {"other prefix", prefix, QStringLiteral("201842"), 5, 7, 5, 7},
        {"empty prefix never matches", {1, {}, false, false}, QStringLiteral("42"), 5, 7, 5, 7},
        {"another method", {3, {}, false, false}, QStringLiteral("3-12"), 5, 7, 5, 7},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.name);
        BonDatabase db;
        db.insertBon({{QStringLiteral("id"), QStringLiteral("W")},
                      {QStringLiteral("intdev"), c.intdevBefore},
                      {QStringLiteral("intbon"), c.intbonBefore}});
        const BonnrRegels regels = c.regels;
        // The rules are copied into the handler, and each post runs the split just before the
        // record is written.
        db.table->addHandler(DatasetEvent::BeforePost, [regels](Dataset &t) { check_dev_en_bonnr(t, regels); });
        db.table->open();
        db.table->edit();
        db.table->setValue(QStringLiteral("bonnr"), c.bonnr);
        db.table->post();
        EXPECT_EQ(db.stored(QStringLiteral("W"), QStringLiteral("intdev")).toInt(), c.intdev);
        EXPECT_EQ(db.stored(QStringLiteral("W"), QStringLiteral("intbon")).toInt(), c.intbon);
        EXPECT_EQ(db.stored(QStringLiteral("W"), QStringLiteral("bonnr")).toString(), c.bonnr);
    }
}

TEST(BonnummerTest, Nulstring)
{
    EXPECT_EQ(Nulstring(3), QStringLiteral("000"));
    EXPECT_EQ(Nulstring(0), QString());
    // Zero or a negative count gives an empty string, not an error.
    EXPECT_EQ(Nulstring(-2), QString());
}

} // namespace
