#include "data/eigenschappen.h"

#include <variant>
#include <vector>

#include <QDir>
#include <QEventLoop>
#include <QHash>
#include <QLatin1StringView>
#include <QVariant>

#include <qt6keychain/keychain.h>

#include "data/globals.h"
#include "data/inifile.h"
#include "data/meldingen.h"

namespace klusvel {

namespace {

/// What "CLOUD"/"WW" holds. Older versions kept the password there in the clear; it is moved into
/// the secret store, and the key is emptied only once the store has taken the password. Without a
/// store the key keeps the password, so that the next start can still log in.
QString g_fileWW;

/// One key of the settings file and the variable it fills, in the order of the file.
struct Setting {
    QLatin1StringView section;
    QLatin1StringView key;
    std::variant<QString *, int *, bool *> variable;
    QVariant standaard;
};

std::vector<Setting> settingsTable()
{
    using L = QLatin1StringView;
    return {
        {L("DB"), L("Database"), &dbkl, QString(Basispad + QStringLiteral("db/klusvelx.db3"))},
        {L("CLOUD"), L("User"), &CloudUser, QString()},
        {L("CLOUD"), L("WW"), &g_fileWW, QString()},
        {L("CLOUD"), L("SERVER"), &CloudServer, kStandaardServer},
        {L("CLOUD"), L("AutoSyncDown"), &AutoSyncDown, false},
        {L("CLOUD"), L("AutoSyncUp"), &AutoSyncUp, false},
        {L("COMPANY"), L("F1"), &footers[1], QString()},
        {L("COMPANY"), L("F2"), &footers[2], QString()},
        {L("COMPANY"), L("F3"), &footers[3], QString()},
        {L("COMPANY"), L("LOGO"), &bedrijfslogo, QString()},
        {L("MAIL"), L("ONDERWERP"), &MailOnderwerp, QStringLiteral("Klusvel")},
        {L("MAIL"), L("AANHEF"), &MailAanhef, QStringLiteral("Geachte heer/mevrouw")},
        {L("MAIL"), L("REGEL"), &MailRegel, QStringLiteral("Bijgesloten uw klusvel.")},
        {L("MAIL"), L("AFSLUITING"), &MailAfsluiting, QStringLiteral("Met vriendelijke groeten,")},
        {L("MAIL"), L("ACTIE"), &MailActie, 0},
        {L("MAIL"), L("OPSLAG"), &Mailopslag, 1},
        {L("MAIL"), L("SENDMAIL"), &Sendmail, QStringLiteral("/usr/sbin/sendmail")},
        {L("BONNR"), L("MTH"), &BonnrMth, 0},
        {L("BONNR"), L("PREFIX"), &BonnrPrefix, QStringLiteral("2019")},
        {L("BONNR"), L("LENGTE"), &BonnrLengte, false},
        {L("BONNR"), L("VUL"), &BonnrVul, false},
    };
}

// --- The server password in the desktop's secret store ----------------------------------------

enum class SecretStatus { Found, Missing, Unavailable };

/// Runs a keychain job to its end. A job may finish inside start() (no session bus, for one), so
/// the loop only runs when it has not. User input waits meanwhile, so no second OK can start a save
/// inside this one.
QKeychain::Error runJob(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&]() {
        done = true;
        loop.quit();
    });
    job.start();
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return job.error();
}

/// The entry of the current account: one password per server and user.
QString secretKey() { return CloudUser + QLatin1Char('@') + CloudServer; }

SecretStatus readSecret(const QString &key, QString *value)
{
    QKeychain::ReadPasswordJob job(kSecretService);
    job.setKey(key);
    switch (runJob(job)) {
    case QKeychain::NoError:
        *value = job.textData();
        return SecretStatus::Found;
    case QKeychain::EntryNotFound:
        return SecretStatus::Missing;
    default:
        return SecretStatus::Unavailable;
    }
}

/// Stores the value, or removes the entry for an empty one; false when the store can't be used.
bool writeSecret(const QString &key, const QString &value)
{
    if (value.isEmpty()) {
        QKeychain::DeletePasswordJob job(kSecretService);
        job.setKey(key);
        const QKeychain::Error e = runJob(job);
        return e == QKeychain::NoError || e == QKeychain::EntryNotFound;
    }
    QKeychain::WritePasswordJob job(kSecretService);
    job.setKey(key);
    job.setTextData(value);
    return runJob(job) == QKeychain::NoError;
}

/// What the secret store holds per entry as far as this run knows, so an unchanged password is
/// not written again on every save.
QHash<QString, QString> g_storedSecrets;
bool g_toldWhereKept = false;

/// Puts CloudWW into the secret store; true when the store holds it now.
bool storePassword()
{
    const QString key = secretKey();
    const auto known = g_storedSecrets.constFind(key);
    if (known != g_storedSecrets.constEnd() ? *known == CloudWW : CloudWW.isEmpty())
        return true;
    if (!writeSecret(key, CloudWW))
        return false;
    g_storedSecrets.insert(key, CloudWW);
    return true;
}

/// Without a usable store the user hears once where the password is kept.
void tellWherePasswordIsKept()
{
    if (g_toldWhereKept)
        return;
    g_toldWhereKept = true;
    if (g_fileWW.isEmpty())
        Toon_Melding(QStringLiteral("Het wachtwoord kon niet veilig bewaard worden. "
                                    "Het blijft alleen bewaard tot het programma sluit."));
    else
        Toon_Melding(QStringLiteral("Het wachtwoord kon niet veilig bewaard worden. Het blijft onversleuteld "
                                    "bewaard in %1 (sectie [CLOUD], sleutel WW).")
                         .arg(QDir::toNativeSeparators(settingsFile())));
}

} // namespace

QString settingsFile() { return Datapad + QStringLiteral("klusvel.ini"); }

QString strip_kzr(const QString &inp)
{
    if (inp.contains(QLatin1String("kstrune_")))
        return inp.mid(8);
    return inp;
}

void Init_Eigenschappen()
{
    // One pass over the file; the object is released at the end of the routine.
    const IniFile ini(settingsFile());
    for (const Setting &s : settingsTable()) {
        std::visit(
            [&](auto *variable) {
                using T = std::remove_pointer_t<decltype(variable)>;
                if constexpr (std::is_same_v<T, QString>)
                    *variable = ini.readString(s.section, s.key, s.standaard.toString());
                else if constexpr (std::is_same_v<T, int>)
                    *variable = ini.readInteger(s.section, s.key, s.standaard.toInt());
                else
                    *variable = ini.readBool(s.section, s.key, s.standaard.toBool());
            },
            s.variable);
    }
    CloudUser = strip_kzr(CloudUser);

    QString stored;
    switch (readSecret(secretKey(), &stored)) {
    case SecretStatus::Found:
        // The store has the account's password; a value left in the file is older.
        CloudWW = stored;
        g_storedSecrets.insert(secretKey(), stored);
        break;
    case SecretStatus::Missing:
        // A password from an older version goes into the store; the next save empties the key.
        g_storedSecrets.insert(secretKey(), QString());
        CloudWW = g_fileWW;
        if (!storePassword())
            tellWherePasswordIsKept();
        break;
    case SecretStatus::Unavailable:
        CloudWW = g_fileWW;
        if (!CloudWW.isEmpty())
            tellWherePasswordIsKept();
        break;
    }
}

void Save_Eigenschappen()
{
    // The store first: the key in the file is emptied only once the store holds the password.
    const bool inStore = storePassword();
    if (inStore)
        g_fileWW.clear();
    else if (!g_fileWW.isEmpty())
        g_fileWW = CloudWW; // the file already kept it; it keeps the one in use
    IniFile ini(settingsFile());
    for (const Setting &s : settingsTable()) {
        std::visit(
            [&](auto *variable) {
                using T = std::remove_pointer_t<decltype(variable)>;
                if constexpr (std::is_same_v<T, QString>)
                    ini.writeString(s.section, s.key, *variable);
                else if constexpr (std::is_same_v<T, int>)
                    ini.writeInteger(s.section, s.key, *variable);
                else
                    ini.writeBool(s.section, s.key, *variable);
            },
            s.variable);
    }
    if (!inStore)
        tellWherePasswordIsKept();
}

} // namespace klusvel
