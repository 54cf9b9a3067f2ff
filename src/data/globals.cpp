#include "data/globals.h"

#include <vector>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include "data/backup.h"
#include "data/errors.h"
#include "data/id.h"
#include "data/meldingen.h"

namespace klusvel {

Paths &paths()
{
    static Paths instance;
    return instance;
}

SyncState &syncState()
{
    static SyncState instance;
    return instance;
}

namespace {

const QString kMoneyFormat = QStringLiteral("#,##0.00");

QStringList numbered(const QString &stem, int from, int to)
{
    QStringList names;
    for (int i = from; i <= to; ++i)
        names << stem + QString::number(i);
    return names;
}

void hide(Dataset &table, const QStringList &fields)
{
    for (const QString &f : fields)
        table.setFieldVisible(f, false);
}

} // namespace

TFGlobals::TFGlobals(QObject *parent)
    : QObject(parent), Bontable(QStringLiteral("Bontable"), kLocalConnection),
      OpdrachtgeverTable(QStringLiteral("OpdrachtgeverTable"), kLocalConnection),
      OnderdeelTable(QStringLiteral("OnderdeelTable"), kLocalConnection),
      HulpTable(QStringLiteral("HulpTable"), kLocalConnection),
      DevBonNrTable(QStringLiteral("DevBonNrTable"), kLocalConnection)
{
    setObjectName(QStringLiteral("FGlobals"));
    Bontable.setTableName(QStringLiteral("bon"));
    Bontable.setIndexFieldName(QStringLiteral("id"));
    // Work orders may share an id (two devices, one number): updates touching no or several rows pass.
    Bontable.setStrictUpdate(false);
    OpdrachtgeverTable.setTableName(QStringLiteral("opdrachtgever"));
    OpdrachtgeverTable.setIndexFieldName(QStringLiteral("id"));
    OnderdeelTable.setTableName(QStringLiteral("onderdeel"));
    OnderdeelTable.setIndexFieldName(QStringLiteral("id"));
    DevBonNrTable.setTableName(QStringLiteral("bon"));
    DevBonNrTable.setIndexFieldName(QStringLiteral("intbon"));
    HulpTable.setIndexFieldName(QString());
    // The schema upgrade only looks at the columns: no need to read a year's rows 21 times.
    HulpTable.setStructureOnly(true);

    Bontable.addHandler(DatasetEvent::AfterOpen, &TFGlobals::BontableAfterOpen);
    OpdrachtgeverTable.addHandler(DatasetEvent::AfterOpen, &TFGlobals::OpdrachtgeverTableAfterOpen);
    OnderdeelTable.addHandler(DatasetEvent::AfterOpen, &TFGlobals::OnderdeelTableAfterOpen);
    for (Dataset *t : {&Bontable, &OpdrachtgeverTable, &OnderdeelTable}) {
        t->addHandler(DatasetEvent::AfterEdit, &TFGlobals::clearSynced);
        t->addHandler(DatasetEvent::NewRecord, &TFGlobals::giveNewId);
    }
}

TFGlobals::~TFGlobals() { disconnect(); }

void TFGlobals::disconnect()
{
    for (Dataset *t : {&Bontable, &OpdrachtgeverTable, &OnderdeelTable, &HulpTable, &DevBonNrTable})
        t->close();
    if (QSqlDatabase::contains(kLocalConnection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(kLocalConnection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(kLocalConnection);
    }
    m_connectedPath.clear();
    m_databaseLock.release();
}

void TFGlobals::Initialiseer_DB()
{
    // A connection on another file closes first, and every table on it with it.
    if (QSqlDatabase::contains(kLocalConnection)) {
        const QSqlDatabase db = QSqlDatabase::database(kLocalConnection, false);
        if (db.isOpen() && m_connectedPath != paths().ResultDB)
            disconnect();
    }
    if (!QSqlDatabase::contains(kLocalConnection) || !QSqlDatabase::database(kLocalConnection, false).isOpen())
        connectLocalDatabase();
    check_update_db();
    Open_Tabellen();
}

void TFGlobals::maak_veld(const QString &tbnm, const QString &vld, const QString &tp)
{
    HulpTable.setTableName(tbnm);
    HulpTable.open();
    const bool missing = !HulpTable.hasField(vld);
    HulpTable.close();
    if (!missing)
        return;
    QSqlDatabase db = QSqlDatabase::database(kLocalConnection, false);
    const QSqlDriver *driver = db.driver();
    QSqlQuery q(db);
    const QString sql = QStringLiteral("ALTER TABLE %1 ADD %2 %3")
                            .arg(driver->escapeIdentifier(tbnm, QSqlDriver::TableName),
                                 driver->escapeIdentifier(vld, QSqlDriver::FieldName), tp);
    if (!q.exec(sql))
        throwUpgradeError(q);
}

void TFGlobals::throwUpgradeError(const QSqlQuery &query)
{
    throwDutchDatabaseError(
        QStringLiteral("De database %1 kan niet bijgewerkt worden").arg(QDir::toNativeSeparators(paths().ResultDB)),
        query.lastError(), query.lastQuery());
}

void TFGlobals::check_update_db()
{
    for (const UpgradeColumn &c : kUpgradeColumns)
        maak_veld(QString::fromLatin1(c.table), QString::fromLatin1(c.column), QString::fromLatin1(c.type));
    // A number proposal reads one device's work orders by running number; without this index it
    // reads the whole work-order table each time. Only an index: the tables stay as they are.
    QSqlQuery q(QSqlDatabase::database(kLocalConnection, false));
    if (!q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS \"bon_intdev_intbon\" ON \"bon\" (\"intdev\", \"intbon\")")))
        throwUpgradeError(q);
    // The lists are kept in order of id and records are looked up by it: a file without an index
    // on it would have every open sort the whole table and every lookup read it. The shipped file
    // has them; one is made only where no index starts with id.
    for (const char *table : {"bon", "opdrachtgever", "onderdeel"}) {
        const QString name = QString::fromLatin1(table);
        if (!q.prepare(QStringLiteral("SELECT 1 FROM pragma_index_list(?) AS l, pragma_index_info(l.name) AS i "
                                      "WHERE i.seqno = 0 AND i.name = 'id' COLLATE NOCASE LIMIT 1")))
            throwUpgradeError(q);
        q.addBindValue(name);
        if (!q.exec())
            throwUpgradeError(q);
        const bool indexed = q.next();
        if (q.lastError().isValid())
            throwUpgradeError(q);
        q.finish();
        if (!indexed && !q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS \"%1_id\" ON \"%1\" (\"id\")").arg(name)))
            throwUpgradeError(q);
    }
}

void TFGlobals::Open_Tabellen()
{
    Bontable.open();
    OpdrachtgeverTable.open();
    OnderdeelTable.open();
}

void TFGlobals::Sluit_Tabellen()
{
    Bontable.close();
    OpdrachtgeverTable.close();
    OnderdeelTable.close();
}

QString TFGlobals::backupPath(const QString &database, int dayOfMonth)
{
    const int slot = dayOfMonth == 31 ? 7 : (dayOfMonth % 6) + 1;
    QString path = database;
    const int at = path.indexOf(QStringLiteral(".db3"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        path.replace(at, 4, QStringLiteral("bu%1.db3").arg(slot));
    return path;
}

void TFGlobals::BackUp_DB(const BackupProgress &progress)
{
    const QString target = backupPath(paths().ResultDB, QDate::currentDate().day());
    if (target == paths().ResultDB)
        return;
    // Copied through the engine from the program's own connection (or the file when it is not
    // open), checked, and put in the day's place only when sound: a damaged or half-made copy
    // must never take the place of a good backup.
    const QSqlDatabase db = QSqlDatabase::contains(kLocalConnection) && m_connectedPath == paths().ResultDB
                                ? QSqlDatabase::database(kLocalConnection, false)
                                : QSqlDatabase();
    const BackupResult result = backupDatabase(db, paths().ResultDB, target, progress);
    if (result.kind == BackupResult::Kind::Done || m_toldBackupFailed)
        return;
    // A database that can't be found is not this program's to report here; the start says so.
    if (result.kind == BackupResult::Kind::Failed && !QFileInfo::exists(paths().ResultDB))
        return;
    m_toldBackupFailed = true;
    const QString database = QDir::toNativeSeparators(paths().ResultDB);
    if (result.kind == BackupResult::Kind::Damaged)
        Toon_Melding(QStringLiteral("De database %1 is beschadigd (%2). Er is geen back-up gemaakt; "
                                    "de bestaande back-ups zijn bewaard.")
                         .arg(database, result.why));
    else
        Toon_Melding(QStringLiteral("De back-up van de database %1 is niet gelukt (%2). "
                                    "De bestaande back-ups zijn bewaard.")
                         .arg(database, result.why));
}

void TFGlobals::removeStaleBackupFiles() const
{
    // One day for each of the seven slots.
    for (const int day : {6, 1, 2, 3, 4, 5, 31}) {
        const QString target = backupPath(paths().ResultDB, day);
        if (target != paths().ResultDB)
            klusvel::removeStaleBackupFiles(target);
    }
}

QString TFGlobals::checkDatabase(const QString &path)
{
    // A connection of its own, read-only: the check also runs when the tables are closed.
    const QString name = QStringLiteral("kldb-check");
    QString damage;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
                           QStringLiteral("?mode=ro"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        // A file that can't be opened (missing, no permission) says nothing about damage; the
        // copy after this fails on it as quietly as ever. So does a file another program holds.
        const auto busy = [](const QSqlError &e) { return e.nativeErrorCode() == u"5" || e.nativeErrorCode() == u"6"; };
        if (db.open()) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
                if (!busy(q.lastError()))
                    damage = engineText(q.lastError());
            } else {
                // "ok" alone, or one line per fault found.
                QStringList faults;
                while (q.next()) {
                    const QString line = q.value(0).toString();
                    if (line != u"ok")
                        faults << line;
                }
                if (q.lastError().isValid())
                    faults << engineText(q.lastError());
                damage = faults.mid(0, 3).join(QStringLiteral("; "));
            }
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return damage;
}

void TFGlobals::Vacuum()
{
    std::vector<Dataset *> open;
    for (Dataset *t : {&Bontable, &OpdrachtgeverTable, &OnderdeelTable, &DevBonNrTable})
        if (t->isActive())
            open.push_back(t);
    vacuumKeepingRecords(QSqlDatabase::database(kLocalConnection, false), open);
}

void TFGlobals::BontableAfterOpen(Dataset &t)
{
    hide(t, {QStringLiteral("id"), QStringLiteral("handtekening"), QStringLiteral("handtekening2"),
             QStringLiteral("werkzh1"), QStringLiteral("werkzh2")});
    hide(t, numbered(QStringLiteral("tw"), 1, 10));
    hide(t, numbered(QStringLiteral("twd"), 7, 10));
    for (const char *stem : {"dag", "werk", "over", "reis", "km"})
        hide(t, numbered(QString::fromLatin1(stem), 1, 7));
    for (const char *stem : {"bestelnr", "aantal", "omschr", "prijs"})
        hide(t, numbered(QString::fromLatin1(stem), 1, 13));
    hide(t, {QStringLiteral("numodd")});
    hide(t, numbered(QStringLiteral("foto"), 1, 4));
    hide(t, {QStringLiteral("numfoto"), QStringLiteral("werkzh"), QStringLiteral("opm"), QStringLiteral("uurprijswerk"),
             QStringLiteral("uurprijsover"), QStringLiteral("uurprijsreis"), QStringLiteral("kmprijs"),
             QStringLiteral("percob"), QStringLiteral("autocomp"), QStringLiteral("prijsinc"),
             QStringLiteral("numnodig")});
    for (const QString &f : numbered(QStringLiteral("prijs"), 1, 13))
        t.setDisplayFormat(f, kMoneyFormat);
}

void TFGlobals::OpdrachtgeverTableAfterOpen(Dataset &t)
{
    const QStringList rates{QStringLiteral("uurprijswerk"), QStringLiteral("uurprijsover"),
                            QStringLiteral("uurprijsreis"), QStringLiteral("kmprijs"), QStringLiteral("percob")};
    hide(t, {QStringLiteral("id")});
    hide(t, rates);
    hide(t, {QStringLiteral("autocomp"), QStringLiteral("prijsinc")});
    for (const QString &f : rates)
        t.setDisplayFormat(f, kMoneyFormat);
}

void TFGlobals::OnderdeelTableAfterOpen(Dataset &t)
{
    hide(t, {QStringLiteral("id")});
    t.setDisplayFormat(QStringLiteral("prijs"), kMoneyFormat);
}

void TFGlobals::clearSynced(Dataset &t) { t.setValue(QStringLiteral("synced"), false); }

void TFGlobals::giveNewId(Dataset &t)
{
    t.setValue(QStringLiteral("id"), m_id(V_Locatie, V_Machine, V_Gebruiker, QDateTime::currentDateTime()));
}

} // namespace klusvel
