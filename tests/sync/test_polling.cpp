// After-post hooks, the download and upload buttons and the polling tick against the test server.
#include <gtest/gtest.h>

#include "data/dataset.h"
#include "data/eigenschappen.h"
#include "data/errors.h"
#include "data/globals.h"
#include "sync/cloud.h"
#include "sync/polling.h"
#include "sync/tabelfunc.h"
#include "synctestsupport.h"

using namespace klusvel;
using namespace klusvel::test;
using namespace Qt::StringLiterals;

namespace {

// Fixture in which every post runs the sync hooks and every sound is recorded instead of played.
// Automatic upload and download start off and no device is active, so each test switches on only
// what it checks.
class PollingTest : public SyncTest {
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        // The rest of the setup needs a working base setup, so a skipped or failed base stops
        // here.
        if (IsSkipped() || HasFailure())
            return;
        registerSyncHooks(*globals);
        // Records each file name in order, so tests can compare the exact sequence of sounds, for
        // example woosh before pop.
        syncSound = [this](const QString &f) { sounds << f; };
        eigenschappen().AutoSyncUp = false;
        eigenschappen().AutoSyncDown = false;
        // All devices start inactive; activate() turns on the ones a test names.
        for (TSyncDev &d : syncState().SyncDevs)
            d.actief = false;
        // With a limit of 6, device 8 in the active-devices test lies past it and must get
        // nothing.
        syncState().MaxSyncDev = 6;
    }
    void TearDown() override
    {
        // Puts the shared sync state back, so devices, MaxSyncDev and LogInConnect do not carry
        // over into the next test.
        resetSyncState();
        SyncTest::TearDown();
    }
    // Uses each number directly as an index into SyncDevs.
    void activate(std::initializer_list<int> devices)
    {
        for (int d : devices)
            syncState().SyncDevs[static_cast<std::size_t>(d)].actief = true;
    }
    /// Adds and posts a work order; its hooks run.
    QString postWerkbon(const QString &bonnr)
    {
        // Appends to the shared work-order table and posts, so the after-post hooks run. It
        // returns the id the row holds after the post.
        Dataset &bon = globals->Bontable;
        bon.append();
        bon.setValue(u"bonnr"_s, bonnr);
        bon.post();
        return bon.asString(u"id"_s);
    }
    // Counts rows with this id over every table from prefix0 up to and including prefix plus
    // kMaxDevices, the device-0 inbox included.
    int onDevices(const QString &prefix, const QString &id)
    {
        int n = 0;
        for (int d = 0; d <= kMaxDevices; ++d)
            n += server->count(prefix + QString::number(d), u"id = '%1'"_s.arg(id));
        return n;
    }

    QStringList sounds;
};

// With automatic upload off, a post only opens the cloud connection: nothing reaches a device
// table and no sound plays.
TEST_F(PollingTest, PostWithAutomaticUploadOffOnlyConnects)
{
    activate({1, 2});
    ASSERT_FALSE(UniConnectionCloud().connected());
    const QString id = postWerkbon(u"1"_s);
    EXPECT_TRUE(UniConnectionCloud().connected());
    EXPECT_EQ(onDevices(u"kl"_s, id), 0);
    EXPECT_TRUE(sounds.isEmpty());
}

TEST_F(PollingTest, PostThatCannotConnectStaysPostedAndAbortsSilently)
{
    // A wrong password, applied by setCloudAccount, makes every connect fail.
    eigenschappen().CloudWW = u"fout"_s;
    setCloudAccount();
    Dataset &od = globals->OnderdeelTable;
    od.append();
    od.setValue(u"omschr"_s, u"Bout"_s);
    // The failed connect surfaces as SilentAbort, yet the record stays posted, in Browse with its
    // value.
    EXPECT_THROW(od.post(), SilentAbort);
    EXPECT_EQ(od.state(), DatasetState::Browse);
    EXPECT_EQ(od.asString(u"omschr"_s), u"Bout"_s);
    EXPECT_TRUE(sounds.isEmpty());
}

TEST_F(PollingTest, PostWithAutomaticUploadGoesToTheActiveDevicesOnly)
{
    eigenschappen().AutoSyncUp = true;
    activate({0, 2, 5, 8}); // 0 is this desktop; 8 is past MaxSyncDev 6
    const QString id = postWerkbon(u"7"_s);
    EXPECT_EQ(server->count(u"kl2"_s), 1);
    EXPECT_EQ(server->count(u"kl5"_s), 1);
    // Exactly 2: device 0 and device 8 get no copy.
    EXPECT_EQ(onDevices(u"kl"_s, id), 2);
    EXPECT_EQ(sounds, QStringList{u"woosh.mp3"_s});

    // No device active: nothing goes, the sound plays all the same.
    for (TSyncDev &d : syncState().SyncDevs)
        d.actief = false;
    sounds.clear();
    const QString other = postWerkbon(u"8"_s);
    EXPECT_EQ(onDevices(u"kl"_s, other), 0);
    EXPECT_EQ(sounds, QStringList{u"woosh.mp3"_s});
}

// With MaxSyncDev 12 and every device active, the upload still reaches only 10 tables, and kl0 is
// never one of them.
TEST_F(PollingTest, MaxSyncDevAboveTenNeverAddressesMoreDevices)
{
    eigenschappen().AutoSyncUp = true;
    syncState().MaxSyncDev = 12;
    for (TSyncDev &d : syncState().SyncDevs)
        d.actief = true;
    const QString id = postWerkbon(u"9"_s);
    EXPECT_EQ(onDevices(u"kl"_s, id), 10);
    EXPECT_EQ(server->count(u"kl0"_s), 0);
}

// Rows taken over from the inboxes must not be uploaded again by the after-post hooks, even with
// automatic upload on. Two pops for the kl and og inboxes that held rows, then nono for the empty
// od inbox.
TEST_F(PollingTest, DownloadedRecordsAreNotSentBack)
{
    eigenschappen().AutoSyncUp = true;
    activate({1, 3});
    server->insert(u"kl0"_s, {{u"id"_s, testId(u"IN1"_s)}});
    server->insert(u"og0"_s, {{u"id"_s, testId(u"IN2"_s)}});
    downloadWerkbonnen();
    downloadOpdrachtgevers();
    downloadOnderdelen();
    EXPECT_EQ(sounds, QStringList({u"pop.mp3"_s, u"pop.mp3"_s, u"nono.mp3"_s}));
    EXPECT_EQ(server->count(u"kl1"_s) + server->count(u"kl3"_s) + server->count(u"og1"_s) + server->count(u"og3"_s), 0);
}

// A pending client edit is posted by the download and uploaded by its hook; the download still
// takes over its whole inbox.
TEST_F(PollingTest, DownloadKeepsItsInboxWhenAPendingEditIsUploaded)
{
    eigenschappen().AutoSyncUp = true;
    activate({2});
    Dataset &og = globals->OpdrachtgeverTable;
    og.append();
    og.setValue(u"naam"_s, u"Eerst"_s);
    og.post();
    const QString pending = og.asString(u"id"_s);
    // Empties og2 so the later count shows only what this download's hook sends.
    server->exec(u"DELETE FROM og2"_s);
    og.edit();
    og.setValue(u"naam"_s, u"Gewijzigd"_s);
    for (int i = 0; i < 5; ++i)
        server->insert(u"og0"_s, {{u"id"_s, testId(u"DL%1"_s.arg(i))}, {u"naam"_s, u"Van device"_s}});
    sounds.clear();
    downloadOpdrachtgevers();
    // The five downloaded rows leave og0 without reaching og2. og2 then holds just the pending
    // edit, and its woosh comes before the download's pop.
    EXPECT_EQ(server->count(u"og0"_s), 0);
    EXPECT_EQ(server->count(u"og2"_s), 1);
    EXPECT_EQ(server->row(u"og2"_s, pending).value(u"naam"_s).toString(), u"Gewijzigd"_s);
    EXPECT_EQ(sounds, QStringList({u"woosh.mp3"_s, u"pop.mp3"_s}));
}

// Four work orders are posted and all but the third are marked. Each active device must get the
// three marked ones.
TEST_F(PollingTest, UploadButtonSendsMarkedRowsDeviceByDevice)
{
    activate({1, 3});
    QList<Bookmark> marked;
    QStringList ids;
    for (int i = 0; i < 4; ++i) {
        ids << postWerkbon(QString::number(i));
        if (i != 2)
            marked << globals->Bontable.bookmark();
    }
    // An empty list sends nothing and plays no sound.
    uploadWerkbonnen({});
    EXPECT_TRUE(sounds.isEmpty());
    EXPECT_EQ(server->count(u"kl1"_s) + server->count(u"kl3"_s), 0);

    uploadWerkbonnen(marked);
    EXPECT_EQ(server->count(u"kl1"_s), 3);
    EXPECT_EQ(server->count(u"kl3"_s), 3);
    EXPECT_EQ(onDevices(u"kl"_s, ids[2]), 0);
    EXPECT_EQ(sounds, QStringList{u"woosh.mp3"_s});
    EXPECT_EQ(globals->Bontable.asString(u"id"_s), ids[3]); // on the last marked row
}

// Moving to the first marked row posts a pending edit whose hook uploads to every active device;
// each pass of the button still fills its own device.
TEST_F(PollingTest, UploadPassKeepsItsDeviceWhenAPendingEditIsUploaded)
{
    activate({1, 2});
    QList<Bookmark> marked;
    for (int i = 0; i < 3; ++i) {
        postWerkbon(QString::number(i));
        marked << globals->Bontable.bookmark();
    }
    // Switched on only after the three posts, so only the pending edit's post uploads through the
    // hook.
    eigenschappen().AutoSyncUp = true;
    globals->Bontable.edit();
    globals->Bontable.setValue(u"opm"_s, u"nog niet bewaard"_s);
    uploadWerkbonnen(marked);
    // Three rows per device, not more: the hook's copy of the edited row and the button's copy
    // share one row.
    EXPECT_EQ(server->count(u"kl1"_s), 3);
    EXPECT_EQ(server->count(u"kl2"_s), 3);
}

// With a failing connect, both the upload button and a download throw SilentAbort and play
// nothing.
TEST_F(PollingTest, UploadButtonThatCannotConnectSendsNothing)
{
    activate({1});
    postWerkbon(u"1"_s);
    const QList<Bookmark> marked{globals->Bontable.bookmark()};
    eigenschappen().CloudWW = u"fout"_s;
    setCloudAccount();
    EXPECT_THROW(uploadWerkbonnen(marked), SilentAbort);
    EXPECT_THROW(downloadOnderdelen(), SilentAbort);
    EXPECT_TRUE(sounds.isEmpty());
}

// Turns on LogInConnect, which the tick needs before it does anything.
class PollingTickTest : public PollingTest {
protected:
    void SetUp() override
    {
        PollingTest::SetUp();
        syncState().LogInConnect = true;
    }
    // Three callbacks store the counts for the kl, og and od inboxes in badges 0 to 2. The fourth
    // reports whether a modal window is open.
    InboxPolling polling{{[this](int n) { badges[0] = n; },
                          [this](int n) { badges[1] = n; },
                          [this](int n) { badges[2] = n; },
                          [this] { return modal; },
                          {}}};
    // -1 means the callback has not been called.
    int badges[3] = {-1, -1, -1};
    bool modal = false;
};

TEST_F(PollingTickTest, NothingHappensWithoutTheStartUpLogin)
{
    syncState().LogInConnect = false;
    server->insert(u"kl0"_s, {{u"id"_s, testId(u"X"_s)}});
    polling.tick();
    EXPECT_EQ(badges[0], -1);
    EXPECT_FALSE(UniConnectionCloud().connected());
}

TEST_F(PollingTickTest, BadgesCountWhileAutomaticDownloadIsOff)
{
    server->insert(u"kl0"_s, {{u"id"_s, testId(u"K1"_s)}});
    server->insert(u"kl0"_s, {{u"id"_s, testId(u"K2"_s)}});
    // With automatic download off, repeated ticks report the same counts and leave the inbox as it
    // is.
    for (int i = 0; i < 2; ++i) {
        polling.tick();
        EXPECT_EQ(badges[0], 2);
        EXPECT_EQ(badges[1], 0);
        EXPECT_EQ(badges[2], 0);
    }
    EXPECT_EQ(server->count(u"kl0"_s), 2);
    EXPECT_TRUE(sounds.isEmpty());
}

// The badge shows the two rows found before the download takes them over. The next tick counts the
// emptied inbox as 0.
TEST_F(PollingTickTest, AutomaticDownloadTakesOverAndTheNextTickShowsZero)
{
    eigenschappen().AutoSyncDown = true;
    server->insert(u"og0"_s, {{u"id"_s, testId(u"O1"_s)}});
    server->insert(u"og0"_s, {{u"id"_s, testId(u"O2"_s)}});
    polling.tick();
    EXPECT_EQ(badges[1], 2);
    EXPECT_EQ(server->count(u"og0"_s), 0);
    EXPECT_EQ(sounds, QStringList{u"pop.mp3"_s});
    polling.tick();
    EXPECT_EQ(badges[1], 0);
}

// An unposted new work order blocks the download: the row is counted but stays on the server, and
// the insert survives. An open modal window blocks it as well.
TEST_F(PollingTickTest, DownloadWaitsForWorkInProgress)
{
    eigenschappen().AutoSyncDown = true;
    server->insert(u"kl0"_s, {{u"id"_s, testId(u"W1"_s)}});
    Dataset &bon = globals->Bontable;
    bon.append();
    bon.setValue(u"bonnr"_s, u"half af"_s);
    polling.tick();
    EXPECT_EQ(badges[0], 1);
    EXPECT_EQ(server->count(u"kl0"_s), 1);
    EXPECT_EQ(bon.state(), DatasetState::Insert); // the new work order is not thrown away
    EXPECT_EQ(bon.asString(u"bonnr"_s), u"half af"_s);
    bon.post();

    modal = true;
    polling.tick();
    EXPECT_EQ(server->count(u"kl0"_s), 1);
    modal = false;
    polling.tick();
    EXPECT_EQ(server->count(u"kl0"_s), 0);
}

// Worked timing: the first failure at t0 pauses until between 500 ms and 1 s. The second failure
// at 1 s pauses past 2.5 s. The tick at 2.5 s is skipped, so the badge stays -1, and the tick at 4
// s counts again.
TEST_F(PollingTickTest, PausesAfterAFailedConnect)
{
    const auto t0 = InboxPolling::Clock::now();
    eigenschappen().CloudWW = u"fout"_s;
    setCloudAccount();
    polling.tick(t0); // silent: nothing thrown
    EXPECT_EQ(badges[0], -1);
    EXPECT_TRUE(polling.isPaused(t0 + std::chrono::milliseconds(500)));
    EXPECT_FALSE(polling.isPaused(t0 + std::chrono::seconds(1)));
    polling.tick(t0 + std::chrono::seconds(1)); // second failure in a row: a longer pause
    EXPECT_TRUE(polling.isPaused(t0 + std::chrono::milliseconds(2500)));

    useTestAccount();
    polling.tick(t0 + std::chrono::milliseconds(2500)); // still paused
    EXPECT_EQ(badges[0], -1);
    polling.tick(t0 + std::chrono::seconds(4));
    EXPECT_EQ(badges[0], 0);
    EXPECT_FALSE(polling.isPaused(t0 + std::chrono::seconds(4)));
}

// With og0 renamed away, the first tick has already set the kl badge to 0 when the og query
// throws. The tick 200 ms later throws nothing because polling is paused.
TEST_F(PollingTickTest, ServerErrorIsReportedOnceThenPauses)
{
    server->exec(u"RENAME TABLE og0 TO og0_weg"_s);
    const auto t0 = InboxPolling::Clock::now();
    EXPECT_THROW(polling.tick(t0), DatabaseError);
    EXPECT_EQ(badges[0], 0);
    EXPECT_NO_THROW(polling.tick(t0 + std::chrono::milliseconds(200)));
    // Restores og0 for the tests that follow.
    server->exec(u"RENAME TABLE og0_weg TO og0"_s);
}

} // namespace

namespace {

// A server away for 70 seconds and then back: the pause after the failures stays, but the polling
// counts again within 10 seconds of its return (the timer ticks every second).
TEST_F(PollingTickTest, AServerBackAfterALongOutageIsCountedWithinTenSeconds)
{
    const auto t0 = InboxPolling::Clock::now();
    const auto at = [t0](int ms) { return t0 + std::chrono::milliseconds(ms); };
    eigenschappen().CloudWW = u"fout"_s;
    setCloudAccount();
    int tries = 0;
    // Ticks once a second for 70 seconds of failures. Fewer than 20 unpaused ticks shows the
    // pauses grow instead of retrying every second.
    for (int ms = 0; ms < 70000; ms += 1000) {
        if (!polling.isPaused(at(ms)))
            ++tries;
        polling.tick(at(ms));
    }
    EXPECT_EQ(badges[0], -1);
    EXPECT_LT(tries, 20); // not every second

    useTestAccount();
    server->insert(u"kl0"_s, {{u"id"_s, testId(u"BACK"_s)}});
    int countedAfter = -1;
    // Ticks each second after the server returns until the kl badge shows the one new row. The
    // delay must stay within 10 seconds.
    for (int ms = 70000; ms <= 90000 && countedAfter < 0; ms += 1000) {
        polling.tick(at(ms));
        if (badges[0] == 1)
            countedAfter = ms - 70000;
    }
    EXPECT_GE(countedAfter, 0);
    EXPECT_LE(countedAfter, 10000);
}

} // namespace
