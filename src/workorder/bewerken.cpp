/*
 * Carries out the changes to the current work order held in the werkbon() model: adding, removing,
 * moving and replacing rows of its two part lists, editing one day of the week, and copying a
 * client's details. Each part-list or day change updates the arrays in werkbon(), recomputes the
 * totals, refreshes the grids it touched, then puts the dataset into edit mode, writes the model
 * into the record and posts it. kopieerOpdrachtgever instead leaves the record in edit mode. Part
 * rows are counted from 1 while the arrays are indexed from 0.
 */
#include "workorder/bewerken.h"

#include <QDate>

#include "data/dataset.h"
#include "data/meldingen.h"
#include "workorder/handlers.h"

namespace klusvel {

namespace {

// Counts the SleepBezig objects alive now; sleepBezig stays true until the last of them is
// destroyed.
int g_sleepBezig = 0;

// Any value other than kLijstGebruikt maps to kLijstGebruikt.
int andereLijst(int soort) { return soort == kLijstGebruikt ? kLijstBenodigd : kLijstGebruikt; }

// Takes row `index` out of list `soort`; the rows after it move up one place. The element past the
// new count keeps its values; nothing reads it.
void haalWeg(int soort, int index)
{
    auto &lijst = werkbon().MijnGB[static_cast<std::size_t>(soort)];
    int &cnt = werkbon().GBCnt[static_cast<std::size_t>(soort)];
    // Index counts from 1, so element index-1 is overwritten first; e.g. with cnt 4 and index 2,
    // elements 1 and 2 take the values of elements 2 and 3, and cnt becomes 3.
    for (int i = index - 1; i < cnt - 1; ++i)
        lijst[static_cast<std::size_t>(i)] = lijst[static_cast<std::size_t>(i) + 1];
    --cnt;
}

// The common end of every part-list change: totals, the changed grids, then the record, posted.
void schrijfOnderdelen(Dataset &bon, bool gebruikt, bool benodigd)
{
    // Totals are computed before the totals grid and the record are filled, so both show the
    // changed lists.
    werkbon().Bereken_Totalen();
    if (gebruikt)
        Intern_2_Grid_G();
    if (benodigd)
        Intern_2_Grid_B();
    Intern_2_Grid_Tot();
    // The record must be in edit mode before the model is written into its fields; the post then
    // stores it at once.
    bon.edit();
    werkbon().Intern_2_Tabel_Odd(bon);
    bon.post();
}

void schrijfOnderdelen(Dataset &bon, int soort)
{
    // Only the grid of the changed list is refreshed.
    schrijfOnderdelen(bon, soort == kLijstGebruikt, soort == kLijstBenodigd);
}

} // namespace

bool heeftHuidigeBon(const Dataset &bon)
{
    // A record being inserted has no valid bookmark yet, so it counts through its state.
    return bon.isActive() && (bon.state() == DatasetState::Insert || bon.bookmark().isValid());
}

bool eisHuidigeBon(const Dataset &bon)
{
    if (heeftHuidigeBon(bon))
        return true;
    Toon_Melding(kGeenHuidigeBon);
    return false;
}

bool kanOnderdeelToevoegen()
{
    // Add_GB writes at slot cnt without checking, so this check is its precondition.
    return werkbon().GBCnt[kLijstGebruikt] + werkbon().GBCnt[kLijstBenodigd] < kOnderdeelSlots;
}

bool bestaatRegel(int soort, int index)
{
    // A soort other than the two lists gives false before GBCnt is indexed with it.
    return (soort == kLijstGebruikt || soort == kLijstBenodigd) && index >= 1 &&
           index <= werkbon().GBCnt[static_cast<std::size_t>(soort)];
}

void Add_GB(Dataset &bon, const Dataset &onderdeel, int soort)
{
    TOnderdeel regel;
    regel.bestelnr = onderdeel.asString(QStringLiteral("Bestelnr"));
    regel.omschr = onderdeel.asString(QStringLiteral("Omschr"));
    regel.prijs = onderdeel.asFloat(QStringLiteral("Prijs"));
    // A new row has count 1, so its amount equals its price.
    regel.bedrag = regel.prijs;
    regel.aantal = 1;
    int &cnt = werkbon().GBCnt[static_cast<std::size_t>(soort)];
    werkbon().MijnGB[static_cast<std::size_t>(soort)][static_cast<std::size_t>(cnt)] = regel;
    ++cnt;
    schrijfOnderdelen(bon, soort);
}

void Verwijder_GB(Dataset &bon, int soort, int index)
{
    haalWeg(soort, index);
    schrijfOnderdelen(bon, soort);
}

void Switch_GB(Dataset &bon, int soort, int index)
{
    const int doel = andereLijst(soort);
    int &cnt = werkbon().GBCnt[static_cast<std::size_t>(doel)];
    // The row is copied to the end of the other list before haalWeg shifts its own list, because
    // haalWeg overwrites element index-1.
    werkbon().MijnGB[static_cast<std::size_t>(doel)][static_cast<std::size_t>(cnt)] =
        werkbon().MijnGB[static_cast<std::size_t>(soort)][static_cast<std::size_t>(index) - 1];
    ++cnt;
    haalWeg(soort, index);
    // Both lists changed, so both grids are refreshed.
    schrijfOnderdelen(bon, true, true);
}

void Assign_GB(Dataset &bon, int soort, int index, TOnderdeel regel)
{
    // E.g. count 3 at price 12.50 gives amount 37.50; any amount passed in is replaced.
    regel.bedrag = regel.aantal * regel.prijs;
    werkbon().MijnGB[static_cast<std::size_t>(soort)][static_cast<std::size_t>(index) - 1] = regel;
    schrijfOnderdelen(bon, soort);
}

DagInvoer leesDag(int dag)
{
    const auto d = static_cast<std::size_t>(dag);
    return DagInvoer{
        werkbon().dagen[d], {werkbon().uren[d][1], werkbon().uren[d][2], werkbon().uren[d][3]}, werkbon().kms[d]};
}

void Assign_Spec(Dataset &bon, int dag, const DagInvoer &invoer)
{
    const auto d = static_cast<std::size_t>(dag);
    werkbon().dagen[d] = invoer.datum;
    for (std::size_t k = 0; k < 3; ++k)
        werkbon().uren[d][k + 1] = invoer.uren[k];
    werkbon().kms[d] = invoer.km;
    werkbon().Bereken_Totalen();
    Intern_2_Grid_Week();
    Intern_2_Grid_Tot();
    bon.edit();
    werkbon().Intern_2_Tabel_Week(bon);
    bon.post();
}

void kopieerOpdrachtgever(Dataset &bon, const Dataset &og)
{
    bon.edit();
    for (const char *veld : {"contactpers", "adres"})
        bon.setValue(QLatin1StringView(veld), og.asString(QLatin1StringView(veld)));
    // Postcode and place are joined with one blank, e.g. "1234AB" and "Dorp" give "1234AB Dorp".
    bon.setValue(QStringLiteral("pcplaats"),
                 QString(og.asString(QStringLiteral("pc")) + u' ' + og.asString(QStringLiteral("plaats"))));
    const char *const tarieven[] = {"uurprijswerk", "uurprijsover", "uurprijsreis", "kmprijs"};
    // Rate k of the list goes into W_uurprijs[k + 1]: the in-memory rates are indexed from 1.
    for (std::size_t k = 0; k < 4; ++k) {
        const QLatin1StringView veld(tarieven[k]);
        werkbon().W_uurprijs[k + 1] = og.asFloat(veld);
        bon.setValue(veld, werkbon().W_uurprijs[k + 1]);
    }
    werkbon().W_btw = og.asFloat(QStringLiteral("percob"));
    bon.setValue(QStringLiteral("percob"), werkbon().W_btw);
    werkbon().W_prijsInc = og.asBoolean(QStringLiteral("prijsinc"));
    bon.setValue(QStringLiteral("prijsinc"), werkbon().W_prijsInc);
    werkbon().W_autocomp = og.asBoolean(QStringLiteral("autocomp"));
    bon.setValue(QStringLiteral("autocomp"), werkbon().W_autocomp);
    // The report prints the totals held in memory: they must be those of the new rates.
    werkbon().Bereken_Totalen();
    Intern_2_Grid_Week();
    Intern_2_Grid_Tot();
}

// dayOfWeek runs from 1 (Monday) to 7 (Sunday); e.g. on a Wednesday (3), dag 1 gives vandaag minus
// 2 days, that week's Monday.
QDate voorgesteldeDag(int dag, const QDate &vandaag) { return vandaag.addDays(dag - vandaag.dayOfWeek()); }

bool sleepBezig() { return g_sleepBezig > 0; }

// The counter rises for the object's lifetime and falls in the destructor.
SleepBezig::SleepBezig() { ++g_sleepBezig; }

SleepBezig::~SleepBezig() { --g_sleepBezig; }

} // namespace klusvel
