#pragma once

#include <QString>
#include <QStringList>

namespace klusvel {

/// The server database and user name of a configured account name: the name itself when it
/// contains "zarirara" (exact letter case), otherwise "zarirara_" followed by it.
QString cloudAccountName(const QString &cloudUser);

/// Points the server connection at the configured account (CloudUser, CloudWW, CloudServer). An
/// open connection stays open when nothing changed and closes when something did.
void setCloudAccount();

/// The number of consecutive work-order tables kl1, kl2, ... in `tables` (letter case ignored,
/// whole names only); kl0 does not count.
int countDeviceTables(const QStringList &tables);

/// The device count of the connected server; 0 when the connection is not open. Throws when the
/// table list can't be read.
int Bepaal_Max_Sync();

/// The start-up login without its window: sets LogInConnect and, on success, MaxSyncDev (never
/// above the ten devices the device list holds). True on success; a failure is not reported.
bool loginCloud();

/// The connection test with the account typed in the settings dialog: CloudUser becomes
/// strip_kzr(gebruiker), CloudWW the password, both kept in memory only. Returns the message to
/// show; MaxSyncDev is set on success and kept on failure; LogInConnect is left alone.
QString testConnectCloud(const QString &gebruiker, const QString &wachtwoord);

} // namespace klusvel
