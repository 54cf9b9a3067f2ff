/*
 * Converts between dates written as "yyyy-mm-dd" and the criteria's own week numbers, and gives
 * month lengths. Every week computation starts from eersteMaandag, the first Monday of the year:
 * day_to_week parses its text with decodeDatumString and counts whole weeks from that Monday,
 * while week_to_monday and week_to_Friday step forward from it seven days at a time. Errors travel
 * as Error exceptions, except in day_to_week, which turns them into 0.
 */
#include "data/weeks.h"

#include "data/errors.h"

namespace klusvel {

namespace {

// The first Monday on or after 1 January of `jaar`: the start of week 1.
QDate eersteMaandag(int jaar)
{
    if (jaar < 1 || jaar > 9999)
        throw Error(QStringLiteral("Ongeldig jaar %1").arg(jaar));
    QDate datum(jaar, 1, 1);
    // At most six steps: when 1 January is a Wednesday, for example, week 1 starts on 6 January.
    while (datum.dayOfWeek() != Qt::Monday)
        datum = datum.addDays(1);
    return datum;
}

} // namespace

QDate decodeDatumString(const QString &datumstr)
{
    if (datumstr.size() != 10)
        throw Error(QStringLiteral("Lengte datumstring [%1] niet goed").arg(datumstr));
    bool okJaar = false;
    bool okMaand = false;
    bool okDag = false;
    const int jaar = datumstr.mid(0, 4).toInt(&okJaar);
    const int maand = datumstr.mid(5, 2).toInt(&okMaand);
    const int dag = datumstr.mid(8, 2).toInt(&okDag);
    const QDate datum(jaar, maand, dag);
    // The jaar < 1 test rejects a text like "-001-01-01", whose parts parse to a valid QDate
    // before year 1.
    if (!okJaar || !okMaand || !okDag || !datum.isValid() || jaar < 1)
        throw Error(QStringLiteral("Datumstring [%1] niet goed").arg(datumstr));
    return datum;
}

int day_to_week(const QString &inpdate)
{
    try {
        const QDate datum = decodeDatumString(inpdate);
        const qint64 dagen = eersteMaandag(datum.year()).daysTo(datum);
        // Truncation toward zero puts the days before the first Monday in week 1; from 364 days on
        // the count wraps to week 1 again.
        return static_cast<int>((dagen / 7) % 52) + 1;
    } catch (const Error &) {
        // Any Error from a malformed text becomes 0, the value for a non-date.
        return 0;
    }
}

QString week_to_monday(int jaar, int week)
{
    // The week is widened to 64 bits before the multiply, so no int week can overflow 7 * (week -
    // 1).
    return eersteMaandag(jaar).addDays(7 * (qint64{week} - 1)).toString(kDatumFormaat);
}

QString week_to_Friday(int jaar, int week)
{
    return eersteMaandag(jaar).addDays(7 * (qint64{week} - 1) + 4).toString(kDatumFormaat);
}

QString Days_in_month(int maand, int jaar)
{
    int dagen = 31;
    switch (maand) {
    case 4:
    case 6:
    case 9:
    case 11:
        dagen = 30;
        break;
    case 2: {
        // Gregorian rule: 1900 gives 28, while 2000 and 2024 give 29. Any month other than 2, 4,
        // 6, 9 or 11, out-of-range ones included, keeps 31.
        const bool schrikkeljaar = (jaar % 4 == 0 && jaar % 100 != 0) || jaar % 400 == 0;
        dagen = schrikkeljaar ? 29 : 28;
        break;
    }
    default:
        break;
    }
    return QStringLiteral("%1").arg(dagen, 2, 10, QLatin1Char('0'));
}

} // namespace klusvel
