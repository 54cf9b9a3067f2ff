#pragma once

#include <array>

#include <QString>

namespace klusvel {

/// The settings held in memory; read at start-up from "klusvel.ini" in the data folder and
/// written back by the settings dialog's OK. Each key is defined next to its member in
/// eigenschappen.cpp. A fresh value holds what the process starts with, before the file is read.
struct Settings {
    /// The database file as configured ("DB"/"Database"); ResultDB (globals.h) is the file in use.
    QString dbkl;
    /// Server account name ("CLOUD"/"User"), already passed through strip_kzr.
    QString CloudUser;
    /// Server password. Its home is the desktop's secret store (kSecretService, one entry per
    /// user@server); the store's value wins over one in the settings file. A password that an older
    /// version left in "CLOUD"/"WW" is moved into the store, and the key is emptied at the next save
    /// once the store holds it. Without a usable store a password already in "WW" stays there in the
    /// clear (the user is told once where), and a new one is kept only in memory until the program
    /// closes; the program never writes a password into the file that was not there.
    QString CloudWW;
    /// Server host name ("CLOUD"/"SERVER").
    QString CloudServer;
    /// Download the inbox automatically ("CLOUD"/"AutoSyncDown").
    bool AutoSyncDown = false;
    /// Upload a record after each post ("CLOUD"/"AutoSyncUp").
    bool AutoSyncUp = false;
    /// The three footer lines of the work-order report, footers[1] to footers[3]; footers[0] is unused.
    std::array<QString, 4> footers;
    /// Path of the company logo picture ("COMPANY"/"LOGO").
    QString bedrijfslogo;
    /// Subject, greeting, body line and closing of a mail ("MAIL").
    QString MailOnderwerp;
    QString MailAanhef;
    QString MailRegel;
    QString MailAfsluiting;
    /// 0: show a new mail; 1: send it at once.
    int MailActie = 0;
    /// The system's sendmail interface, which sends a mail at once ("MAIL"/"SENDMAIL").
    QString Sendmail = QStringLiteral("/usr/sbin/sendmail");
    /// Where the single work-order PDF goes: 0 the export folder, 1 the client's mailbox folder.
    int Mailopslag = 1;
    /// Work-order numbering method: 0 "Standaard", 1 "Prefix".
    int BonnrMth = 0;
    /// The prefix of numbering method 1.
    QString BonnrPrefix;
    /// "Vaste Lengte": numbers of fixed length.
    bool BonnrLengte = false;
    /// "Gebruik ontbrekende nrs": reuse missing numbers.
    bool BonnrVul = false;
    /// Where in the report folder a newly chosen logo is to be written; empty until the settings
    /// dialog's logo picker sets it, and kept for the rest of the run.
    QString Bedrijfslogotemp;
};

/// The settings of the process.
Settings &eigenschappen();

/// The server host used when the settings file names none.
inline const QString kStandaardServer = QStringLiteral("localhost");
/// Service name under which the server password is kept in the desktop's secret store.
inline const QString kSecretService = QStringLiteral("Klusvel DeskTop");

/// Path of the settings file: Datapad + "klusvel.ini".
QString settingsFile();

/// Reads the settings file into eigenschappen(); a missing file or key gives the default.
/// Fetches the server password from the secret store (moving a password still found in the file
/// there).
void Init_Eigenschappen();
/// Writes every key from eigenschappen(); throws Error("Unable to write to <path>") when the file
/// can't be written. The password goes to the secret store, never into the file.
void Save_Eigenschappen();
/// Drops the first 8 characters when "kstrune_" occurs anywhere in the text.
QString strip_kzr(const QString &inp);

} // namespace klusvel
