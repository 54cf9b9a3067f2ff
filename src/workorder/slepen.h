#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace klusvel {

class Dataset;

// What may be dragged where on the main window, and what a drop does. The five sources and three
// targets are named by their controls' names.

enum class SleepBron { Klusvel, Opdrachtgever, Onderdeel, Gebruikt, Benodigd };
enum class SleepDoel { Gebruikt, Benodigd, Trash };

/// The source of a control name ("CRDBGridOnderdeel", "StringGridGebruikt", ...).
std::optional<SleepBron> sleepBron(const QString &controlNaam);
QString controlNaam(SleepBron bron);

/// What a drag carries: where it started, the part row it took (parts grids), and the keys of the
/// work order and of the list record current when it started, so a drop can tell that they are
/// still the same.
struct Sleep {
    SleepBron bron = SleepBron::Klusvel;
    int rij = 0;
    QString bonSleutel;
    QString recordSleutel;

    QByteArray naarBytes() const;
    static std::optional<Sleep> uitBytes(const QByteArray &bytes);
};

/// The program's own drag data type.
inline const QString kSleepMime = QStringLiteral("application/x-klusvel-sleep");

/// Whether `doel` takes a drag from `bron` with the part lists as they are now: a part from the part
/// list while the two lists have a slot free; a line from the other parts grid; anything on the trash.
bool accepteert(SleepDoel doel, SleepBron bron);

/// The key of the dataset's current record as text; empty when there is none.
QString sleutelVan(const Dataset &table);

} // namespace klusvel
