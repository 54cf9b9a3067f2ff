/*
 * Turns synchronisation errors, records, devices and counts into Dutch text for the user, and
 * hands messages to syncMelding or to standard error. serverReden first asks verbindingWeg, then
 * maps the error's code string to a reason.
 */
#include "sync/syncmeldingen.h"

#include <cstdio>

#include <QLocale>

#include "data/errors.h"
#include "data/globals.h"
#include "sync/servertables.h"

using namespace Qt::StringLiterals;

namespace klusvel {

void meld(const QString &tekst)
{
    if (syncMelding)
        syncMelding(tekst);
    else
        std::fprintf(stderr, "Klusvel DeskTop: %s\n", qPrintable(tekst));
}

bool verbindingWeg(const DatabaseError &error)
{
    // A ConnectionLostError counts as gone whatever its code; any other error is judged by its
    // code string alone.
    if (dynamic_cast<const ConnectionLostError *>(&error))
        return true;
    const QString &c = error.code();
    // Gone, never reached, or silent past the time-out.
    return c == u"2002" || c == u"2003" || c == u"2005" || c == u"2006" || c == u"2013" || c == u"4031";
}

QString serverReden(const DatabaseError &error)
{
    if (verbindingWeg(error))
        return u"de verbinding met de server is verbroken of de server antwoordt niet"_s;
    const QString &c = error.code();
    if (c == u"1146")
        return u"een tabel ontbreekt op de server"_s;
    if (c == u"1054")
        return u"een kolom ontbreekt in een tabel op de server"_s;
    if (c == u"1044" || c == u"1045" || c == u"1142" || c == u"1143")
        return u"de server staat dit niet toe voor dit account"_s;
    if (c == u"1366" || c == u"1267" || c == u"1300")
        return u"een tekst bevat tekens die de tabel op de server niet kan bewaren"_s;
    if (c == u"1406" || c == u"1264")
        return u"een waarde is te groot voor de tabel op de server"_s;
    if (c == u"1153" || c == u"1301" || c == u"2020")
        return u"een record is groter dan de server toelaat (max_allowed_packet)"_s;
    // Any code not listed above, an empty one included, gets this general reason.
    return u"de server meldde een fout (de technische melding staat in de foutuitvoer van het programma)"_s;
}

QString recordNaam(const RecordKind &kind, const QString &label)
{
    const QString l = label.trimmed();
    // A blank or all-space label names the record by its missing field; labelField "bonnr" shows
    // as "nummer", so a kind "werkbon" gives "werkbon zonder nummer".
    if (l.isEmpty())
        return kind.enkelvoud + u" zonder "_s + (kind.labelField == u"bonnr" ? u"nummer"_s : kind.labelField);
    return kind.enkelvoud + u' ' + l;
}

QString apparaatNaam(int device)
{
    // A number outside 0..kMaxDevices, a negative one included, is not looked up and reads as
    // nameless: -1 gives "apparaat -1".
    const QString naam = device >= 0 && device <= kMaxDevices
                             ? syncState().SyncDevs[static_cast<std::size_t>(device)].naam.trimmed()
                             : QString();
    if (naam.isEmpty())
        return u"apparaat %1"_s.arg(device);
    return u"apparaat \u201C%1\u201D (%2)"_s.arg(naam).arg(device);
}

QString aantal(qsizetype n)
{
    // Always the Dutch grouping, whatever locale the program runs under.
    static const QLocale nl(QLocale::Dutch, QLocale::Netherlands);
    return nl.toString(static_cast<qlonglong>(n));
}

QString aantalRecords(const RecordKind &kind, qsizetype n)
{
    // Only exactly 1 takes the singular; 0 takes the plural.
    return aantal(n) + u' ' + (n == 1 ? kind.enkelvoud : kind.meervoud);
}

} // namespace klusvel
