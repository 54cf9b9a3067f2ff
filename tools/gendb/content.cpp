/*
 * Builds made-up Dutch business content for a generated database: clients, parts, work-order texts
 * and record IDs. Constant tables of names, streets, places, rates and part kinds feed the make
 * and text functions, which draw from the caller's Random in a fixed order. One seed gives one
 * database, so adding, removing or reordering a draw changes every value generated after it.
 * IdMaker keeps its own counter, which it mixes with the creation time into base-62 digits.
 * Helpers in the anonymous namespace turn names into e-mail words and domains and produce digit
 * strings.
 */
#include "content.h"

#include <array>
#include <cmath>

#include <QChar>

namespace klusvel::gendb {

namespace {

// Family names for company names and contact persons. Some have lower-case particles or accents,
// which capitalised and mailWord must handle.
constexpr std::array<QStringView, 72> kFamilies{
    u"Bakker",        u"Jansen",      u"de Vries",        u"van den Berg", u"van Dijk",       u"Visser",
    u"Smit",          u"Meijer",      u"de Boer",         u"Mulder",       u"de Groot",       u"Bos",
    u"Vos",           u"Peters",      u"Hendriks",        u"van Leeuwen",  u"Dekker",         u"Brouwer",
    u"de Wit",        u"Dijkstra",    u"Smits",           u"de Graaf",     u"van der Meer",   u"van der Linden",
    u"Kok",           u"Jacobs",      u"de Haan",         u"Vermeulen",    u"van den Heuvel", u"van der Veen",
    u"van den Broek", u"de Bruijn",   u"van der Heijden", u"Schouten",     u"van Beek",       u"Willems",
    u"van Vliet",     u"van de Ven",  u"Hoekstra",        u"Maas",         u"Verhoeven",      u"Koster",
    u"van Dam",       u"van der Wal", u"Prins",           u"Blom",         u"Huisman",        u"Peeters",
    u"Müller",        u"Öztürk",      u"Çelik",           u"Sánchez",      u"Lefèvre",        u"Brüggemann",
    u"van 't Hek",    u"van 't Zand", u"in 't Veld",      u"op 't Hof",    u"van 't Erve",    u"Timmermans",
    u"Groen",         u"Gerritsen",   u"Bosman",          u"Koning",       u"Kuipers",        u"Postma",
    u"Hermans",       u"Vink",        u"Boersma",         u"Evers",        u"Kramer",         u"Hüsken",
};

constexpr std::array<QStringView, 20> kBranches{
    u"Installatietechniek", u"Loodgietersbedrijf", u"Elektrotechniek",    u"Bouwbedrijf",
    u"Klimaattechniek",     u"Dakwerken",          u"Schildersbedrijf",   u"Onderhoud",
    u"Woningbeheer",        u"Vastgoed",           u"Facilitair Bedrijf", u"Transport",
    u"Metaalbewerking",     u"Zorggroep",          u"Autobedrijf",        u"Bakkerij",
    u"Hoveniers",           u"Koeltechniek",       u"Beveiliging",        u"Vastgoedbeheer",
};

// Indexed by client serial, so only serials 0 to 11 can get one of these names.
constexpr std::array<QStringView, 12> kFixedNames{
    u"Van 't Hek BV",
    u"Crèche De Zonnebloem",
    u"Stichting Woonzorg 't Gooi",
    u"Gemeente 's-Hertogenbosch",
    u"Brasserie Het Müllerhuis",
    u"Hotel-Restaurant De Gouden Leeuw",
    u"Café 't Hoekje",
    u"Zwembad De Fûke",
    u"Woningcorporatie Eigen Haard",
    u"Camping 't Schône Veld",
    u"Kinderopvang Één Twee Drie",
    u"Sportpark 't Loo",
};

constexpr std::array<QStringView, 22> kStreets{
    u"Dorpsstraat",      u"Kerkstraat",   u"Molenweg",          u"Industrieweg",       u"Stationsplein", u"Julianalaan",
    u"Beatrixstraat",    u"Hoofdstraat",  u"Schoolstraat",      u"Nieuwe Gracht",      u"'t Zand",       u"Havenkade",
    u"Energieweg",       u"Ambachtsweg",  u"Van 't Hoffstraat", u"Bredeweg",           u"Kanaaldijk",    u"Ruïnelaan",
    u"Coöperatiestraat", u"Zuiderzeeweg", u"Rijksstraatweg",    u"Achter 't Stadhuis",
};

// A town with the inclusive range of its four-digit postcode numbers, drawn with Random::between.
struct Place {
    QStringView name;
    int postcodeFrom;
    int postcodeTo;
};

// Picked with equal weight, whatever the size of the town or its postcode range.
constexpr std::array<Place, 32> kPlaces{{
    {u"Amsterdam", 1011, 1109},       {u"Rotterdam", 3011, 3089},        {u"Den Haag", 2491, 2597},
    {u"Utrecht", 3511, 3585},         {u"Eindhoven", 5611, 5658},        {u"Groningen", 9711, 9747},
    {u"Tilburg", 5011, 5049},         {u"Almere", 1311, 1363},           {u"Breda", 4811, 4839},
    {u"Nijmegen", 6511, 6546},        {u"Apeldoorn", 7311, 7339},        {u"Haarlem", 2011, 2037},
    {u"Arnhem", 6811, 6846},          {u"Enschede", 7511, 7548},         {u"Amersfoort", 3811, 3829},
    {u"Zaandam", 1501, 1509},         {u"'s-Hertogenbosch", 5211, 5237}, {u"Zwolle", 8011, 8043},
    {u"Leeuwarden", 8911, 8939},      {u"Maastricht", 6211, 6229},       {u"Dordrecht", 3311, 3329},
    {u"Leiden", 2311, 2334},          {u"Alkmaar", 1811, 1827},          {u"Delft", 2611, 2629},
    {u"Deventer", 7411, 7429},        {u"Hilversum", 1211, 1223},        {u"Gouda", 2801, 2809},
    {u"Zeist", 3701, 3709},           {u"'s-Gravenzande", 2691, 2694},   {u"IJsselstein", 3401, 3404},
    {u"Súdwest-Fryslân", 8601, 8608}, {u"Ter Apel", 9561, 9563},
}};

constexpr std::array<QStringView, 5> kBelgianPlaces{u"Antwerpen", u"Gent", u"Brugge", u"Leuven", u"Hasselt"};

constexpr std::array<QStringView, 20> kFirstInitials{u"A.", u"B.", u"C.", u"D.", u"E.", u"F.",  u"G.",
                                                     u"H.", u"I.", u"J.", u"K.", u"L.", u"M.",  u"N.",
                                                     u"P.", u"R.", u"S.", u"T.", u"W.", u"J.H."};

// The hourly rates for work, overtime and travel, copied to uurprijswerk, uurprijsover and
// uurprijsreis.
struct Rates {
    double werk, over, reis;
};
// Whole rows are drawn, so a client's three rates always come from the same row. The last row has
// no travel rate.
constexpr std::array<Rates, 6> kRates{{{45.0, 60.0, 35.0},
                                       {52.5, 70.0, 40.0},
                                       {38.5, 50.0, 30.0},
                                       {60.0, 80.0, 45.0},
                                       {47.5, 62.5, 35.0},
                                       {55.0, 75.0, 0.0}}};
// Price per kilometre; 0.0 gives a client with no mileage charge.
constexpr std::array<double, 4> kKmPrices{0.25, 0.19, 0.30, 0.0};

// A part family: the order-number prefix, the base text, optional size variants and the price
// range that makePart draws from.
struct PartKind {
    QStringView prefix;
    QStringView description;
    QStringView sizes; ///< alternatives separated by "|", or empty
    double lowPrice;
    double highPrice;
};

// Kinds with an empty sizes string give descriptions without a size.
constexpr std::array<PartKind, 30> kPartKinds{{
    {u"KK", u"Kogelkraan messing", u"½\"|¾\"|1\"|15 mm|22 mm", 6.5, 42.0},
    {u"TK", u"Thermostaatkraan", u"15 mm|½\" haaks|½\" recht", 18.0, 65.0},
    {u"CP", u"Cv-pomp Grundfos Alpha2", u"15-40|15-60|25-60", 180.0, 420.0},
    {u"EV", u"Expansievat", u"8 l|12 l|18 l|25 l", 35.0, 140.0},
    {u"PB", u"PVC bocht 90°", u"32 mm|40 mm|50 mm|110 mm", 1.2, 9.5},
    {u"KN", u"Knelkoppeling", u"15x15|22x22|15x½\"|22x¾\"", 2.1, 14.0},
    {u"RD", u"Radiator type 22", u"600x600|600x1000|500x1400", 95.0, 380.0},
    {u"RM", u"Rookmelder 10 jr", u"", 19.95, 39.95},
    {u"KB", u"Kabel YMvK per meter", u"3x1,5 mm²|3x2,5 mm²|5x2,5 mm²", 1.15, 2.4},
    {u"GK", u"Groepenkast", u"1-fase 6 groepen|3-fase 8 groepen|3-fase 12 groepen", 240.0, 690.0},
    {u"AL", u"Aardlekautomaat", u"1P+N 16A|1P+N 20A", 38.0, 95.0},
    {u"SF", u"Sifon", u"1¼\"|1½\"", 7.5, 28.0},
    {u"AS", u"Afvoerslang", u"19 mm|25 mm", 3.5, 12.0},
    {u"FT", u"Filter voor WTW-unit", u"G4|F7", 12.0, 48.0},
    {u"VL", u"Vlotter voor stortbak", u"", 8.0, 22.0},
    {u"WV", u"Warmtewisselaar", u"", 145.0, 560.0},
    {u"BR", u"Ontsteekpen brander", u"", 14.0, 55.0},
    {u"TS", u"Thermostaat Honeywell", u"T3|T4R|Lyric", 45.0, 230.0},
    {u"MK", u"Mengkraan keuken", u"", 65.0, 310.0},
    {u"DR", u"Drukschakelaar", u"0,5-3 bar|1-5 bar", 24.0, 88.0},
    {u"ZK", u"Zekering 10x38 gG", u"6A|10A|16A", 1.8, 6.5},
    {u"LD", u"Led-armatuur", u"60x60|120 cm|rond Ø 30 cm", 39.0, 120.0},
    {u"SD", u"Stopcontact dubbel opbouw", u"", 6.9, 19.5},
    {u"KV", u"Koudemiddel R32 per kg", u"", 28.0, 65.0},
    {u"CO", u"Condensaatpomp", u"", 55.0, 160.0},
    {u"PK", u"Pakkingset", u"klein|groot", 2.5, 11.0},
    {u"SL", u"Slang RVS", u"⅜\" x 30 cm|½\" x 50 cm|¾\" x 50 cm", 6.0, 18.0},
    {u"BV", u"Boilerveiligheidsgroep", u"8 bar|6 bar", 29.0, 75.0},
    {u"DS", u"Douchethermostaat", u"", 85.0, 260.0},
    {u"VT", u"Ventilator Itho CVE", u"S2|S-ECO", 180.0, 450.0},
}};

constexpr std::array<QStringView, 24> kWork{
    u"Cv-ketel storing F28 verholpen, waakvlambeveiliging vervangen.",
    u"Jaarlijks onderhoud cv-installatie uitgevoerd, rookgasafvoer gecontroleerd.",
    u"Lekkage onder het aanrecht verholpen, sifon vervangen.",
    u"Groepenkast uitgebreid met twee groepen en een aardlekschakelaar.",
    u"Radiatoren ontlucht en installatie bijgevuld tot 1,8 bar.",
    u"Thermostaat vervangen en ingeregeld.",
    u"Airco onderhoud: filters gereinigd, koudemiddeldruk gemeten.",
    u"Verstopte afvoer ontstopt met de veer, camera-inspectie gedaan.",
    u"Nieuwe mengkraan in de keuken geplaatst.",
    u"WTW-unit: filters vervangen en inregelen volgens rapport.",
    u"Storing buitenverlichting gezocht; kabel bij de poort beschadigd, gerepareerd.",
    u"Rookmelders geplaatst in hal en overloop.",
    u"Boiler ontkalkt, veiligheidsgroep vervangen.",
    u"Dakgoot schoongemaakt en naad gekit.",
    u"Pomp maakt lawaai: lager versleten, pomp vervangen.",
    u"Keuring elektrische installatie (NEN 3140) uitgevoerd.",
    u"Condensaatafvoer van de ketel opnieuw aangelegd.",
    u"Lekkende kraan in de badkamer gerepareerd; pakkingen vervangen.",
    u"Meterkast opgeruimd en groepen gelabeld.",
    u"Vloerverwarming verdeler ingeregeld, één groep doorgespoeld.",
    u"Noodverlichting getest, twee accu's vervangen.",
    u"Drukverlies gezocht: lekkage bij radiator slaapkamer.",
    u"Koelcel controle: temperatuur 's nachts te hoog, thermostaat bijgesteld.",
    u"Werkzaamheden afgerond, klant geïnstrueerd over de bediening.",
};

constexpr std::array<QStringView, 14> kRemarks{
    u"Klant niet thuis, sleutel bij de buren opgehaald.",
    u"Onderdeel besteld, vervolgafspraak nodig.",
    u"Ketel is 17 jaar oud; vervanging geadviseerd.",
    u"Parkeren lastig, graag vergunning regelen.",
    u"Factuur naar het hoofdkantoor sturen.",
    u"Contactpersoon: vraag naar de beheerder.",
    u"Materiaal uit eigen voorraad gebruikt.",
    u"Offerte voor vervanging volgt.",
    u"Let op: hond aanwezig.",
    u"Werk onder garantie, niet factureren.",
    u"Klant wil \"zo snel mogelijk\" een vervolgafspraak.",
    u"Toegangscode poort: bij de receptie vragen.",
    u"Meterstanden genoteerd.",
    u"Storing kwam terug na 2 dagen; opnieuw bekeken.",
};

constexpr std::array<QStringView, 8> kWorkKinds{u"Onderhoud", u"Storing", u"Garantie",     u"Oplevering",
                                                u"Keuring",   u"Spoed",   u"Nacalculatie", u"Contract"};

constexpr std::array<QStringView, 8> kLocations{u"Kelder", u"Zolder",    u"Dak",       u"Technische ruimte",
                                                u"Keuken", u"Meterkast", u"Bijkeuken", u"Buitenterrein"};

// Six entries, matching devices 1 to 6. The initials are the user letters in IDs.
const std::array<Mechanic, 6> kMechanics{{
    {QStringLiteral("Jan de Vries"), QStringLiteral("JV")},
    {QStringLiteral("Pieter Bakker"), QStringLiteral("PB")},
    {QStringLiteral("Sanne Jansen"), QStringLiteral("SJ")},
    {QStringLiteral("Mohamed El Amrani"), QStringLiteral("ME")},
    {QStringLiteral("Kees van Dijk"), QStringLiteral("KD")},
    {QStringLiteral("Joëlle Smit"), QStringLiteral("JS")},
}};

// One base-62 digit: 0-9, then A-Z for 10..35, then a-z for 36..61. For example, 12 gives 'C' and
// 45 gives 'j'. Callers must keep value within 0..61, because nothing here checks the range.
QChar base62(int value)
{
    if (value < 10)
        return QChar(u'0' + value);
    if (value < 36)
        return QChar(u'A' + (value - 10));
    return QChar(u'a' + (value - 36));
}

/// "van 't Hek" at the start of a name is written "Van 't Hek".
QString capitalised(QString text)
{
    // Only the first character changes, so "de Vries" becomes "De Vries" and "van den Berg"
    // becomes "Van den Berg".
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

/// An e-mail-safe word: letters and digits only, accents dropped.
QString mailWord(const QString &text)
{
    QString out;
    // NFKD splits an accented letter into its base letter plus combining marks. The ASCII test
    // then keeps the base letter and drops the marks, so "Müller" gives "muller".
    for (QChar c : text.normalized(QString::NormalizationForm_KD)) {
        // Spaces, apostrophes and punctuation are not letters or digits, so "van 't Hek" gives
        // "vanthek". A character with no ASCII decomposition disappears entirely.
        if (c.unicode() < 128 && c.isLetterOrNumber())
            out += c.toLower();
    }
    return out;
}

/// "Van 't Hek BV" has its mail at vanthek.nl.
QString companyDomain(QString naam)
{
    // QString::remove deletes every case-sensitive match of each legal form before the name is
    // reduced to a mail word.
    for (const QStringView legal :
         {QStringView(u" B.V."), QStringView(u" BV"), QStringView(u" VOF"), QStringView(u" & Zn.")})
        naam.remove(legal.toString());
    // Capped at 24 characters. For example, "Bakker Installatietechniek BV" loses " BV", becomes
    // the 25-letter "bakkerinstallatietechniek" and is cut to "bakkerinstallatietechnie".
    return mailWord(naam).left(24);
}

// Each position is drawn separately from 0 to 9, so leading zeros occur. A count of 0 gives an
// empty string.
QString digits(Random &rnd, int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += QChar(u'0' + rnd.between(0, 9));
    return out;
}

} // namespace

// Scales to cents, rounds halves away from zero with std::round, and scales back; 3.14159 becomes
// 314.159, then 314, then 3.14.
double cents(double value) { return std::round(value * 100.0) / 100.0; }

// Appends eleven base-62 digits to the given letters. The time fields all fit in one digit each,
// except the year offset, which callers must keep within base62's range.
QString IdMaker::make(const QString &letters, const QDateTime &created)
{
    // The counter advances before use, so the first ID carries 1. After 238327, which is the
    // largest three-digit base-62 value "zzz", it wraps to 0.
    m_counter = m_counter >= 238327 ? 0 : m_counter + 1;
    const QDate d = created.date();
    const QTime t = created.time();
    QString id = letters;
    // Year minus 2000 must fall in 0..61 to give a valid digit.
    id += base62(d.year() - 2000);
    id += base62(d.month());
    id += base62(d.day());
    id += base62(t.hour());
    id += base62(t.minute());
    id += base62(t.second());
    // Milliseconds 0..999 do not fit in one digit, so they are split into ms / 20 (0..49) and ms %
    // 20 (0..19). For example, 987 ms gives 'n' then '7'.
    id += base62(t.msec() / 20);
    id += base62(t.msec() % 20);
    // The counter is written as three base-62 digits, most significant first. For example, 4000
    // gives 4000 / 3844 = 1, then 156 / 62 = 2, then 4000 % 62 = 32, which is "12W".
    id += base62(m_counter / 3844);
    id += base62(m_counter % 3844 / 62);
    id += base62(m_counter % 62);
    return id;
}

// The span refers to the constant table, so it stays valid for the whole program.
std::span<const Mechanic> mechanics() { return kMechanics; }

// The order of the draws below is part of the output for a seed. The family name and branch are
// drawn even when a fixed name is used, which keeps the rest of the sequence in step.
Client makeClient(Random &rnd, int serial)
{
    Client c;
    const QString family = rnd.pick(kFamilies);
    const QString branch = rnd.pick(kBranches);
    // The first clients include names with an apostrophe and accents, which often trip up SQL
    // and file names.
    if (serial < int(kFixedNames.size()) && (serial == 0 || rnd.chance(0.5))) {
        // Serial 0 always gets the first fixed name. Serials 1 to 11 get theirs with probability
        // 0.5, and the chance draw happens only for those serials because of the short-circuit.
        c.naam = kFixedNames[serial].toString();
    } else {
        // Forms 0 to 3 each have a one-in-nine chance. The other five values all give "Family
        // Branch BV". Form 1 puts the branch first, so the family name stays lower-case there.
        const int form = rnd.between(0, 8);
        if (form == 0)
            c.naam = capitalised(family) + QStringLiteral(" BV");
        else if (form == 1)
            c.naam = branch + QLatin1Char(' ') + family + QStringLiteral(" B.V.");
        else if (form == 2)
            c.naam = capitalised(family) + QStringLiteral(" & Zn.");
        else if (form == 3)
            c.naam = capitalised(family) + QLatin1Char(' ') + branch + QStringLiteral(" VOF");
        else
            c.naam = capitalised(family) + QLatin1Char(' ') + branch + QStringLiteral(" BV");
    }

    // About 4 in 100 clients get a Belgian postcode, town, country and VAT number instead of Dutch
    // ones.
    const bool belgian = rnd.chance(0.04);
    const QString street = rnd.pick(kStreets);
    c.adres = street + QLatin1Char(' ') + QString::number(rnd.between(1, 250));
    // In 15% of addresses the house number gets a suffix, split evenly between "a" and "-2".
    if (rnd.chance(0.15))
        c.adres += rnd.chance(0.5) ? QStringLiteral("a") : QStringLiteral("-2");
    if (belgian) {
        c.pc = QString::number(rnd.between(1000, 9999));
        c.plaats = rnd.pick(kBelgianPlaces);
        c.land = QStringLiteral("België");
        c.btwnr = QStringLiteral("BE0") + digits(rnd, 9);
    } else {
        // The Dutch postcode is four digits inside the town's range plus two letters, for example
        // "3512 KB".
        const Place &place = kPlaces[rnd.between(0, int(kPlaces.size()) - 1)];
        // "SA", "SD" and "SS" are never given out as postcode letters.
        QChar a, b;
        // Redraws both letters until the pair is allowed, so the loop always draws at least two
        // values.
        do {
            a = QChar(u'A' + rnd.between(0, 25));
            b = QChar(u'A' + rnd.between(0, 25));
        } while (a == u'S' && (b == u'A' || b == u'D' || b == u'S'));
        c.pc = QString::number(rnd.between(place.postcodeFrom, place.postcodeTo)) + QLatin1Char(' ') + a + b;
        c.plaats = place.name.toString();
        // Three in ten Dutch clients leave land empty, while Belgian clients always say "België".
        c.land = rnd.chance(0.7) ? QStringLiteral("Nederland") : QString();
        c.btwnr = QStringLiteral("NL") + digits(rnd, 9) + QStringLiteral("B01");
    }
    // Drawn separately from the company's family name. It also forms the e-mail local part, even
    // when the contact person is cleared afterwards.
    const QString contactFamily = rnd.pick(kFamilies);
    c.contactpers = (rnd.chance(0.5) ? QStringLiteral("Dhr. ") : QStringLiteral("Mevr. ")) + rnd.pick(kFirstInitials) +
                    QLatin1Char(' ') + contactFamily;
    if (rnd.chance(0.1))
        c.contactpers.clear();
    if (rnd.chance(0.9))
        c.email = (rnd.chance(0.5) ? QStringLiteral("info") : mailWord(contactFamily)) + QLatin1Char('@') +
                  companyDomain(c.naam) +
                  (c.land == QStringLiteral("België") ? QStringLiteral(".be") : QStringLiteral(".nl"));
    // The debtor number is derived from the serial, so serial 5 gives "D10005". Distinct serials
    // give distinct numbers.
    c.debnr = QStringLiteral("D%1").arg(10000 + serial);
    // The area code is a number from 10 to 79 after a leading zero, followed by seven digits, for
    // example "035-1234567".
    c.telnr = QStringLiteral("0%1-%2").arg(rnd.between(10, 79)).arg(digits(rnd, 7));
    if (rnd.chance(0.6))
        c.mobnr = QStringLiteral("06-") + digits(rnd, 8);

    const Rates &r = kRates[rnd.between(0, int(kRates.size()) - 1)];
    c.uurprijswerk = r.werk;
    c.uurprijsover = r.over;
    c.uurprijsreis = r.reis;
    // The kilometre price is drawn independently of the rate row, so a client can have a travel
    // rate of zero but still a mileage price, or the reverse.
    c.kmprijs = kKmPrices[rnd.between(0, int(kKmPrices.size()) - 1)];
    // The VAT percentage is 21 in 85% of clients and 9 otherwise.
    c.percob = rnd.chance(0.85) ? 21.0 : 9.0;
    c.prijsinc = rnd.chance(0.2);
    c.autocomp = rnd.chance(0.7);
    return c;
}

Part makePart(Random &rnd, int serial)
{
    // Each kind is equally likely, so the same kind repeats across many parts with different
    // serials.
    const PartKind &kind = kPartKinds[rnd.between(0, int(kPartKinds.size()) - 1)];
    Part p;
    // Prefix plus 10000 + serial, so serial 42 of kind "KK" gives "KK-10042".
    p.bestelnr = kind.prefix.toString() + QLatin1Char('-') + QString::number(10000 + serial);
    p.omschr = kind.description.toString();
    // The size variant is split on '|' and one is picked; a kind with no sizes keeps just its
    // description.
    if (!kind.sizes.isEmpty()) {
        const auto sizes = kind.sizes.split(u'|');
        p.omschr += QLatin1Char(' ') + sizes[rnd.between(0, int(sizes.size()) - 1)].toString();
    }
    // Prices skewed towards the cheap end of the kind's range.
    const double u = rnd.unit();
    // Squaring the unit draw puts half of all prices in the lowest quarter of the range. For
    // example, u = 0.5 on 6.5..42.0 gives 6.5 + 35.5 × 0.25 = 15.375, which rounds to 15.38.
    // Because unit() is below 1, highPrice itself is not reached.
    p.prijs = cents(kind.lowPrice + (kind.highPrice - kind.lowPrice) * u * u);
    return p;
}

QString workDone(Random &rnd)
{
    QString text = rnd.pick(kWork);
    // Each line is drawn on its own, so one text can repeat a sentence. The lines are joined with
    // '\n'.
    const int lines = rnd.between(1, 3);
    for (int i = 1; i < lines; ++i)
        text += QLatin1Char('\n') + rnd.pick(kWork);
    return text;
}

QString remark(Random &rnd) { return rnd.pick(kRemarks); }

QString workKind(Random &rnd) { return rnd.pick(kWorkKinds); }

QString projectNumber(Random &rnd, const QDate &date)
{
    // The date's year followed by a number from 1 to 250, zero-padded to three digits, so 7
    // becomes "007".
    return QStringLiteral("P%1-%2").arg(date.year()).arg(rnd.between(1, 250), 3, 10, QLatin1Char('0'));
}

// A fixed prefix plus six random digits, giving 11 characters. Nothing keeps these numbers unique.
QString orderNumber(Random &rnd) { return QStringLiteral("PO-45") + digits(rnd, 6); }

QString workLocation(Random &rnd) { return rnd.pick(kLocations); }

} // namespace klusvel::gendb
