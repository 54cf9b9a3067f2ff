// Start-up and shut-down of the program on real base folders.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTest>

#include "data/errors.h"
#include "data/globals.h"
#include "data/id.h"
#include "shell/klusvel.h"
#include "shell/tfmain.h"
#include "testsupport.h"

using namespace klusvel;

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { createStartupWindows(); }
    void TearDown() override
    {
        destroyStartupWindows();
        QLocale::setDefault(QLocale::c());
    }
    /// Runs the start-up on `base`, closing the welcome window it ends with.
    void start(const QString &base)
    {
        test::whenModalOpens([](QWidget *w) { w->close(); }, 30000);
        Init_Klusvel({QStringLiteral("klusvel"), base});
    }
    test::BaseFolder base;
};

TEST(BasisPad, FolderPathsFollowTheArgument)
{
    test::BaseFolder base;
    const QString arg = base.path().chopped(1); // without the delimiter
    lees_BasisPad({QStringLiteral("klusvel"), arg, QStringLiteral("ignored")});
    EXPECT_EQ(Basispad, base.path());
    EXPECT_EQ(Datapad, base.path() + QStringLiteral("data/"));
    EXPECT_EQ(Rapportpad, base.path() + QStringLiteral("rapport/"));
    EXPECT_EQ(Exportpad, base.path() + QStringLiteral("Export/"));
    EXPECT_EQ(Mailboxpad, base.path() + QStringLiteral("Mailbox/"));
    EXPECT_EQ(Manualpad, base.path() + QStringLiteral("Manual/"));
    EXPECT_TRUE(QDir(Exportpad).exists());
    EXPECT_TRUE(QDir(Mailboxpad).exists());
    EXPECT_FALSE(QDir(Manualpad).exists());

    lees_BasisPad({QStringLiteral("klusvel"), base.path()});
    EXPECT_EQ(Basispad, base.path()); // a delimiter is not doubled

    // Without an argument: the program's own folder, spelled as it is.
    lees_BasisPad({QStringLiteral("klusvel")});
    EXPECT_EQ(Basispad, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

TEST_F(StartupTest, StartsOnTheBaseFolderAndShutsDownWithLayoutsAndBackup)
{
    base.execSql({QStringLiteral("INSERT INTO onderdeel (id, bestelnr, prijs) VALUES ('DEV000000000001', 'A1', 1250)")});
    start(base.path());
    EXPECT_EQ(ResultDB, base.dbPath());
    EXPECT_EQ(FMain->panelText(2), base.dbPath());
    EXPECT_TRUE(FGlobals->Bontable.isActive());
    EXPECT_TRUE(FGlobals->OnderdeelTable.isActive());
    EXPECT_EQ(V_Locatie + V_Machine + V_Gebruiker, QStringLiteral("KDKL"));
    // The process number format, whatever the user's own locale.
    EXPECT_EQ(FGlobals->OnderdeelTable.displayText(QStringLiteral("prijs")), QStringLiteral("1.250,00"));

    Exit_Klusvel();
    for (const char *f : {"kl.gri", "og.gri", "od.gri"})
        EXPECT_TRUE(QFile::exists(Datapad + QString::fromLatin1(f))) << f;
    EXPECT_FALSE(FGlobals->Bontable.isActive());
    EXPECT_TRUE(QFile::exists(TFGlobals::backupPath(ResultDB, QDate::currentDate().day())));
}

TEST_F(StartupTest, AMissingDatabaseStopsTheStartWithAnErrorNamingIt)
{
    QFile::remove(base.dbPath());
    try {
        Init_Klusvel({QStringLiteral("klusvel"), base.path()}); // fails before any window opens
        FAIL() << "started without a database";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.text().contains(base.dbPath())) << e.text().toStdString();
        EXPECT_TRUE(e.text().endsWith(QStringLiteral("\nThe database path comes from ") + base.dataPath()
                                      + QStringLiteral("klusvel.ini, section [DB], key Database.")))
            << e.text().toStdString();
    }
    EXPECT_FALSE(QFile::exists(base.dbPath()));
    EXPECT_FALSE(FGlobals->Bontable.isActive());
}

TEST_F(StartupTest, AFailedLayoutWriteStopsTheShutDownBeforeTheTablesClose)
{
    start(base.path());
    QDir(Datapad).removeRecursively();
    EXPECT_THROW(Exit_Klusvel(), Error);
    EXPECT_TRUE(FGlobals->Bontable.isActive());
    EXPECT_FALSE(QFile::exists(TFGlobals::backupPath(ResultDB, QDate::currentDate().day())));
    // Once the cause is gone, closing again works.
    QDir().mkpath(Datapad);
    EXPECT_NO_THROW(Exit_Klusvel());
}

} // namespace
