#pragma once

// A work-order table on a real database file for the detail tests: the shipped database with the
// columns that the start-up adds, one connection of its own and a Dataset on table "bon".

#include <memory>

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include "data/dataset.h"
#include "data/globals.h"
#include "testsupport.h"

namespace klusvel::test {

class BonDatabase {
public:
    BonDatabase()
    {
        QStringList upgrade;
        for (const UpgradeColumn &c : kUpgradeColumns)
            upgrade << QStringLiteral("ALTER TABLE %1 ADD %2 %3")
                           .arg(QLatin1StringView(c.table), QLatin1StringView(c.column), QLatin1StringView(c.type));
        base.execSql(upgrade);

        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(base.dbPath());
        if (!db.open())
            ADD_FAILURE() << db.lastError().text().toStdString();
        table = std::make_unique<Dataset>(QStringLiteral("Bontable"), connection);
        table->setTableName(QStringLiteral("bon"));
        table->setIndexFieldName(QStringLiteral("id"));
    }

    ~BonDatabase()
    {
        table.reset();
        QSqlDatabase::database(connection, false).close();
        QSqlDatabase::removeDatabase(connection);
    }

    BonDatabase(const BonDatabase &) = delete;
    BonDatabase &operator=(const BonDatabase &) = delete;

    /// Stores a work order with the given columns; `id` orders the records in the table.
    void insertBon(const QVariantMap &values) const
    {
        QStringList names;
        QStringList marks;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            names << it.key();
            marks << QStringLiteral("?");
        }
        QSqlQuery q(QSqlDatabase::database(connection));
        q.prepare(QStringLiteral("INSERT INTO bon (%1) VALUES (%2)").arg(names.join(u','), marks.join(u',')));
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec())
            ADD_FAILURE() << q.lastError().text().toStdString();
    }

    /// A column of the stored work order with this id, read past the dataset.
    QVariant stored(const QString &id, const QString &column) const
    {
        QSqlQuery q(QSqlDatabase::database(connection));
        q.prepare(QStringLiteral("SELECT %1 FROM bon WHERE id = ?").arg(column));
        q.addBindValue(id);
        if (!q.exec() || !q.next()) {
            ADD_FAILURE() << "no work order " << id.toStdString() << ": " << q.lastError().text().toStdString();
            return {};
        }
        return q.value(0);
    }

    BaseFolder base;
    const QString connection = QUuid::createUuid().toString();
    std::unique_ptr<Dataset> table;
};

} // namespace klusvel::test
