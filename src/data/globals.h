#pragma once

#include <array>
#include <memory>

#include <QObject>
#include <QString>

#include "data/backup.h"
#include "data/dataset.h"
#include "data/filelock.h"

class QSqlQuery;

namespace klusvel {

/// The folders and the database file in use, set once at start-up (lees_BasisPad, then the
/// database choice). Each folder path ends in "/".
struct Paths {
    QString Basispad;
    QString Datapad;
    QString Rapportpad;
    QString Exportpad;
    QString Mailboxpad;
    QString Manualpad;
    /// The database file in use.
    QString ResultDB;
};

/// The paths of the process.
Paths &paths();

/// One entry of the device list: entry 0 is this desktop, 1 to 10 the mechanics' devices.
struct TSyncDev {
    QString naam;
    bool actief = false;
};
inline constexpr int kMaxDevices = 10;

/// The synchronisation state shared by several windows.
struct SyncState {
    std::array<TSyncDev, kMaxDevices + 1> SyncDevs;
    /// Number of consecutive device tables found on the server from device 1 on; never above 10.
    int MaxSyncDev = 0;
    /// True once the start-up login to the server succeeded; never changed afterwards.
    bool LogInConnect = false;
};

/// The synchronisation state of the process.
SyncState &syncState();

/// Name of the Qt SQL connection of the local database (`kldb`).
inline const QString kLocalConnection = QStringLiteral("kldb");

/// The columns that later versions added; the start-up adds each one that is missing, in this order.
struct UpgradeColumn {
    const char *table;
    const char *column;
    const char *type;
};
inline constexpr std::array<UpgradeColumn, 21> kUpgradeColumns{{
    {"opdrachtgever", "uurprijswerk", "FLOAT(10,2)"},
    {"opdrachtgever", "uurprijsover", "FLOAT(10,2)"},
    {"opdrachtgever", "uurprijsreis", "FLOAT(10,2)"},
    {"opdrachtgever", "kmprijs", "FLOAT(10,2)"},
    {"opdrachtgever", "percob", "FLOAT(10,2)"},
    {"opdrachtgever", "autocomp", "BOOLEAN"},
    {"opdrachtgever", "prijsinc", "BOOLEAN"},
    {"bon", "uurprijswerk", "FLOAT(10,2)"},
    {"bon", "uurprijsover", "FLOAT(10,2)"},
    {"bon", "uurprijsreis", "FLOAT(10,2)"},
    {"bon", "kmprijs", "FLOAT(10,2)"},
    {"bon", "percob", "FLOAT(10,2)"},
    {"bon", "autocomp", "BOOLEAN"},
    {"bon", "prijsinc", "BOOLEAN"},
    {"bon", "monteur", "CHAR(50)"},
    {"bon", "numnodig", "INTEGER(2)"},
    {"bon", "intdev", "INTEGER(2)"},
    {"bon", "intbon", "INTEGER(10)"},
    {"bon", "synced", "BOOLEAN"},
    {"opdrachtgever", "synced", "BOOLEAN"},
    {"onderdeel", "synced", "BOOLEAN"},
}};

/// The data module: owns the local database connection and every table on it. Never shown.
class TFGlobals final : public QObject {
    Q_OBJECT

public:
    explicit TFGlobals(QObject *parent = nullptr);
    ~TFGlobals() override;

    Dataset Bontable;
    Dataset OpdrachtgeverTable;
    Dataset OnderdeelTable;
    Dataset HulpTable;
    Dataset DevBonNrTable;

    void Initialiseer_DB();
    void check_update_db();
    void maak_veld(const QString &tbnm, const QString &vld, const QString &tp);
    void Open_Tabellen();
    void Sluit_Tabellen();
    /// The day's backup through the engine's online backup; a copy that fails or is not sound
    /// leaves the earlier backups as they were and is told once per run. `progress` is told how
    /// far it is (see BackupProgress).
    void BackUp_DB(const BackupProgress &progress = {});
    /// Removes what a backup of the database in use left behind when its program was killed.
    void removeStaleBackupFiles() const;
    /// The path BackUp_DB copies to for a given day of the month (equal to the database path
    /// when there is no ".db3" in it).
    static QString backupPath(const QString &database, int dayOfMonth);
    /// Runs VACUUM; the open tables come back on the same current records.
    void Vacuum();
    /// What PRAGMA quick_check finds wrong with a database file; empty when it is sound.
    static QString checkDatabase(const QString &path);
    /// Closes the connection (the tables with it).
    void disconnect();

    /// The record hooks of the three list tables, for datasets of their own (the tests' lists):
    /// after opening, the fields a list hides and the money format; after an edit, synced cleared.
    static void BontableAfterOpen(Dataset &table);
    static void OpdrachtgeverTableAfterOpen(Dataset &table);
    static void OnderdeelTableAfterOpen(Dataset &table);
    static void clearSynced(Dataset &table);

private:
    static void giveNewId(Dataset &table);
    /// Connects kldb to ResultDB after checking that it is a Klusvel database this program alone
    /// has open and can write; throws DatabaseError with a Dutch text naming the file otherwise.
    void connectLocalDatabase();
    [[noreturn]] static void throwUpgradeError(const QSqlQuery &query);

    QString m_connectedPath;         ///< the database file the connection is open on
    bool m_toldBackupFailed = false; ///< the user heard once that a backup was not made
    FileLock m_databaseLock;         ///< one program per database file, whatever base folder names it
};

/// The single instance, created second at start-up.
inline TFGlobals *FGlobals = nullptr;

} // namespace klusvel
