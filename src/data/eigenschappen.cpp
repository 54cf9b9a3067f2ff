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
        {L("DB"), L("Database"), &eigenschappen().dbkl, QString(paths().Basispad + QStringLiteral("db/klusvelx.db3"))},
        {L("CLOUD"), L("User"), &eigenschappen().CloudUser, QString()},
        {L("CLOUD"), L("WW"), &g_fileWW, QString()},
        {L("CLOUD"), L("SERVER"), &eigenschappen().CloudServer, kStandaardServer},
        {L("CLOUD"), L("AutoSyncDown"), &eigenschappen().AutoSyncDown, false},
        {L("CLOUD"), L("AutoSyncUp"), &eigenschappen().AutoSyncUp, false},
        {L("COMPANY"), L("F1"), &eigenschappen().footers[1], QString()},
        {L("COMPANY"), L("F2"), &eigenschappen().footers[2], QString()},
        {L("COMPANY"), L("F3"), &eigenschappen().footers[3], QString()},
        {L("COMPANY"), L("LOGO"), &eigenschappen().bedrijfslogo, QString()},
        {L("MAIL"), L("ONDERWERP"), &eigenschappen().MailOnderwerp, QStringLiteral("Klusvel")},
        {L("MAIL"), L("AANHEF"), &eigenschappen().MailAanhef, QStringLiteral("Geachte heer/mevrouw")},
        {L("MAIL"), L("REGEL"), &eigenschappen().MailRegel, QStringLiteral("Bijgesloten uw klusvel.")},
        {L("MAIL"), L("AFSLUITING"), &eigenschappen().MailAfsluiting, QStringLiteral("Met vriendelijke groeten,")},
        {L("MAIL"), L("ACTIE"), &eigenschappen().MailActie, 0},
        {L("MAIL"), L("OPSLAG"), &eigenschappen().Mailopslag, 1},
        {L("MAIL"), L("SENDMAIL"), &eigenschappen().Sendmail, QStringLiteral("/usr/sbin/sendmail")},
        {L("BONNR"), L("MTH"), &eigenschappen().BonnrMth, 0},
        {L("BONNR"), L("PREFIX"), &eigenschappen().BonnrPrefix, QStringLiteral("2019")},
        {L("BONNR"), L("LENGTE"), &eigenschappen().BonnrLengte, false},
        {L("BONNR"), L("VUL"), &eigenschappen().BonnrVul, false},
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
QString secretKey() { return eigenschappen().CloudUser + QLatin1Char('@') + eigenschappen().CloudServer; }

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
    if (known != g_storedSecrets.constEnd() ? *known == eigenschappen().CloudWW : eigenschappen().CloudWW.isEmpty())
        return true;
    if (!writeSecret(key, eigenschappen().CloudWW))
        return false;
    g_storedSecrets.insert(key, eigenschappen().CloudWW);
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

Settings &eigenschappen()
{
    static Settings instance;
    return instance;
}

QString settingsFile() { return paths().Datapad + QStringLiteral("klusvel.ini"); }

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
    eigenschappen().CloudUser = strip_kzr(eigenschappen().CloudUser);

    QString stored;
    switch (readSecret(secretKey(), &stored)) {
    case SecretStatus::Found:
        // The store has the account's password; a value left in the file is older.
        eigenschappen().CloudWW = stored;
        g_storedSecrets.insert(secretKey(), stored);
        break;
    case SecretStatus::Missing:
        // A password from an older version goes into the store; the next save empties the key.
        g_storedSecrets.insert(secretKey(), QString());
        eigenschappen().CloudWW = g_fileWW;
        if (!storePassword())
            tellWherePasswordIsKept();
        break;
    case SecretStatus::Unavailable:
        eigenschappen().CloudWW = g_fileWW;
        if (!eigenschappen().CloudWW.isEmpty())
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
        g_fileWW = eigenschappen().CloudWW; // the file already kept it; it keeps the one in use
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
