#pragma once

#include <array>

#include <QString>
#include <QtGlobal>

namespace klusvel {

class Dataset;

/// One part line of a work order.
struct TOnderdeel {
    QString bestelnr;
    qint32 aantal = 0;
    QString omschr;
    double prijs = 0.0;
    double bedrag = 0.0;
};

/// Days of a work-order week and part slots of a work-order record.
inline constexpr int kWeekDagen = 7;
inline constexpr int kOnderdeelSlots = 13;
/// The two part lists.
inline constexpr int kLijstGebruikt = 1;
inline constexpr int kLijstBenodigd = 2;

/// The current work order as the detail window, its dialogs and the report read and edit it: the
/// week, the part lists, the rates and the totals. The arrays are indexed from 1 as the record's
/// columns are numbered (day 1 = Monday, list 1 = used parts, rate 4 = price per km); element 0 is
/// never used. The entries of a part list are indexed from 0: entry j is row j + 1 of its grid.
/// It needs no database: the routines that move it to and from a record take the table.
class CurrentWorkOrder {
public:
    /// `dag1`..`dag7` as stored ("DD-MM-YYYY" or empty).
    std::array<QString, kWeekDagen + 1> dagen;
    /// [d][1] work, [d][2] overtime, [d][3] travel hours of day d, decimal.
    std::array<std::array<double, 4>, kWeekDagen + 1> uren{};
    /// Kilometres of day d.
    std::array<qint32, kWeekDagen + 1> kms{};
    /// ISO week number of the work-order date.
    int week = 0;
    /// [1] parts used, [2] parts still needed; entries past GBCnt are leftovers and never read.
    std::array<std::array<TOnderdeel, kOnderdeelSlots>, 3> MijnGB;
    /// Number of entries in list 1 and list 2; together never more than 13.
    std::array<int, 3> GBCnt{};
    /// [1] work, [2] overtime, [3] travel rate per hour, [4] price per km.
    std::array<double, 5> W_uurprijs{};
    /// VAT percentage (21 means 21 %).
    double W_btw = 0.0;
    /// The rates and part prices include VAT.
    bool W_prijsInc = false;
    /// The work-order report shows the amounts.
    bool W_autocomp = false;
    /// Week totals: [1] work hours, [2] overtime hours, [3] travel hours, [4] kilometres.
    std::array<double, 5> SpecTotalen{};
    /// The amount of each week total.
    std::array<double, 5> SpecBedragen{};
    double BedragEx = 0.0;
    double BedragBTW = 0.0;
    double BedragInc = 0.0;

    // Moving the week and the part lists between a work-order record and memory. The Dataset
    // forms work on that table's current record; the forms without arguments on FGlobals->Bontable.

    /// Week number, week and rates of the current record into memory; ends with Bereken_Totalen.
    void Tabel_2_Intern_Week(Dataset &table);
    /// dagen, uren and kms into the day columns; the caller edits before and posts after.
    void Intern_2_Tabel_Week(Dataset &table);
    /// numodd, numnodig and the counted part slots into GBCnt and MijnGB.
    void Tabel_2_Intern_Odd(Dataset &table);
    /// GBCnt and both lists into numodd, numnodig and the counted slots; slots after the lists
    /// are left as they are. The caller edits before and posts after.
    void Intern_2_Tabel_Odd(Dataset &table);

    void Tabel_2_Intern_Week();
    void Intern_2_Tabel_Week();
    void Tabel_2_Intern_Odd();
    void Intern_2_Tabel_Odd();

    /// Recomputes SpecTotalen, SpecBedragen and the three totals from the week, the rates and the
    /// used parts, without rounding.
    void Bereken_Totalen();

    /// Empties the whole work order (what a start without any work order shows).
    void resetModel();
};

/// The work order the windows show: one for the process, made on first use.
CurrentWorkOrder &werkbon();

/// Day names, Monday first; element 0 is empty.
inline const std::array<QString, kWeekDagen + 1> DAG{
    QString(),
    QStringLiteral("Maandag"),
    QStringLiteral("Dinsdag"),
    QStringLiteral("Woensdag"),
    QStringLiteral("Donderdag"),
    QStringLiteral("Vrijdag"),
    QStringLiteral("Zaterdag"),
    QStringLiteral("Zondag"),
};

/// Part counts that fit the 13 slots. A record from a device may hold any numbers: a negative
/// count becomes 0, the used count at most 13, and the needed count at most what the used parts
/// leave free.
struct PartCounts {
    int gebruikt = 0;
    int benodigd = 0;
};
PartCounts clampPartCounts(qint64 numodd, qint64 numnodig);

/// Money as the grids and the report show it: fixed notation with two decimals, a decimal comma
/// and no thousands separators. The value is read as a person writes it (15 significant digits)
/// and rounded once, half away from zero, to the two decimals and to `significantDigits`
/// significant digits, so digits beyond those show as 0. A value with more digits before the decimal point
/// than that is written in scientific notation ("1,2345679E8").
QString formatFixed(double value, int significantDigits, int decimals = 2);

/// Hours as the page and the report show them: "HH:MM" like ExtFormatDateTime, but never failing.
/// A work order from a device can hold hours that have no time of day (a negative total, a value
/// beyond any clock): they show with their sign ("-00:30"), or as a plain number, rather than
/// stopping the fill and leaving the previous work order's figures.
QString shownHours(double uren);

} // namespace klusvel
