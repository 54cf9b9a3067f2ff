#pragma once

#include <QDate>
#include <QString>

namespace klusvel {

/// Dates as the criteria and the calendar write them.
inline const QString kDatumFormaat = QStringLiteral("yyyy-MM-dd");

// Week arithmetic of the criteria. Week 1 starts on the first Monday on or after 1 January; the
// days before it count as week 1 too. This is deliberately not the ISO week.

/// Week number 1..52 of the date "yyyy-mm-dd"; 0 for a text that is not such a date.
int day_to_week(const QString &inpdate);
/// Monday and Friday of a week as "yyyy-mm-dd". The week is not checked: week 0 and weeks past
/// the year's end give dates outside the year. Throws Error for a year outside 1..9999.
QString week_to_monday(int jaar, int week);
QString week_to_Friday(int jaar, int week);
/// Number of days of a month (1..12) as two digits.
QString Days_in_month(int maand, int jaar);
/// The date of the text "yyyy-mm-dd"; throws Error when its length or its parts are wrong.
QDate decodeDatumString(const QString &datumstr);

} // namespace klusvel
