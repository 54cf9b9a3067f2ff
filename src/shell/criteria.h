#pragma once

#include <optional>
#include <utility>

#include <QList>
#include <QString>
#include <QVariant>

#include "data/dataset.h"

namespace klusvel {

/// `filter` + " AND " + `subfilter`, or `subfilter` alone when `filter` is blank.
QString VoegAanFilterToe(const QString &subfilter, const QString &filter);

/// The work-order criteria as the criteria tab holds them.
struct KlusvelCriteria {
    QVariant opdrachtgever; ///< the chosen client's name; null when none is chosen
    QString monteur;
    QString projectnr;
    QString opdrachtnr;
    QString code;
    QString werklocatie;
    QString datumVan;
    QString datumTot;
};

/// The conditions of each list's filter, in a fixed order. A text criterion applies when it is not
/// empty and goes in as typed, blanks included; a range bound applies when it is not blank and goes
/// in trimmed. Every value stays a bound value, so any text (an apostrophe, SQL) matches only itself.
QList<FilterCondition> klusvelFilter(const KlusvelCriteria &criteria);
QList<FilterCondition> opdrachtgeverFilter(const QString &plaats, const QString &land, const QString &pcVan,
                                           const QString &pcTot);
QList<FilterCondition> onderdeelFilter(const QString &bestelNrVan, const QString &bestelNrTot);

/// Puts the conditions on the table and switches its filter on; with no condition it switches the
/// filter off and empties it.
void applyFilter(Dataset &table, const QList<FilterCondition> &conditions);
/// Switches the table's filter off and empties it.
void resetFilter(Dataset &table);

/// A date range "yyyy-mm-dd" .. "yyyy-mm-dd".
using DateRange = std::pair<QString, QString>;

/// The whole year of the year field; none for an empty year.
std::optional<DateRange> jaarRange(const QString &jaar);
/// The month of the year and month fields; none when either is empty. Throws Error for a month
/// or year that can't be read.
std::optional<DateRange> maandRange(const QString &jaar, const QString &maand);
/// Monday to Friday of the week in the year; throws Error when either can't be read (an empty week
/// included).
DateRange weekRange(const QString &jaar, const QString &week);

} // namespace klusvel
