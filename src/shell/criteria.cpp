/*
 * Turns the list tabs' criteria into filter conditions, puts them on a table or takes them off,
 * and makes "yyyy-mm-dd" date ranges from year, month and week fields. The condition builders skip
 * each criterion that has no text. The range functions read their numbers through one parser that
 * throws Error with a Dutch text naming what could not be read.
 */
#include "shell/criteria.h"

#include "data/errors.h"
#include "data/weeks.h"

namespace klusvel {

namespace {

using Op = FilterCondition::Op;

// Emptiness is checked without trimming, so a criterion of only blanks still makes a condition and
// matches only that exact text.
void addAsTyped(QList<FilterCondition> &conditions, const char16_t *field, const QString &text)
{
    if (!text.isEmpty())
        conditions.append({QString::fromUtf16(field), Op::Equal, text});
}

void addTrimmed(QList<FilterCondition> &conditions, const char16_t *field, Op op, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty())
        conditions.append({QString::fromUtf16(field), op, trimmed});
}

// Blanks around the number are ignored: " 7 " reads as 7, while an empty or non-numeric text
// throws with `what` in the message.
int readNumber(const QString &text, const QString &what)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        throw Error(QStringLiteral("'%1' is geen geldig %2").arg(text, what));
    return n;
}

} // namespace

QString VoegAanFilterToe(const QString &subfilter, const QString &filter)
{
    // A filter of only blanks counts as none: VoegAanFilterToe("a = 1", "  ") returns "a = 1".
    if (filter.trimmed().isEmpty())
        return subfilter;
    return filter + QStringLiteral(" AND ") + subfilter;
}

QList<FilterCondition> klusvelFilter(const KlusvelCriteria &criteria)
{
    QList<FilterCondition> conditions;
    // The client goes in as its string; only a null variant means no client is chosen.
    if (!criteria.opdrachtgever.isNull())
        conditions.append({QStringLiteral("opdrachtgever"), Op::Equal, criteria.opdrachtgever.toString()});
    addAsTyped(conditions, u"monteur", criteria.monteur);
    addAsTyped(conditions, u"projectnr", criteria.projectnr);
    addAsTyped(conditions, u"opdrachtnr", criteria.opdrachtnr);
    addAsTyped(conditions, u"code", criteria.code);
    addAsTyped(conditions, u"werklocatie", criteria.werklocatie);
    // Both date bounds use the same field, so from and to together make an inclusive range on
    // datum.
    addTrimmed(conditions, u"datum", Op::GreaterOrEqual, criteria.datumVan);
    addTrimmed(conditions, u"datum", Op::LessOrEqual, criteria.datumTot);
    return conditions;
}

QList<FilterCondition> opdrachtgeverFilter(const QString &plaats, const QString &land, const QString &pcVan,
                                           const QString &pcTot)
{
    QList<FilterCondition> conditions;
    addAsTyped(conditions, u"plaats", plaats);
    addAsTyped(conditions, u"land", land);
    addTrimmed(conditions, u"pc", Op::GreaterOrEqual, pcVan);
    addTrimmed(conditions, u"pc", Op::LessOrEqual, pcTot);
    return conditions;
}

QList<FilterCondition> onderdeelFilter(const QString &bestelNrVan, const QString &bestelNrTot)
{
    QList<FilterCondition> conditions;
    addTrimmed(conditions, u"bestelnr", Op::GreaterOrEqual, bestelNrVan);
    addTrimmed(conditions, u"bestelnr", Op::LessOrEqual, bestelNrTot);
    return conditions;
}

void applyFilter(Dataset &table, const QList<FilterCondition> &conditions)
{
    // An empty list goes through resetFilter, leaving the table unfiltered rather than filtered on
    // nothing.
    if (conditions.isEmpty()) {
        resetFilter(table);
        return;
    }
    table.setFilter(conditions);
    table.setFiltered(true);
}

void resetFilter(Dataset &table)
{
    table.setFiltered(false);
    table.setFilter({});
}

std::optional<DateRange> jaarRange(const QString &jaar)
{
    if (jaar.isEmpty())
        return std::nullopt;
    // The year is not checked: "2024" gives "2024-01-01" .. "2024-12-31".
    return DateRange{jaar + QStringLiteral("-01-01"), jaar + QStringLiteral("-12-31")};
}

std::optional<DateRange> maandRange(const QString &jaar, const QString &maand)
{
    if (jaar.isEmpty() || maand.isEmpty())
        return std::nullopt;
    // Month and year go into the text as typed, so month "3" of "2024" begins at "2024-3-01"; only
    // the last day's computation parses them, and it throws when either is not a number.
    const QString prefix = jaar + u'-' + maand + u'-';
    return DateRange{prefix + QStringLiteral("01"),
                     prefix + Days_in_month(readNumber(maand, QStringLiteral("maandnummer")),
                                            readNumber(jaar, QStringLiteral("jaartal")))};
}

DateRange weekRange(const QString &jaar, const QString &week)
{
    // Both fields are parsed before any date is made, so an empty week throws rather than giving a
    // range.
    const int j = readNumber(jaar, QStringLiteral("jaartal"));
    const int w = readNumber(week, QStringLiteral("weeknummer"));
    return {week_to_monday(j, w), week_to_Friday(j, w)};
}

} // namespace klusvel
