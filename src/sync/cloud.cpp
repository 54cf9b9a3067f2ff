#include "sync/cloud.h"

#include <algorithm>

#include "data/eigenschappen.h"
#include "data/globals.h"
#include "sync/tabelfunc.h"

using namespace Qt::StringLiterals;

namespace klusvel {

QString cloudAccountName(const QString &cloudUser)
{
    if (cloudUser.contains(u"zarirara"_s, Qt::CaseSensitive))
        return cloudUser;
    return u"zarirara_"_s + cloudUser;
}

void setCloudAccount()
{
    CloudConnection &cloud = UniConnectionCloud();
    const QString account = cloudAccountName(eigenschappen().CloudUser);
    cloud.setDatabase(account);
    cloud.setUsername(account);
    cloud.setPassword(eigenschappen().CloudWW);
    cloud.setServer(eigenschappen().CloudServer);
}

int countDeviceTables(const QStringList &tables)
{
    int n = 1;
    while (tables.contains(u"kl"_s + QString::number(n), Qt::CaseInsensitive))
        ++n;
    return n - 1;
}

int Bepaal_Max_Sync()
{
    CloudConnection &cloud = UniConnectionCloud();
    if (!cloud.connected())
        return 0;
    return countDeviceTables(cloud.tables());
}

namespace {

/// Connects and counts the devices; throws when either fails. The device list and every upload
/// loop stop at device 10, so a larger server count is stored as 10.
int connectAndCount()
{
    UniConnectionCloud().connect();
    return std::min(Bepaal_Max_Sync(), kMaxDevices);
}

} // namespace

bool loginCloud()
{
    setCloudAccount();
    try {
        syncState().MaxSyncDev = connectAndCount();
        syncState().LogInConnect = true;
    } catch (...) {
        // The welcome window's first line is the only report of a failed login.
        syncState().LogInConnect = false;
    }
    return syncState().LogInConnect;
}

QString testConnectCloud(const QString &gebruiker, const QString &wachtwoord)
{
    eigenschappen().CloudUser = strip_kzr(gebruiker);
    eigenschappen().CloudWW = wachtwoord;
    setCloudAccount();
    try {
        syncState().MaxSyncDev = connectAndCount();
        return u"Verbinding met server OK. "_s + QString::number(syncState().MaxSyncDev);
    } catch (...) {
        return u"Geen verbinding met server"_s;
    }
}

} // namespace klusvel
