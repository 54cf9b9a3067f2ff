#pragma once

// The main window over a fresh database and the test server, with its handlers and the
// synchronisation hooks bound as the start-up binds them; the sounds it plays are recorded.

#include <memory>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QToolButton>

#include "data/eigenschappen.h"
#include "shell/klusvel.h"
#include "shell/tfmain.h"
#include "sync/polling.h"
#include "synctestsupport.h"
#include "workorder/handlers.h"

namespace klusvel::test {

/// The standard error boxes standing beside the windows.
inline QList<QMessageBox *> errorBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w);
            box && box->isVisible() && box->objectName() == QStringLiteral("StandardErrorBox"))
            boxes << box;
    return boxes;
}

inline void closeErrorBoxes()
{
    for (QMessageBox *box : errorBoxes())
        box->close();
    QCoreApplication::processEvents();
}

class MainWindowSyncTest : public SyncTest {
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        syncSound = [this](const QString &f) { sounds << f; };
        eigenschappen().AutoSyncUp = false;
        eigenschappen().AutoSyncDown = false;
        window = std::make_unique<TFMain>();
        startup().FMain = window.get();
        // The window was made after the tables opened: bind and hang its handlers as the start-up does.
        globals->Sluit_Tabellen();
        window->bindData(*globals);
        installDetailHandlers(*globals);
        window->installHandlers(*globals);
        registerSyncHooks(*globals);
        globals->Open_Tabellen();
        window->show();
    }
    void TearDown() override
    {
        closeErrorBoxes();
        window.reset();
        resetSyncState();
        SyncTest::TearDown();
    }
    QString badge(const char *name) { return window->findChild<QLabel *>(QString::fromLatin1(name))->text(); }
    void click(const char *name)
    {
        QTest::mouseClick(window->findChild<QToolButton *>(QString::fromLatin1(name)), Qt::LeftButton);
    }

    std::unique_ptr<TFMain> window;
    QStringList sounds;
};

} // namespace klusvel::test
