#pragma once

#include <array>

#include <QDate>
#include <QString>
#include <QtGlobal>

#include "workorder/model.h"

namespace klusvel {

class Dataset;

// The changes the day dialog, the parts dialog and drag and drop make to the current work order.
// Each one changes the in-memory model, recomputes the totals, refreshes the work-order page's
// grids, writes the model into the record and posts it at once.

/// Shown when a change needs a work order and the list has none current.
inline const QString kGeenHuidigeBon = QStringLiteral("Er is geen werkbon geselecteerd; er is niets gewijzigd.");
/// Shown when the current work order changed while a change to it was being prepared.
inline const QString kAndereBon =
    QStringLiteral("De werkbon is intussen vervangen door een andere; er is niets gewijzigd.");

/// Shown when the record a drag stood for is no longer the current one of its list.
inline const QString kAnderRecord =
    QStringLiteral("Het gesleepte record is niet meer het huidige; er is niets gewijzigd.");

/// True when the work-order table has a current work order (a new one being added counts).
bool heeftHuidigeBon(const Dataset &bon);
/// heeftHuidigeBon, and when there is none says so in a message box.
bool eisHuidigeBon(const Dataset &bon);

/// Whether a part from the part list may still be added: the two lists share 13 slots.
bool kanOnderdeelToevoegen();
/// Whether entry `index` (row, from 1) of list `soort` exists.
bool bestaatRegel(int soort, int index);

/// Appends the current part of `onderdeel` to list `soort` with count 1.
void Add_GB(Dataset &bon, const Dataset &onderdeel, int soort);
/// Removes row `index` of list `soort`; the rows after it move up.
void Verwijder_GB(Dataset &bon, int soort, int index);
/// Moves row `index` of list `soort` to the end of the other list, its amount included.
void Switch_GB(Dataset &bon, int soort, int index);
/// Replaces row `index` of list `soort` with `regel`; its amount becomes count x price.
void Assign_GB(Dataset &bon, int soort, int index, TOnderdeel regel);

/// One day of the week as the day dialog edits it.
struct DagInvoer {
    QString datum;                ///< "DD-MM-YYYY"
    std::array<double, 3> uren{}; ///< work, overtime, travel
    qint32 km = 0;
};
/// The day `dag` (1 = Monday) of the in-memory week.
DagInvoer leesDag(int dag);
/// Puts `invoer` into day `dag` and writes the whole week into the record, which is posted.
void Assign_Spec(Dataset &bon, int dag, const DagInvoer &invoer);

/// Copies the current client of `og` into the work order of `bon` (put into edit mode, not posted):
/// contact, address, postcode and place, rates, VAT and the two flags; the in-memory rates follow,
/// and the totals and the week and totals grids are computed again with them.
void kopieerOpdrachtgever(Dataset &bon, const Dataset &og);

/// The date offered for an empty day d: weekday d of the Monday-to-Sunday week holding `vandaag`.
QDate voorgesteldeDag(int dag, const QDate &vandaag);

/// A drag is under way; the polling download waits meanwhile, since a download would change the
/// work order the drop then writes into.
bool sleepBezig();
/// Marks a drag as under way for its lifetime.
class SleepBezig {
public:
    SleepBezig();
    ~SleepBezig();
    SleepBezig(const SleepBezig &) = delete;
    SleepBezig &operator=(const SleepBezig &) = delete;
};

} // namespace klusvel
