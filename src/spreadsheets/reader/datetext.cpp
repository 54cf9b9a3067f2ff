#include <cmath>
#include <cstdio>
#include <cstring>

#include "workbookreader.h"

namespace workbookreader {

// Howard Hinnant's civil-calendar algorithms: exact for every proleptic Gregorian date.
std::int64_t daysFromCivil(int year, int month, int day)
{
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t days, int &year, int &month, int &day)
{
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

std::string dateTimeText(int year, int month, int day, int hour, int minute, int second, bool hasDate, bool hasTime)
{
    char buffer[64];
    std::string text;
    if (hasDate) {
        std::snprintf(buffer, sizeof buffer, "%d-%d-%d", day, month, year);
        text = buffer;
    }
    if (hasTime) {
        std::snprintf(buffer, sizeof buffer, "%s%d:%02d:%02d", hasDate ? " " : "", hour, minute, second);
        text += buffer;
    }
    return text;
}

} // namespace workbookreader

namespace workbookreader {

DateParts dateParts(std::size_t identifier, std::string_view code)
{
    if (code.empty()) {
        // The built-in formats, which a file names by number only.
        if ((identifier >= 14 && identifier <= 17) || (identifier >= 27 && identifier <= 31) ||
            (identifier >= 34 && identifier <= 36) || (identifier >= 50 && identifier <= 58))
            return {true, false};
        if (identifier == 22)
            return {true, true};
        if ((identifier >= 18 && identifier <= 21) || (identifier >= 45 && identifier <= 47) || identifier == 32 ||
            identifier == 33)
            return {false, true};
        return {};
    }
    // The letters of the first section (positive numbers), outside quoted texts, escaped
    // characters and brackets; "[h]" (elapsed hours) is a time, a colour or a locale is nothing.
    DateParts parts;
    bool month = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == ';')
            break;
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos)
                break;
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const std::size_t close = code.find(']', i);
            if (close == std::string_view::npos)
                break;
            const std::string_view inside = code.substr(i + 1, close - i - 1);
            if (!inside.empty() && std::strchr("hHmMsS", inside[0]) &&
                inside.find_first_not_of(inside[0]) == std::string_view::npos)
                parts.time = true;
            i = close;
        } else if (std::strchr("yYdD", c)) {
            parts.date = true;
        } else if (std::strchr("hHsS", c)) {
            parts.time = true;
        } else if (c == 'm' || c == 'M') {
            month = true; // minutes next to hours or seconds, otherwise a month
        }
    }
    if (month && !parts.time)
        parts.date = true;
    return parts;
}

std::string serialDateText(std::int64_t originDays, double serial)
{
    // The 1900 date system counts a 29 February 1900 that never was: its first two months come
    // one day early from day 30-12-1899.
    if (originDays == daysFromCivil(1899, 12, 30) && serial >= 1 && serial < 61)
        serial += 1;
    double days = std::floor(serial);
    long seconds = std::lround((serial - days) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        days += 1;
    }
    int year = 0, month = 0, day = 0;
    // Day 0 carries a time of day only, in the 1904 date system as in the 1900 one.
    civilFromDays(days == 0 ? daysFromCivil(1899, 12, 30) : originDays + static_cast<std::int64_t>(days), year, month,
                  day);
    return valueDateText(year, month, day, static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                         static_cast<int>(seconds % 60));
}

std::string valueDateText(int year, int month, int day, int hour, int minute, int second)
{
    // The spreadsheets' day 0 carries a time of day only.
    const bool hasDate = !(year == 1899 && month == 12 && day == 30);
    const bool hasTime = hour != 0 || minute != 0 || second != 0 || !hasDate;
    return dateTimeText(year, month, day, hour, minute, second, hasDate, hasTime);
}

} // namespace workbookreader
