#include "data/conversies.h"

#include <cmath>
#include <optional>

#include "data/errors.h"

namespace klusvel {

namespace {

struct HoursMinutes {
    qint64 hours = 0;
    qint64 minutes = 0;
};

[[noreturn]] void throwTimeEncodeError() { throw Error(QStringLiteral("Invalid argument to time encode")); }

// Whole hours (toward zero) and the fraction in whole minutes, rounded half to even. Sums of
// hours such as 7.25 + 8.9166.. + 1.8333.. land just below a whole hour (17.999999999999996);
// their 60 minutes carry into the hour so they read as 18:00. Negative hours have no time of day,
// and beyond the limit the whole hours no longer fit a 64-bit integer (NaN fails the test too).
HoursMinutes splitHours(double uren)
{
    constexpr double kLimit = 9.0e18;
    if (!(uren >= 0.0 && uren < kLimit))
        throwTimeEncodeError();
    const double whole = std::trunc(uren);
    HoursMinutes hm{static_cast<qint64>(whole), static_cast<qint64>(std::nearbyint((uren - whole) * 60.0))};
    if (hm.minutes == 60) {
        ++hm.hours;
        hm.minutes = 0;
    }
    return hm;
}

// A date piece is plain decimal digits with an optional sign; anything else (blanks, a trailing
// dash of a one-digit day, hex) is no integer.
std::optional<int> pieceToInt(QStringView piece)
{
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const QChar c = piece[i];
        const bool sign = i == 0 && (c == u'+' || c == u'-');
        if (!sign && !(c >= u'0' && c <= u'9'))
            return std::nullopt;
    }
    bool ok = false;
    const int value = piece.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

struct PiecePositions {
    qsizetype day;
    qsizetype month;
    qsizetype year;
};
// Zero-based starts of the pieces; day and month are two characters, the year four.
constexpr PiecePositions kDayForm{0, 3, 6};   // DD-MM-YYYY
constexpr PiecePositions kLocalForm{8, 5, 0}; // YYYY-MM-DD

// Only the positions count: the characters between the pieces are never looked at, and a short
// text gives short or empty pieces, which then fail.
std::optional<QDate> readDate(const QString &tekst, const PiecePositions &at)
{
    const QStringView view(tekst);
    const auto day = pieceToInt(view.mid(at.day, 2));
    const auto month = pieceToInt(view.mid(at.month, 2));
    const auto year = pieceToInt(view.mid(at.year, 4));
    if (!day || !month || !year)
        return std::nullopt;
    if (*year < 1 || *year > 9999 || !QDate::isValid(*year, *month, *day))
        return std::nullopt;
    return QDate(*year, *month, *day);
}

QDateTime readDateOrNow(const QString &tekst, const PiecePositions &at)
{
    if (const auto date = readDate(tekst, at))
        return QDateTime(*date, QTime(0, 0));
    return QDateTime::currentDateTime();
}

QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// Written by hand rather than with QDate::toString, so a year below 1000 still gets four digits.
QString formatDate(const QDate &date, bool dayFirst)
{
    const QString year = QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
    const QString month = twoDigits(date.month());
    const QString day = twoDigits(date.day());
    return dayFirst ? day + u'-' + month + u'-' + year : year + u'-' + month + u'-' + day;
}

} // namespace

QString ExtFormatDateTime(double uren)
{
    const HoursMinutes hm = splitHours(uren);
    if (hm.hours < 24)
        return twoDigits(static_cast<int>(hm.hours)) + u':' + twoDigits(static_cast<int>(hm.minutes));
    return QString::number(hm.hours) + u':' + twoDigits(static_cast<int>(hm.minutes));
}

double Time_2_Dec(const QTime &tijd) { return tijd.hour() + tijd.minute() / 60.0; }

QTime Dec_2_Time(double uren)
{
    const HoursMinutes hm = splitHours(uren);
    if (hm.hours >= 24)
        throwTimeEncodeError();
    return QTime(static_cast<int>(hm.hours), static_cast<int>(hm.minutes));
}

QDateTime Str_2_DateO(const QString &tekst) { return readDateOrNow(tekst, kDayForm); }

QDateTime Str_2_DateN(const QString &tekst) { return readDateOrNow(tekst, kLocalForm); }

QString Date_2_StrO(const QDateTime &datum) { return formatDate(datum.date(), true); }

QString Date_Lokaal_2_Server(const QString &tekst)
{
    if (tekst.isEmpty())
        return {};
    return formatDate(Str_2_DateN(tekst).date(), true);
}

QString Date_Server_2_Lokaal(const QString &tekst) { return formatDate(Str_2_DateO(tekst).date(), false); }

} // namespace klusvel
