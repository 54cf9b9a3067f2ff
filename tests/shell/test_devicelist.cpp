/*
 * Checks the list of sync devices as it moves between the settings file, the shared syncState()
 * and the TFSync dialog. Init_Sync reads the DEV and ACT keys into syncState().SyncDevs, and
 * Save_Sync writes them all under [SYNC] after the sections already in the file. Toon_FSync opens
 * the one dialog kept in startup().FSync, which is null again once that dialog is freed. The
 * dialog shows rows up to MaxSyncDev: OK and Apply store and save every row, while Cancel, Escape
 * and the close box save nothing since the last Apply. Each test starts with the data folder in
 * its own temporary folder and an empty list, and any dialog left open is deleted at the end.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "data/eigenschappen.h"
#include "data/globals.h"
#include "shell/application.h"
#include "shell/klusvel.h"
#include "shell/tfsync.h"
#include "sync/sync.h"
#include "testsupport.h"

using namespace klusvel;

namespace {

class DeviceList : public klusvel::test::ProgramTest {
protected:
    void SetUp() override
    {
        paths().Datapad = base.dataPath();
        // syncState() is shared by every test, so the device list and MaxSyncDev are reset here
        // instead of depending on the order tests run in.
        syncState().SyncDevs = {};
        syncState().MaxSyncDev = 0;
        // Messages meant for standard error land in `errors`, so a failed save can be checked by
        // its text.
        setStandardErrorSink([this](const QString &text) { errors << text; });
    }
    void TearDown() override
    {
        // The sink is cleared first because its lambda holds `this`, which is gone once this
        // fixture is.
        setStandardErrorSink({});
        // A dialog a test left open is deleted here. Deleting it sets startup().FSync back to
        // null, and deleting null does nothing.
        delete startup().FSync;
        syncState().MaxSyncDev = 0;
    }

    void writeSettings(const QByteArray &text) const { klusvel::test::writeFile(settingsFile(), text); }
    QByteArray settingsText() const { return klusvel::test::readFile(settingsFile()); }
    static void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    /// Lets a dialog that closed itself with WA_DeleteOnClose be freed.
    static void processDeletes()
    {
        // deleteLater only posts a DeferredDelete event, which processEvents does not deliver
        // outside an event loop, so it is sent explicitly first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    test::BaseFolder base;
    QStringList errors;
};

} // namespace

TEST_F(DeviceList, NoSectionGivesTheDefaults)
{
    writeSettings("[DB]\nDatabase=x\n");
    Init_Sync();
    EXPECT_EQ(syncState().SyncDevs[0].naam, QStringLiteral("Kantoor"));
    for (int i = 1; i <= kMaxDevices; ++i) {
        EXPECT_TRUE(syncState().SyncDevs[i].naam.isEmpty()) << i;
        EXPECT_FALSE(syncState().SyncDevs[i].actief) << i;
    }
}

TEST_F(DeviceList, ActiveFlagIsReadAsAnInteger)
{
    // The flag is read as an integer. Any nonzero value is active, hexadecimal with 0x and
    // negative values included, while words, an empty value and a bare "0x" read as 0. Section and
    // keys are lower case here but upper case from Save_Sync, so they are matched without regard
    // to case.
    const struct {
        const char *value;
        bool active;
    } cases[] = {{"1", true},  {"2", true},    {"0x1", true}, {"-1", true},
                 {"0", false}, {"yes", false}, {"", false},   {"0x", false}};
    for (const auto &c : cases) {
        writeSettings(QByteArray("[sync]\ndev2=Piet\nact2=") + c.value + "\n");
        Init_Sync();
        EXPECT_EQ(syncState().SyncDevs[2].actief, c.active) << "ACT2=" << c.value;
        EXPECT_EQ(syncState().SyncDevs[2].naam, QStringLiteral("Piet"));
    }
}

TEST_F(DeviceList, SaveWritesAllKeysAndTheDesktopFlagIsNotReadBack)
{
    writeSettings("[DB]\nDatabase=/x/klusvelx.db3\n");
    for (int i = 0; i <= kMaxDevices; ++i)
        syncState().SyncDevs[i] = {QStringLiteral("dev %1").arg(i), i % 3 == 0};
    Save_Sync();

    // The expected file is compared byte for byte. The [DB] section stays first, and [SYNC]
    // follows with a DEV and an ACT line for each device from 0 to kMaxDevices. For i = 3 that is
    // "DEV3=dev 3" and "ACT3=1", since 3 % 3 == 0.
    QByteArray expected("[DB]\nDatabase=/x/klusvelx.db3\n[SYNC]\n");
    for (int i = 0; i <= kMaxDevices; ++i)
        expected += QStringLiteral("DEV%1=dev %1\nACT%1=%2\n").arg(i).arg(i % 3 == 0 ? 1 : 0).toUtf8();
    EXPECT_EQ(settingsText().toStdString(), expected.toStdString());

    syncState().SyncDevs = {};
    Init_Sync();
    EXPECT_FALSE(syncState().SyncDevs[0].actief); // "ACT0" is written but has no effect, so it is not read
    for (int i = 0; i <= kMaxDevices; ++i) {
        EXPECT_EQ(syncState().SyncDevs[i].naam, QStringLiteral("dev %1").arg(i));
        if (i > 0) {
            EXPECT_EQ(syncState().SyncDevs[i].actief, i % 3 == 0) << i;
        }
    }
}

TEST_F(DeviceList, DialogShowsRowsUpToMaxSyncDev)
{
    // MaxSyncDev decides the last row shown: 15 shows no more rows than 10, and -1 still shows row
    // 0. Hidden rows are filled all the same, since the text and check expectations below run for
    // every row.
    const struct {
        int max;
        int lastRow;
    } cases[] = {{0, 0}, {3, 3}, {10, 10}, {15, 10}, {-1, 0}};
    for (const auto &c : cases) {
        for (int i = 0; i <= kMaxDevices; ++i)
            syncState().SyncDevs[i] = {QStringLiteral("n%1").arg(i), i % 2 == 1};
        syncState().MaxSyncDev = c.max;
        Toon_FSync();
        ASSERT_NE(startup().FSync, nullptr);
        EXPECT_EQ(startup().FSync->windowTitle(), QStringLiteral("Sync"));
        for (int i = 0; i <= kMaxDevices; ++i) {
            auto *label = startup().FSync->findChild<QLabel *>(QStringLiteral("Label%1").arg(i));
            auto *edit = startup().FSync->findChild<QLineEdit *>(QStringLiteral("EditSync%1").arg(i));
            auto *check = startup().FSync->findChild<QCheckBox *>(QStringLiteral("CheckBox%1").arg(i));
            ASSERT_TRUE(label && edit && check) << i;
            const bool shown = i <= c.lastRow;
            EXPECT_EQ(label->isVisible(), shown) << "MaxSyncDev " << c.max << " row " << i;
            EXPECT_EQ(edit->isVisible(), shown) << "MaxSyncDev " << c.max << " row " << i;
            EXPECT_EQ(check->isVisible(), shown) << "MaxSyncDev " << c.max << " row " << i;
            EXPECT_EQ(label->text(), QString::number(i));
            EXPECT_EQ(edit->text(), QStringLiteral("n%1").arg(i));
            EXPECT_EQ(check->isChecked(), i % 2 == 1);
        }
        // Deleting the dialog clears startup().FSync, so the next case opens a fresh one built
        // from the new MaxSyncDev.
        delete startup().FSync;
        EXPECT_EQ(startup().FSync, nullptr);
    }
}

TEST_F(DeviceList, OkKeepsHiddenRowsAndClosesTheDialog)
{
    syncState().MaxSyncDev = 3;
    // Row 5 lies beyond MaxSyncDev 3 and is hidden; OK must still keep and write its name and
    // flag.
    syncState().SyncDevs[5] = {QStringLiteral("Vijf"), true};
    Toon_FSync();
    QPointer<TFSync> dialog = startup().FSync;
    dialog->rowEdit(1)->setText(QStringLiteral("Jan"));
    dialog->rowCheckBox(1)->setChecked(true);
    // ACT0 is set and saved, as ACT0=1 below shows, though Init_Sync never reads it back.
    dialog->rowCheckBox(0)->setChecked(true);
    click(dialog->BitBtnOK);
    processDeletes();

    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(startup().FSync, nullptr);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(syncState().SyncDevs[1].naam, QStringLiteral("Jan"));
    EXPECT_TRUE(syncState().SyncDevs[1].actief);
    EXPECT_TRUE(syncState().SyncDevs[0].actief);
    EXPECT_EQ(syncState().SyncDevs[5].naam, QStringLiteral("Vijf"));
    EXPECT_TRUE(syncState().SyncDevs[5].actief);
    const QByteArray text = settingsText();
    EXPECT_TRUE(text.contains("DEV1=Jan\nACT1=1\n"));
    EXPECT_TRUE(text.contains("ACT0=1\n"));
    EXPECT_TRUE(text.contains("DEV5=Vijf\nACT5=1\n"));
}

TEST_F(DeviceList, ApplyKeepsTheDialogOpenAndCancelDropsLaterChanges)
{
    syncState().MaxSyncDev = 2;
    Toon_FSync();
    QPointer<TFSync> dialog = startup().FSync;
    dialog->rowEdit(2)->setText(QStringLiteral("Eerst"));
    // Apply saves and leaves the same dialog open. Cancel then drops the later edits, so row 2 in
    // memory and in the file still holds "Eerst", inactive.
    click(dialog->BitBtnApply);
    EXPECT_EQ(startup().FSync, dialog.data());
    EXPECT_TRUE(dialog->isVisible());
    dialog->rowEdit(2)->setText(QStringLiteral("Later"));
    dialog->rowCheckBox(2)->setChecked(true);
    click(dialog->BitBtnCancel);
    processDeletes();

    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(startup().FSync, nullptr);
    EXPECT_EQ(syncState().SyncDevs[2].naam, QStringLiteral("Eerst"));
    EXPECT_FALSE(syncState().SyncDevs[2].actief);
    EXPECT_TRUE(settingsText().contains("DEV2=Eerst\nACT2=0\n"));
}

TEST_F(DeviceList, EscapeAndTheCloseBoxFreeTheDialogToo)
{
    Toon_FSync();
    QPointer<TFSync> dialog = startup().FSync;
    QTest::keyClick(dialog, Qt::Key_Escape);
    processDeletes();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(startup().FSync, nullptr);

    Toon_FSync();
    dialog = startup().FSync;
    dialog->close();
    processDeletes();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(startup().FSync, nullptr);
    // Neither way of closing saves, so no settings file is created.
    EXPECT_FALSE(QFile::exists(settingsFile()));
}

TEST_F(DeviceList, OpeningAgainOnlyRaisesTheOpenDialog)
{
    syncState().SyncDevs[0].naam = QStringLiteral("Kantoor");
    Toon_FSync();
    TFSync *first = startup().FSync;
    syncState().SyncDevs[0].naam = QStringLiteral("Elders");
    // The second call finds the dialog open and only raises it. The row still shows "Kantoor", not
    // the name changed in syncState() meanwhile.
    Toon_FSync();
    EXPECT_EQ(startup().FSync, first);
    EXPECT_EQ(startup().FSync->rowEdit(0)->text(), QStringLiteral("Kantoor"));
}

TEST_F(DeviceList, FailedSaveIsShownAndTheDialogStaysOpen)
{
    // The data folder does not exist, so the settings file cannot be written.
    paths().Datapad = base.path() + QStringLiteral("missing/");
    Toon_FSync();
    startup().FSync->rowEdit(0)->setText(QStringLiteral("Nieuw"));
    click(startup().FSync->BitBtnOK);
    processDeletes();

    // The failed save leaves the dialog open and reports one message naming the file, yet the
    // edited name is already in syncState().
    ASSERT_NE(startup().FSync, nullptr);
    EXPECT_TRUE(startup().FSync->isVisible());
    EXPECT_EQ(errors, QStringList{QStringLiteral("Unable to write to ") + settingsFile()});
    EXPECT_EQ(syncState().SyncDevs[0].naam, QStringLiteral("Nieuw"));
}

// Names are kept as typed: "Jan " keeps its blank after a restart, a pasted name of two lines
// stays on its own line and leaves the keys after it readable.
TEST_F(DeviceList, NamesComeBackAsTypedAfterARestart)
{
    syncState().MaxSyncDev = 3;
    Toon_FSync();
    QPointer<TFSync> dialog = startup().FSync;
    dialog->rowEdit(1)->setText(QStringLiteral("Jan "));
    dialog->rowEdit(2)->setText(QStringLiteral("Piet\r\nDEV3=Kees"));
    dialog->rowEdit(3)->setText(QStringLiteral("\"Klaas\""));
    dialog->rowCheckBox(3)->setChecked(true);
    click(dialog->BitBtnOK);
    processDeletes();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    syncState().SyncDevs = {};
    Init_Sync();
    EXPECT_EQ(syncState().SyncDevs[1].naam, QStringLiteral("Jan "));
    // The CR LF inside name 2 comes back as one blank, and "DEV3=Kees" stays part of that name.
    // Row 3 keeps its own quoted name and its active flag.
    EXPECT_EQ(syncState().SyncDevs[2].naam, QStringLiteral("Piet DEV3=Kees"));
    EXPECT_EQ(syncState().SyncDevs[3].naam, QStringLiteral("\"Klaas\""));
    EXPECT_TRUE(syncState().SyncDevs[3].actief);
}
