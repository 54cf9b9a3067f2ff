#pragma once

#include <vector>

#include <QList>
#include <QString>

namespace klusvel {

struct RecordKind;

/// A saved record that did not reach a device: the kind's table prefix, its `id` and the device.
struct Onverzonden {
    QString prefix;
    QString id;
    int device = 0;
    friend bool operator==(const Onverzonden &, const Onverzonden &) = default;
};

/// The records whose upload failed because the server could not be reached, kept in the data
/// folder ("onverzonden.txt", one record and device a line) so that they go out after a restart
/// too. The list follows the data folder in use; without one it lives in memory only.
class OnverzondenLijst final {
public:
    /// Adds `id` for each of `devices` (once each).
    void add(const RecordKind &kind, const QString &id, const QList<int> &devices);
    /// The record reached the device.
    void remove(const Onverzonden &entry);
    bool contains(const Onverzonden &entry);
    bool isEmpty();
    std::vector<Onverzonden> entries();
    /// Empties the list, its file included.
    void forget();

private:
    void follow();
    void save();

    QString m_path;
    bool m_loaded = false;
    std::vector<Onverzonden> m_entries;
};

/// The program's list.
OnverzondenLijst &onverzonden();

} // namespace klusvel
