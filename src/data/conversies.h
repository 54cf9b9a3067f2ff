#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

namespace klusvel {

/// Decimal hours as text: "HH:MM" below 24 hours, from 24 on the whole hours without leading zeros,
/// ":" and two-digit minutes ("130:45"). Minutes are rounded half to even; 59.5 minutes and up make
/// the next hour. Throws Error "Invalid argument to time encode" for negative hours.
QString ExtFormatDateTime(double uren);

/// The hour of `tijd` plus its minute divided by 60; seconds and milliseconds are dropped.
double Time_2_Dec(const QTime &tijd);

/// The time of day h:m:00.000 of decimal hours, rounded like ExtFormatDateTime. Throws Error
/// "Invalid argument to time encode" for negative hours and for 24 hours or more.
QTime Dec_2_Time(double uren);

/// Reads "DD-MM-YYYY" (only the character positions count, not the separators); the current
/// date and time when the text does not hold a valid date.
QDateTime Str_2_DateO(const QString &tekst);

/// Reads "YYYY-MM-DD" like Str_2_DateO; the current date and time when it does not hold a valid date.
QDateTime Str_2_DateN(const QString &tekst);

/// Writes the date as "DD-MM-YYYY".
QString Date_2_StrO(const QDateTime &datum);

/// "YYYY-MM-DD" to "DD-MM-YYYY"; an empty text stays empty, an unreadable one becomes today.
QString Date_Lokaal_2_Server(const QString &tekst);

/// "DD-MM-YYYY" to "YYYY-MM-DD"; an empty or unreadable text becomes today.
QString Date_Server_2_Lokaal(const QString &tekst);

} // namespace klusvel
