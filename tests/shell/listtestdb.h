#pragma once

// The three list tables on a real database file for the grid, model and control tests: the shipped
// database with the columns that the start-up adds, one connection of its own, and datasets that
// carry the data module's record hooks (hidden fields, money format, synced cleared on edit).

#include <memory>

#include <gtest/gtest.h>

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

#include "../workorder/bontestdb.h"
#include "data/dataset.h"
#include "data/globals.h"
#include "testsupport.h"

namespace klusvel::test {

class ListDatabase {
public:
    ListDatabase()
    {
        // The process number format that the start-up sets.
        QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    }

    ~ListDatabase() { QLocale::setDefault(QLocale::c()); }

    ListDatabase(const ListDatabase &) = delete;
    ListDatabase &operator=(const ListDatabase &) = delete;

    /// A closed dataset on `table` with the record hooks of the data module.
    std::unique_ptr<Dataset> dataset(const QString &table) const
    {
        auto ds = std::make_unique<Dataset>(table + QStringLiteral("Table"), connection);
        ds->setTableName(table);
        ds->setIndexFieldName(QStringLiteral("id"));
        if (table == u"bon")
            ds->addHandler(DatasetEvent::AfterOpen, &TFGlobals::BontableAfterOpen);
        else if (table == u"opdrachtgever")
            ds->addHandler(DatasetEvent::AfterOpen, &TFGlobals::OpdrachtgeverTableAfterOpen);
        else if (table == u"onderdeel")
            ds->addHandler(DatasetEvent::AfterOpen, &TFGlobals::OnderdeelTableAfterOpen);
        ds->addHandler(DatasetEvent::AfterEdit, &TFGlobals::clearSynced);
        return ds;
    }

    void exec(const QString &sql, const QVariantList &binds = {}) const
    {
        QSqlQuery q(QSqlDatabase::database(connection));
        q.prepare(sql);
        for (const QVariant &v : binds)
            q.addBindValue(v);
        if (!q.exec())
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

    /// Parts "P01".."Pnn" with description "omschr nn", price nn * 10 and synced on for even nn.
    void addParts(int count) const
    {
        for (int i = 1; i <= count; ++i) {
            const QString nn = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
            exec(QStringLiteral("INSERT INTO onderdeel (id, bestelnr, omschr, prijs, synced) VALUES (?,?,?,?,?)"),
                 {QStringLiteral("ID") + nn, QStringLiteral("P") + nn, QStringLiteral("omschr ") + nn, i * 10.0,
                  i % 2 == 0 ? 1 : 0});
        }
    }

    QVariant stored(const QString &table, const QString &id, const QString &column) const
    {
        QSqlQuery q(QSqlDatabase::database(connection));
        q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(column, table));
        q.addBindValue(id);
        if (!q.exec() || !q.next()) {
            ADD_FAILURE() << "no row " << id.toStdString() << " in " << table.toStdString();
            return {};
        }
        return q.value(0);
    }

private:
    BonDatabase m_database; // the upgraded database file and a connection of its own

public:
    const BaseFolder &base = m_database.base;
    const QString &connection = m_database.connection;
};

} // namespace klusvel::test
