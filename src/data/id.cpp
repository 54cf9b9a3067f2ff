/*
 * Builds 15-character record IDs: the four identity letters, then eleven base-62 digits for the
 * date, the time and a counter. m_id advances the shared V_IDTELLER and then builds; m_id_batch
 * builds for any counter it is given.
 */
#include "data/id.h"

#include "data/errors.h"

namespace klusvel {

qint32 V_IDTELLER = 0;
TLOCATIE V_Locatie;
TMACHINE V_Machine;
TGEBRUIKER V_Gebruiker;

namespace {

constexpr qint32 kDigitBase = 62;
constexpr qint32 kDigitBaseSquared = kDigitBase * kDigitBase;

// Every digit goes through a 16-bit unsigned value, so a negative piece (a year before 2000, a
// negative counter) wraps to a large number and ends in the overflow error instead of a wrong digit.
QChar digit(qint64 value) { return encodeDigit(static_cast<quint16>(value)); }

} // namespace

TIDBIT encodeDigit(quint16 inp)
{
    if (inp < 10)
        return QChar(u'0' + inp);
    if (inp < 36)
        return QChar(u'A' + (inp - 10));
    if (inp < 62)
        return QChar(u'a' + (inp - 36));
    throw Error(QStringLiteral("ID overflow %1 ").arg(inp));
}

TID m_id(const TLOCATIE &locatie, const TMACHINE &machine, const TGEBRUIKER &gebruiker, const QDateTime &datumtijd)
{
    ++V_IDTELLER;
    // The counter wraps from 238327 back to 0, not to 1.
    if (V_IDTELLER > kMaxIdTeller)
        V_IDTELLER = 0;
    return m_id_batch(locatie, machine, gebruiker, datumtijd, V_IDTELLER);
}

TID m_id_batch(const TLOCATIE &locatie, const TMACHINE &machine, const TGEBRUIKER &gebruiker,
               const QDateTime &datumtijd, qint32 teller)
{
    // left only cuts a longer text; a shorter one fails the check below.
    const QString loc = locatie.left(kLocatieWidth);
    const QString mach = machine.left(kMachineWidth);
    const QString user = gebruiker.left(kGebruikerWidth);
    if (loc.size() != kLocatieWidth || mach.size() != kMachineWidth || user.size() != kGebruikerWidth)
        throw Error(QStringLiteral("lengte locatie, machine of gebruikerstring niet voldoende \"%1\" \"%2\" \"%3\" ")
                        .arg(loc, mach, user));

    const QDate date = datumtijd.date();
    const QTime time = datumtijd.time();
    const int msec = time.msec();

    // Four letters and eleven digits make the 15 characters reserved.
    TID id = loc + mach + user;
    id.reserve(15);
    // Only the years 2000 to 2061 fit one digit: 2024 gives 24, "O".
    id += digit(date.year() - 2000);
    id += digit(date.month());
    id += digit(date.day());
    id += digit(time.hour());
    id += digit(time.minute());
    id += digit(time.second());
    // Milliseconds take two digits: 999 gives 49 ("n") and 19 ("J").
    id += digit(msec / 20);
    id += digit(msec % 20);
    // The counter takes three digits: 238327 is 61·3844 + 61·62 + 61, "zzz".
    id += digit(teller / kDigitBaseSquared);
    id += digit((teller % kDigitBaseSquared) / kDigitBase);
    id += digit(teller % kDigitBase);
    return id;
}

} // namespace klusvel
