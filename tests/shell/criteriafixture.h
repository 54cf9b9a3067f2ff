#pragma once

// A main window on a real database in a fresh base folder with the calendar and terms dialogs, as
// the start-up makes them, for the criteria and terms tests.

#include <memory>

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QPushButton>
#include <QTest>

#include "data/globals.h"
#include "shell/application.h"
#include "shell/klusvel.h"
#include "shell/tfjargon.h"
#include "shell/tfkalender.h"
#include "shell/tfmain.h"
#include "testsupport.h"

namespace klusvel::test {

class CriteriaWindowTest : public klusvel::test::ProgramTest {
protected:
    /// The window's caption and text field of these names.
    QLabel *label(const char *name) const { return child<QLabel>(*window, name); }
    QLineEdit *edit(const char *name) const { return child<QLineEdit>(*window, name); }

    void SetUp() override
    {
        paths().Datapad = base.dataPath();
        paths().ResultDB = base.dbPath();
        makeWindow();
    }

    void TearDown() override
    {
        closeWindow();
        setStandardErrorSink({});
    }

    void makeWindow()
    {
        window = std::make_unique<TFMain>();
        startup().FMain = window.get();
        startup().FKalender = new TFKalender(window.get());
        startup().FJargon = new TFJargon(window.get());
    }

    void closeWindow()
    {
        if (globals)
            globals->Sluit_Tabellen();
        window.reset();
        startup().FMain = nullptr;
        startup().FKalender = nullptr;
        startup().FJargon = nullptr;
        FGlobals = nullptr;
        globals.reset();
    }

    /// Opens the database (after the rows a test put in) and binds the window to it.
    void openDatabase()
    {
        globals = std::make_unique<TFGlobals>();
        FGlobals = globals.get();
        globals->Initialiseer_DB();
        window->bindData(*globals);
        window->installHandlers(*globals);
    }

    /// Clicks `field`; the calendar that opens gets `datum` picked (when valid) and then `button`.
    static void clickAndPick(QWidget *field, QDate datum, QPushButton *TFKalender::*button = &TFKalender::BitBtnOk)
    {
        bool opened = false;
        whenModalOpens([&](QWidget *w) {
            opened = w == startup().FKalender;
            if (datum.isValid())
                startup().FKalender->MonthCalendar1->setSelectedDate(datum);
            QTest::mouseClick(startup().FKalender->*button, Qt::LeftButton);
        });
        QTest::mouseClick(field, Qt::LeftButton);
        EXPECT_TRUE(opened) << field->objectName().toStdString();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    BaseFolder base;
    std::unique_ptr<TFGlobals> globals;
    std::unique_ptr<TFMain> window;
};

} // namespace klusvel::test
