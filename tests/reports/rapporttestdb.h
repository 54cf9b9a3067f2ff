#pragma once

// A base folder with the upgraded shipped database, work orders and clients put in with bound
// values, and the data module opened on it with the work-order model's handlers, as the program
// has them when a report is made.

#include <memory>

#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include "data/globals.h"
#include "testsupport.h"
#include "workorder/handlers.h"

namespace klusvel::test {

class RapportDatabase {
public:
    RapportDatabase()
    {
        // The process number format and folders that the start-up sets.
        QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
        paths().Datapad = base.dataPath();
        paths().Rapportpad = base.path() + QStringLiteral("rapport/");
        paths().Exportpad = base.path() + QStringLiteral("Export/");
        paths().Mailboxpad = base.path() + QStringLiteral("Mailbox/");
        QDir().mkpath(paths().Exportpad);
        QDir().mkpath(paths().Mailboxpad);
        paths().ResultDB = base.dbPath();
        QStringList upgrade;
        for (const UpgradeColumn &c : kUpgradeColumns)
            upgrade << QStringLiteral("ALTER TABLE %1 ADD %2 %3")
                           .arg(QLatin1StringView(c.table), QLatin1StringView(c.column), QLatin1StringView(c.type));
        base.execSql(upgrade);
    }

    ~RapportDatabase()
    {
        if (FGlobals == globals.get())
            FGlobals = nullptr;
        globals.reset();
        QLocale::setDefault(QLocale::c());
    }

    RapportDatabase(const RapportDatabase &) = delete;
    RapportDatabase &operator=(const RapportDatabase &) = delete;

    /// Stores a row with the given columns, values bound.
    void insert(const QString &table, const QVariantMap &values) const
    {
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(base.dbPath());
            if (!db.open())
                ADD_FAILURE() << db.lastError().text().toStdString();
            QStringList marks;
            for (qsizetype i = 0; i < values.size(); ++i)
                marks << QStringLiteral("?");
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(table, values.keys().join(u','), marks.join(u',')));
            for (const QVariant &v : values)
                q.addBindValue(v);
            if (!q.exec())
                ADD_FAILURE() << q.lastError().text().toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    /// Opens the data module with the work-order model's handlers (and `more` of the caller's)
    /// hung on its tables; the first work order is then loaded into the model.
    void open(const std::function<void(TFGlobals &)> &more = {})
    {
        globals = std::make_unique<TFGlobals>();
        FGlobals = globals.get();
        installDetailHandlers(*globals);
        if (more)
            more(*globals);
        globals->Initialiseer_DB();
    }

    BaseFolder base;
    std::unique_ptr<TFGlobals> globals;
};

} // namespace klusvel::test
