#pragma once

// The main window on a real database in a fresh base folder, with the start-up windows of the
// work-order detail, the detail's table handlers and the window's own, as the start-up makes them.

#include <memory>

#include <gtest/gtest.h>

#include <QLocale>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>
#include <QVariantMap>

#include "data/eigenschappen.h"
#include "data/globals.h"
#include "shell/application.h"
#include "shell/klusvel.h"
#include "shell/tfkalender.h"
#include "shell/tfmain.h"
#include "testsupport.h"
#include "widgets/dbcontrols.h"
#include "workorder/financieelpage.h"
#include "workorder/handlers.h"
#include "workorder/model.h"
#include "workorder/tfgb.h"
#include "workorder/tfspec.h"

namespace klusvel::test {

class EditingTest : public klusvel::test::ProgramTest {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
        paths().Datapad = base.dataPath();
        paths().ResultDB = base.dbPath();
        // Every test starts from what the process starts with (ProgramTest puts it back after).
        eigenschappen() = Settings{};
        syncState() = SyncState{};
        werkbon() = CurrentWorkOrder{};
        window = std::make_unique<TFMain>();
        startup().FMain = window.get();
        startup().FSpec = new TFSpec(window.get());
        startup().FGB = new TFGB(window.get());
        startup().FKalender = new TFKalender(window.get());
        globals = std::make_unique<TFGlobals>();
        FGlobals = globals.get();
        window->bindData(*globals);
        installDetailHandlers(*globals, [] {
            return BonnrRegels{eigenschappen().BonnrMth, eigenschappen().BonnrPrefix, eigenschappen().BonnrLengte,
                               eigenschappen().BonnrVul};
        });
        window->installHandlers(*globals);
        setFinancieelPage(test::child<FinancieelPage>(*window, "FinancieelPage1"));
        globals->Initialiseer_DB();
        setStandardErrorSink([this](const QString &t) { errors << t; });
    }

    void TearDown() override
    {
        setStandardErrorSink({});
        setFinancieelPage(nullptr);
        window.reset();
        startup().FSpec = nullptr;
        startup().FGB = nullptr;
        startup().FKalender = nullptr;
        FGlobals = nullptr;
        globals.reset();
        QLocale::setDefault(QLocale::c());
    }

    /// Adds a row to a local table, then reopens the tables so they show it.
    void insert(const QString &table, const QVariantMap &values, bool reopen = true)
    {
        QStringList names, marks;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            names << it.key();
            marks << QStringLiteral("?");
        }
        QSqlQuery q(QSqlDatabase::database(kLocalConnection));
        q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), marks.join(u',')));
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec())
            ADD_FAILURE() << q.lastError().text().toStdString();
        if (reopen) {
            globals->Sluit_Tabellen();
            globals->Open_Tabellen();
        }
    }

    /// A value as the database file holds it, read through a connection of its own.
    QVariant fromFile(const QString &table, const QString &id, const QString &column) const
    {
        const QString name = QUuid::createUuid().toString();
        QVariant v;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(base.dbPath());
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(column, table));
            q.addBindValue(id);
            if (q.exec() && q.next())
                v = q.value(0);
            else
                ADD_FAILURE() << "no row " << id.toStdString() << " in " << table.toStdString();
        }
        QSqlDatabase::removeDatabase(name);
        return v;
    }

    /// Answers the next message box with OK and keeps its text in `shown`.
    void answerMessage(QString &shown)
    {
        whenModalOpens([&shown](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_NE(box, nullptr) << w->metaObject()->className();
            shown = box->text();
            box->accept();
        });
    }

    BaseFolder base;
    std::unique_ptr<TFGlobals> globals;
    std::unique_ptr<TFMain> window;
    QStringList errors;
};

} // namespace klusvel::test
