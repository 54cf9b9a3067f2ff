#include "workorder/model.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include <QDate>

#include "data/conversies.h"
#include "data/dataset.h"
#include "data/globals.h"

namespace klusvel {

namespace {

// The numbered column names (stem and number: "dag3", "prijs12"), built once; the model is loaded
// on every move through the work orders.
template <std::size_t N>
std::array<QString, N> numbered(QLatin1StringView stem)
{
    std::array<QString, N> names;
    for (std::size_t i = 1; i < N; ++i)
        names[i] = stem + QString::number(i);
    return names;
}

struct ColumnNames {
    using Slots = std::array<QString, kOnderdeelSlots + 1>;
    using Days = std::array<QString, kWeekDagen + 1>;
    Slots bestelnr = numbered<kOnderdeelSlots + 1>(QLatin1StringView("bestelnr"));
    Slots aantal = numbered<kOnderdeelSlots + 1>(QLatin1StringView("aantal"));
    Slots omschr = numbered<kOnderdeelSlots + 1>(QLatin1StringView("omschr"));
    Slots prijs = numbered<kOnderdeelSlots + 1>(QLatin1StringView("prijs"));
    Days dag = numbered<kWeekDagen + 1>(QLatin1StringView("dag"));
    Days werk = numbered<kWeekDagen + 1>(QLatin1StringView("werk"));
    Days over = numbered<kWeekDagen + 1>(QLatin1StringView("over"));
    Days reis = numbered<kWeekDagen + 1>(QLatin1StringView("reis"));
    Days km = numbered<kWeekDagen + 1>(QLatin1StringView("km"));
};

const ColumnNames &column()
{
    static const ColumnNames names;
    return names;
}

// ISO week of a date written exactly "YYYY-MM-DD", without going through a date and time: that
// reads the local time zone on every call. Anything else is left to Str_2_DateN.
std::optional<int> plainDateWeek(const QString &tekst)
{
    if (tekst.size() != 10 || tekst.at(4) != u'-' || tekst.at(7) != u'-')
        return std::nullopt;
    int value[3] = {0, 0, 0};
    const qsizetype start[3] = {0, 5, 8};
    const qsizetype length[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p) {
        for (qsizetype i = start[p]; i < start[p] + length[p]; ++i) {
            const QChar c = tekst.at(i);
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value[p] = value[p] * 10 + (c.unicode() - u'0');
        }
    }
    if (value[0] < 1 || !QDate::isValid(value[0], value[1], value[2]))
        return std::nullopt;
    return QDate(value[0], value[1], value[2]).weekNumber();
}

Dataset &bontable() { return FGlobals->Bontable; }

void readSlot(const Dataset &table, int slot, TOnderdeel &onderdeel)
{
    onderdeel.bestelnr = table.asString(column().bestelnr[static_cast<std::size_t>(slot)]);
    onderdeel.aantal = static_cast<qint32>(table.asInteger(column().aantal[static_cast<std::size_t>(slot)]));
    onderdeel.omschr = table.asString(column().omschr[static_cast<std::size_t>(slot)]);
    onderdeel.prijs = table.asFloat(column().prijs[static_cast<std::size_t>(slot)]);
    onderdeel.bedrag = onderdeel.aantal * onderdeel.prijs;
}

void writeSlot(Dataset &table, int slot, const TOnderdeel &onderdeel)
{
    table.setValue(column().bestelnr[static_cast<std::size_t>(slot)], onderdeel.bestelnr);
    table.setValue(column().aantal[static_cast<std::size_t>(slot)], onderdeel.aantal);
    table.setValue(column().omschr[static_cast<std::size_t>(slot)], onderdeel.omschr);
    table.setValue(column().prijs[static_cast<std::size_t>(slot)], onderdeel.prijs);
}

// Decimal digits of a value with the position of the decimal point: value = 0.d1d2d3... x 10^point.
struct Decimal {
    QString digits;
    int point = 0;
};

// The value as a person writes it: 15 significant digits, the most that every double holds
// exactly. A price of 2.675 is stored as 2.67499999999999982236431605997495353221893310546875;
// rounding all of those digits would show 2,67 where the user wrote 2.675, and sums such as
// 7.50 + 1.575 land a hair below the half as well. Rounding to the shown decimals then happens once,
// on these digits.
Decimal decimalOf(double positive)
{
    const QString text = QString::number(positive, 'e', 14); // "d.ddddddddddddddde+XX"
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    Decimal result;
    result.digits = text.left(e).remove(QLatin1Char('.'));
    result.point = text.mid(e + 1).toInt() + 1;
    return result;
}

// Keeps `count` significant digits, rounding half away from zero; an empty result is zero.
void roundDigits(Decimal &value, int count)
{
    if (count < 0) {
        value.digits.clear();
        value.point = 0;
        return;
    }
    if (count >= value.digits.size())
        return;
    const bool up = value.digits.at(count) >= QLatin1Char('5');
    value.digits.truncate(count);
    if (up) {
        int i = count - 1;
        while (i >= 0 && value.digits.at(i) == QLatin1Char('9')) {
            value.digits[i] = QLatin1Char('0');
            --i;
        }
        if (i >= 0) {
            value.digits[i] = QChar(value.digits.at(i).unicode() + 1);
        } else {
            value.digits.prepend(QLatin1Char('1'));
            ++value.point;
        }
    }
    while (value.digits.endsWith(QLatin1Char('0')))
        value.digits.chop(1);
    if (value.digits.isEmpty())
        value.point = 0;
}

// Digits already rounded to the precision.
QString scientific(const Decimal &value)
{
    QString text = value.digits.left(1);
    if (value.digits.size() > 1)
        text += QLatin1Char(',') + value.digits.mid(1);
    return text + QLatin1Char('E') + QString::number(value.point - 1);
}

} // namespace

QString shownHours(double uren)
{
    constexpr double kLargestHours = 1.0e15; // whole hours still exact in a double
    constexpr int kHourDigits = 8;
    const double magnitude = std::fabs(uren);
    if (!(magnitude < kLargestHours))
        return formatFixed(uren, kHourDigits, 0);
    const QString text = ExtFormatDateTime(magnitude);
    return uren < 0 && text != QLatin1String("00:00") ? QLatin1Char('-') + text : text;
}

QString formatFixed(double value, int significantDigits, int decimals)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    Decimal decimal;
    if (value != 0.0)
        decimal = decimalOf(std::fabs(value));
    roundDigits(decimal, std::min(significantDigits, decimal.point + decimals));
    // Also when rounding carried into one more digit (99999999,996 becomes 1E8).
    if (decimal.point > significantDigits) {
        const QString text = scientific(decimal);
        return value < 0 ? QLatin1Char('-') + text : text;
    }

    // Digit i has the place value 10^(point - 1 - i); places without a digit are zeros.
    const auto digitAt = [&decimal](int i) {
        return i >= 0 && i < decimal.digits.size() ? decimal.digits.at(i) : QChar(u'0');
    };
    QString text;
    for (int i = 0; i < decimal.point; ++i)
        text += digitAt(i);
    if (text.isEmpty())
        text = QStringLiteral("0");
    if (decimals > 0) {
        text += QLatin1Char(',');
        for (int k = 0; k < decimals; ++k)
            text += digitAt(decimal.point + k);
    }
    // A value that rounds to zero shows without a sign.
    if (value < 0 && !decimal.digits.isEmpty())
        text.prepend(QLatin1Char('-'));
    return text;
}

PartCounts clampPartCounts(qint64 numodd, qint64 numnodig)
{
    const qint64 gebruikt = std::clamp<qint64>(numodd, 0, kOnderdeelSlots);
    const qint64 benodigd = std::clamp<qint64>(numnodig, 0, kOnderdeelSlots - gebruikt);
    return PartCounts{static_cast<int>(gebruikt), static_cast<int>(benodigd)};
}

void CurrentWorkOrder::Tabel_2_Intern_Week(Dataset &table)
{
    // A work order without a readable date still shows; the week number is only for the report.
    try {
        const QString datum = table.asString(QStringLiteral("datum"));
        const std::optional<int> plain = plainDateWeek(datum);
        week = plain ? *plain : Str_2_DateN(datum).date().weekNumber();
    } catch (const std::exception &) {
    }

    for (int d = 1; d <= kWeekDagen; ++d) {
        dagen[d] = table.asString(column().dag[static_cast<std::size_t>(d)]);
        uren[d][1] = table.asFloat(column().werk[static_cast<std::size_t>(d)]);
        uren[d][2] = table.asFloat(column().over[static_cast<std::size_t>(d)]);
        uren[d][3] = table.asFloat(column().reis[static_cast<std::size_t>(d)]);
        kms[d] = static_cast<qint32>(table.asInteger(column().km[static_cast<std::size_t>(d)]));
    }

    W_uurprijs[1] = table.asFloat(QStringLiteral("uurprijswerk"));
    W_uurprijs[2] = table.asFloat(QStringLiteral("uurprijsover"));
    W_uurprijs[3] = table.asFloat(QStringLiteral("uurprijsreis"));
    W_uurprijs[4] = table.asFloat(QStringLiteral("kmprijs"));
    W_btw = table.asFloat(QStringLiteral("percob"));
    W_prijsInc = table.asBoolean(QStringLiteral("prijsinc"));
    W_autocomp = table.asBoolean(QStringLiteral("autocomp"));

    Bereken_Totalen();
}

void CurrentWorkOrder::Intern_2_Tabel_Week(Dataset &table)
{
    for (int d = 1; d <= kWeekDagen; ++d) {
        table.setValue(column().dag[static_cast<std::size_t>(d)], dagen[d]);
        table.setValue(column().werk[static_cast<std::size_t>(d)], uren[d][1]);
        table.setValue(column().over[static_cast<std::size_t>(d)], uren[d][2]);
        table.setValue(column().reis[static_cast<std::size_t>(d)], uren[d][3]);
        table.setValue(column().km[static_cast<std::size_t>(d)], kms[d]);
    }
}

void CurrentWorkOrder::Tabel_2_Intern_Odd(Dataset &table)
{
    const PartCounts counts =
        clampPartCounts(table.asInteger(QStringLiteral("numodd")), table.asInteger(QStringLiteral("numnodig")));
    GBCnt[kLijstGebruikt] = counts.gebruikt;
    GBCnt[kLijstBenodigd] = counts.benodigd;

    for (int j = 0; j < counts.gebruikt; ++j)
        readSlot(table, j + 1, MijnGB[kLijstGebruikt][j]);
    for (int j = 0; j < counts.benodigd; ++j)
        readSlot(table, counts.gebruikt + j + 1, MijnGB[kLijstBenodigd][j]);
}

void CurrentWorkOrder::Intern_2_Tabel_Odd(Dataset &table)
{
    // The counts in memory are kept within the slots by every operation; clamping again here
    // guarantees that no write can go past slot 13 whatever they hold.
    const PartCounts counts = clampPartCounts(GBCnt[kLijstGebruikt], GBCnt[kLijstBenodigd]);
    GBCnt[kLijstGebruikt] = counts.gebruikt;
    GBCnt[kLijstBenodigd] = counts.benodigd;

    table.setValue(QStringLiteral("numodd"), counts.gebruikt);
    table.setValue(QStringLiteral("numnodig"), counts.benodigd);
    for (int j = 0; j < counts.gebruikt; ++j)
        writeSlot(table, j + 1, MijnGB[kLijstGebruikt][j]);
    for (int j = 0; j < counts.benodigd; ++j)
        writeSlot(table, counts.gebruikt + j + 1, MijnGB[kLijstBenodigd][j]);
}

void CurrentWorkOrder::Tabel_2_Intern_Week() { Tabel_2_Intern_Week(bontable()); }
void CurrentWorkOrder::Intern_2_Tabel_Week() { Intern_2_Tabel_Week(bontable()); }
void CurrentWorkOrder::Tabel_2_Intern_Odd() { Tabel_2_Intern_Odd(bontable()); }
void CurrentWorkOrder::Intern_2_Tabel_Odd() { Intern_2_Tabel_Odd(bontable()); }

void CurrentWorkOrder::Bereken_Totalen()
{
    SpecTotalen.fill(0.0);
    SpecBedragen.fill(0.0);

    for (int d = 1; d <= kWeekDagen; ++d) {
        SpecTotalen[1] += uren[d][1];
        SpecTotalen[2] += uren[d][2];
        SpecTotalen[3] += uren[d][3];
        SpecTotalen[4] += kms[d];
    }
    for (int k = 1; k <= 4; ++k)
        SpecBedragen[k] = SpecTotalen[k] * W_uurprijs[k];

    double som = SpecBedragen[1] + SpecBedragen[2] + SpecBedragen[3] + SpecBedragen[4];
    // Only the parts used are charged; the needed ones are still to be delivered.
    const int gebruikt = std::clamp(GBCnt[kLijstGebruikt], 0, kOnderdeelSlots);
    for (int j = 0; j < gebruikt; ++j)
        som += MijnGB[kLijstGebruikt][j].bedrag;

    if (W_prijsInc) {
        BedragInc = som;
        BedragEx = BedragInc / (100.0 + W_btw) * 100.0;
        BedragBTW = BedragInc - BedragEx;
    } else {
        BedragEx = som;
        BedragBTW = BedragEx / 100.0 * W_btw;
        BedragInc = BedragEx + BedragBTW;
    }
}

void CurrentWorkOrder::resetModel() { *this = CurrentWorkOrder{}; }

CurrentWorkOrder &werkbon()
{
    static CurrentWorkOrder instance;
    return instance;
}

} // namespace klusvel
