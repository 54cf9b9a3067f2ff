/*
 * Keeps one table of the five drag sources and their control names, so the lookups in both
 * directions agree, and turns a Sleep into compact JSON bytes and back, with the source carried as
 * its control name. accepteert decides a drop from how many lines the current work order has in
 * its two part lists. sleutelVan gives a dataset's current record key as text.
 */
#include "workorder/slepen.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "data/dataset.h"
#include "workorder/bewerken.h"
#include "workorder/model.h"

namespace klusvel {

namespace {

struct BronNaam {
    SleepBron bron;
    const char16_t *naam;
};

// Each source appears once, so each lookup below finds at most one entry.
constexpr BronNaam kBronnen[] = {
    {SleepBron::Klusvel, u"CRDBGridKlusvel"},     {SleepBron::Opdrachtgever, u"CRDBGridOpdrachtgever"},
    {SleepBron::Onderdeel, u"CRDBGridOnderdeel"}, {SleepBron::Gebruikt, u"StringGridGebruikt"},
    {SleepBron::Benodigd, u"StringGridBenodigd"},
};

} // namespace

std::optional<SleepBron> sleepBron(const QString &naam)
{
    for (const BronNaam &b : kBronnen)
        if (naam == QStringView(b.naam))
            return b.bron;
    return std::nullopt;
}

QString controlNaam(SleepBron bron)
{
    for (const BronNaam &b : kBronnen)
        if (b.bron == bron)
            return QString::fromUtf16(b.naam);
    return QString();
}

QByteArray Sleep::naarBytes() const
{
    const QJsonObject o{{QStringLiteral("bron"), controlNaam(bron)},
                        {QStringLiteral("rij"), rij},
                        {QStringLiteral("bon"), bonSleutel},
                        {QStringLiteral("record"), recordSleutel}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<Sleep> Sleep::uitBytes(const QByteArray &bytes)
{
    // Bytes that are not a JSON object give an empty object, and its missing source ends in
    // nullopt; a missing rij or key only reads as 0 or empty.
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    const std::optional<SleepBron> bron = sleepBron(o.value(QStringLiteral("bron")).toString());
    if (!bron)
        return std::nullopt;
    return Sleep{*bron, o.value(QStringLiteral("rij")).toInt(), o.value(QStringLiteral("bon")).toString(),
                 o.value(QStringLiteral("record")).toString()};
}

bool accepteert(SleepDoel doel, SleepBron bron)
{
    // A part from the part list adds a line, so it needs som below kOnderdeelSlots. Moving a line
    // between the two lists leaves som as it is, so such a move is still taken when both lists
    // together are exactly full.
    const int som = werkbon().GBCnt[kLijstGebruikt] + werkbon().GBCnt[kLijstBenodigd];
    switch (doel) {
    case SleepDoel::Trash:
        return true;
    case SleepDoel::Gebruikt:
        return (bron == SleepBron::Onderdeel && som < kOnderdeelSlots) ||
               (bron == SleepBron::Benodigd && som <= kOnderdeelSlots);
    case SleepDoel::Benodigd:
        return (bron == SleepBron::Onderdeel && som < kOnderdeelSlots) ||
               (bron == SleepBron::Gebruikt && som <= kOnderdeelSlots);
    }
    return false;
}

QString sleutelVan(const Dataset &table)
{
    const Bookmark bm = table.bookmark();
    return bm.isValid() ? bm.key.toString() : QString();
}

} // namespace klusvel
