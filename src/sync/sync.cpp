/*
 * Loads and stores the device list in syncState().SyncDevs through section "SYNC" of the settings
 * file, with one name key "DEV<n>" and one flag key "ACT<n>" per slot. Slot 0 is this desktop.
 */
#include "sync/sync.h"

#include "data/eigenschappen.h"
#include "data/globals.h"
#include "data/inifile.h"

namespace klusvel {

namespace {

const QString kSection = QStringLiteral("SYNC");

QString naamKey(int i) { return QStringLiteral("DEV%1").arg(i); }
QString actiefKey(int i) { return QStringLiteral("ACT%1").arg(i); }

} // namespace

void Init_Sync()
{
    // One read pass; the object is released at the end of the routine.
    const IniFile ini(settingsFile());
    syncState().SyncDevs[0].naam = ini.readString(kSection, naamKey(0), QStringLiteral("Kantoor"));
    // The loop starts at 1, so slot 0's flag is written by Save_Sync but never read back.
    for (int i = 1; i <= kMaxDevices; ++i) {
        syncState().SyncDevs[i].naam = ini.readString(kSection, naamKey(i), QString());
        syncState().SyncDevs[i].actief = ini.readBool(kSection, actiefKey(i), false);
    }
}

void Save_Sync()
{
    IniFile ini(settingsFile());
    for (int i = 0; i <= kMaxDevices; ++i) {
        ini.writeString(kSection, naamKey(i), syncState().SyncDevs[i].naam);
        ini.writeBool(kSection, actiefKey(i), syncState().SyncDevs[i].actief);
    }
}

} // namespace klusvel
