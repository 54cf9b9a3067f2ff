// Server login, the connection test and the device count.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "data/eigenschappen.h"
#include "data/globals.h"
#include "shell/klusvel.h"
#include "shell/tfeigenschappen.h"
#include "shell/tfwelkom.h"
#include "sync/cloud.h"
#include "sync/tabelfunc.h"
#include "synctestsupport.h"

using namespace klusvel;
using namespace klusvel::test;
using namespace Qt::StringLiterals;

namespace {

// The cases pin cloudAccountName by example. The "zarirara_" prefix is added except to the two
// names already holding lower-case "zarirara", and an empty name still gets it.
TEST(CloudAccount, NamingRule)
{
    const std::pair<QString, QString> cases[] = {
        {u"abc"_s, u"zarirara_abc"_s},
        {u"zarirara_abc"_s, u"zarirara_abc"_s},
        {u"mijn-zarirara"_s, u"mijn-zarirara"_s},
        {u"ZARIRARA_abc"_s, u"zarirara_ZARIRARA_abc"_s}, // the match is case-sensitive
        {u""_s, u"zarirara_"_s},
    };
    for (const auto &[user, account] : cases)
        EXPECT_EQ(cloudAccountName(user), account) << user.toStdString();
}

// Counting starts at kl1 and ignores kl0. It stops before the first missing number: kl0,kl2 gives
// 0 because kl1 is absent. Names match without regard to case but must be exact, and og/od tables
// do not count.
TEST(CloudAccount, DeviceCountStopsAtTheFirstMissingTable)
{
    struct Case {
        QStringList tables;
        int count;
    };
    QStringList twelve;
    for (int i = 0; i <= 12; ++i)
        twelve << u"kl%1"_s.arg(i);
    const Case cases[] = {
        {{u"kl0"_s, u"kl1"_s, u"kl2"_s, u"kl3"_s, u"og1"_s}, 3},
        {{u"kl0"_s, u"kl2"_s}, 0},
        {{u"kl1"_s, u"kl2"_s, u"kl4"_s}, 2},
        {{u"KL1"_s, u"Kl2"_s}, 2},
        {{u"kl1x"_s, u"xkl1"_s}, 0},
        {{u"og1"_s, u"od1"_s}, 0},
        {{}, 0},
        {twelve, 12}, // the count itself is not bounded; storing it is
    };
    for (const Case &c : cases)
        EXPECT_EQ(countDeviceTables(c.tables), c.count) << c.tables.join(u',').toStdString();
}

// Each change records its undo at the front of m_undo, so undoing runs in reverse. After renaming
// kl3 and then kl1, kl1 is restored first.
class CloudTest : public SyncTest {
protected:
    /// Renames or drops server tables for one test and puts them back afterwards.
    void tearDownTables()
    {
        for (const QString &sql : m_undo)
            server->exec(sql);
        m_undo.clear();
    }
    void renameTable(const QString &from, const QString &to)
    {
        server->exec(u"RENAME TABLE `%1` TO `%2`"_s.arg(from, to));
        m_undo.prepend(u"RENAME TABLE `%1` TO `%2`"_s.arg(to, from));
    }
    void createTable(const QString &name)
    {
        server->exec(u"CREATE TABLE `%1` (id VARCHAR(15) PRIMARY KEY)"_s.arg(name));
        m_undo.prepend(u"DROP TABLE `%1`"_s.arg(name));
    }
    void TearDown() override
    {
        // server is null when SyncTest::SetUp skipped or failed, and then there is nothing to
        // undo.
        if (server)
            tearDownTables();
        SyncTest::TearDown();
    }

private:
    QStringList m_undo;
};

// The test server has device tables up to kl10. Bepaal_Max_Sync reports 12 once kl11 and KL12
// exist, but a login stores at most 10.
TEST_F(CloudTest, LoginCountsTheDevicesAndCapsThemAtTen)
{
    ASSERT_TRUE(loginCloud());
    EXPECT_TRUE(syncState().LogInConnect);
    EXPECT_EQ(syncState().MaxSyncDev, 10);
    EXPECT_EQ(Bepaal_Max_Sync(), 10);

    createTable(u"kl11"_s);
    createTable(u"KL12"_s);
    EXPECT_EQ(Bepaal_Max_Sync(), 12);
    ASSERT_TRUE(loginCloud()); // unchanged account on an open connection: counts again
    EXPECT_EQ(syncState().MaxSyncDev, 10);
    // Drops kl11 and KL12 again before the rename cases, so the counts below start from ten
    // tables.
    tearDownTables();

    renameTable(u"kl3"_s, u"kl3_weg"_s);
    ASSERT_TRUE(loginCloud());
    // Without kl3 the count stops at kl2, so 2 devices.
    EXPECT_EQ(syncState().MaxSyncDev, 2);
    renameTable(u"kl1"_s, u"kl1_weg"_s);
    ASSERT_TRUE(loginCloud()); // no kl1: no devices, still a successful login
    EXPECT_EQ(syncState().MaxSyncDev, 0);
}

// A wrong password makes the login fail. The stored count stays 4 while the flag is cleared and
// the connection stays closed.
TEST_F(CloudTest, FailedLoginLeavesTheCountAndClearsTheFlag)
{
    syncState().MaxSyncDev = 4;
    eigenschappen().CloudWW = u"fout"_s;
    EXPECT_FALSE(loginCloud());
    EXPECT_FALSE(syncState().LogInConnect);
    EXPECT_EQ(syncState().MaxSyncDev, 4);
    EXPECT_FALSE(UniConnectionCloud().connected());
    // With no connection Bepaal_Max_Sync reports 0.
    EXPECT_EQ(Bepaal_Max_Sync(), 0);
}

TEST_F(CloudTest, ConnectionTestReportsAndKeepsTheTypedAccount)
{
    syncState().LogInConnect = false;
    // The reported text ends with the device count, and the same count is stored in MaxSyncDev.
    EXPECT_EQ(testConnectCloud(settings.user, settings.password), u"Verbinding met server OK. 10"_s);
    EXPECT_EQ(syncState().MaxSyncDev, 10);
    EXPECT_FALSE(syncState().LogInConnect); // only the start-up login sets it
    EXPECT_EQ(testConnectCloud(settings.user, settings.password), u"Verbinding met server OK. 10"_s);

    renameTable(u"kl5"_s, u"kl5_weg"_s);
    // The wrong, prefixed account fails before the renamed kl5 can change the count.
    EXPECT_EQ(testConnectCloud(u"kstrune_"_s + settings.user, u"fout"_s), u"Geen verbinding met server"_s);
    EXPECT_EQ(eigenschappen().CloudUser, settings.user); // typed values stay in memory
    EXPECT_EQ(eigenschappen().CloudWW, u"fout"_s);
    EXPECT_EQ(syncState().MaxSyncDev, 10); // a failed test keeps the count
    EXPECT_FALSE(UniConnectionCloud().connected());

    // With kl5 renamed, the count stops at kl4, so the message ends in 4.
    EXPECT_EQ(testConnectCloud(settings.user, settings.password), u"Verbinding met server OK. 4"_s);
}

TEST_F(CloudTest, StartUpLoginShowsItsResultInTheWelcomeWindow)
{
    TFWelkom welkom;
    startup().FWelkom = &welkom;
    // Runs the good password first, then the wrong one. useTestAccount restores the right password
    // at the start of each round.
    for (const bool good : {true, false}) {
        SCOPED_TRACE(good);
        useTestAccount();
        if (!good)
            eigenschappen().CloudWW = u"fout"_s;
        QStringList shown;
        // The hook reads the three labels at the moment the welcome window opens modally, then
        // closes it so Initialiseer_Cloud can return.
        whenModalOpens([&](QWidget *w) {
            shown << welkom.Label1->text() << welkom.Label2->text() << welkom.Label3->text();
            w->close();
        });
        Initialiseer_Cloud();
        EXPECT_EQ(syncState().LogInConnect, good);
        if (good)
            EXPECT_EQ(shown, QStringList(
                                 {u"Verbinding met server OK."_s, u"Devices: 10"_s, u"Welkom bij Klusvel DeskTop."_s}));
        else
            EXPECT_EQ(shown, QStringList({u"Geen verbinding met server."_s, u""_s, u""_s}));
    }
    startup().FWelkom = nullptr;
}

TEST_F(CloudTest, ConnectButtonTestsTheTypedAccountAndShowsTheResult)
{
    TFEigenschappen dialog;
    startup().FEigenschappen = &dialog;
    // The account comes from the dialog's edit fields, not from the stored properties.
    dialog.EditGebruiker->setText(settings.user);
    dialog.EditWachtwoord->setText(settings.password);
    QString shown;
    whenModalOpens([&](QWidget *w) {
        // Only a message box's text is captured. Any other modal window is just closed.
        if (auto *box = qobject_cast<QMessageBox *>(w))
            shown = box->text();
        w->close();
    });
    Test_Connect_Cloud();
    EXPECT_EQ(shown, u"Verbinding met server OK. 10"_s);
    startup().FEigenschappen = nullptr;
}

} // namespace
