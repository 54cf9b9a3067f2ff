// Start-up and shut-down of the program on real base folders.
#include <gtest/gtest.h>

#include <csignal>

#include <QDate>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTableWidget>
#include <QTest>

#include "data/errors.h"
#include "data/globals.h"
#include "data/id.h"
#include "detail/financieelpage.h"
#include "detail/tfgb.h"
#include "detail/tfspec.h"
#include "reports/tfrapport.h"
#include "shell/application.h"
#include "shell/klusvel.h"
#include "shell/tcrdbgrid.h"
#include "shell/tfjargon.h"
#include "shell/tfkalender.h"
#include "shell/tfmain.h"
#include "shell/tfwelkom.h"
#include "testsupport.h"

using namespace klusvel;

namespace {

class StartupTest : public klusvel::test::ProgramTest {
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

TEST_F(StartupTest, AMissingDataFolderLosesOnlyTheLayouts)
{
    start(base.path());
    QDir(Datapad).removeRecursively();
    QStringList errors;
    setStandardErrorSink([&errors](const QString &text) { errors << text; });
    Exit_Klusvel();
    setStandardErrorSink({});
    // One message, for the first layout; the tables close and the backup is made all the same.
    ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors.first().contains(QStringLiteral("kl.gri"))) << errors.first().toStdString();
    EXPECT_FALSE(FGlobals->Bontable.isActive());
    EXPECT_FALSE(FGlobals->OnderdeelTable.isActive());
    EXPECT_TRUE(QFile::exists(TFGlobals::backupPath(ResultDB, QDate::currentDate().day())));
    EXPECT_FALSE(QDir(Datapad).exists());
}

TEST_F(StartupTest, AWorkOrderWithNegativeHoursFirstInTheTableStopsNothing)
{
    // Only a device can send such a record; it sorts first.
    base.execSql({QStringLiteral("INSERT INTO bon (id, bonnr, werk1, reis2, numodd, aantal1, prijs1) VALUES "
                                 "('AAAAAAAAAAAAAA1', 'neg', -0.5, -0.25, 1, 2, 10)"),
                  QStringLiteral("INSERT INTO bon (id, bonnr, werk1, numodd, aantal1, prijs1) VALUES "
                                 "('BBBBBBBBBBBBBB2', 'ok', 7.5, 1, 1, 7.5)")});
    QStringList errors;
    setStandardErrorSink([&errors](const QString &text) { errors << text; });
    ASSERT_NO_THROW(start(base.path()));
    FinancieelPage &page = *FMain->FinancieelPage1;
    const auto cell = [](const QTableWidget *grid, int col, int row) { return FinancieelPage::cellText(grid, col, row); };
    EXPECT_EQ(FGlobals->Bontable.asString(QStringLiteral("bonnr")), QStringLiteral("neg"));
    EXPECT_EQ(cell(page.StringGridWeek, 8, 2), QStringLiteral("-00:30"));
    EXPECT_EQ(cell(page.StringGridWeek, 8, 4), QStringLiteral("-00:15"));
    EXPECT_EQ(cell(page.StringGridTot, 1, 0), QStringLiteral("20,00"));

    // Away and back: every move shows the current work order's own figures.
    FGlobals->Bontable.next();
    EXPECT_EQ(cell(page.StringGridWeek, 8, 2), QStringLiteral("07:30"));
    EXPECT_EQ(cell(page.StringGridWeek, 8, 4), QStringLiteral("00:00"));
    EXPECT_EQ(cell(page.StringGridTot, 1, 0), QStringLiteral("7,50"));
    FGlobals->Bontable.first();
    EXPECT_EQ(cell(page.StringGridWeek, 8, 2), QStringLiteral("-00:30"));
    EXPECT_EQ(cell(page.StringGridTot, 1, 0), QStringLiteral("20,00"));

    // "Markeer" walks over it.
    FMain->Markeer1Click();
    EXPECT_EQ(FMain->CRDBGridKlusvel->marks().size(), 2);
    setStandardErrorSink({});
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    Exit_Klusvel();
}

TEST_F(StartupTest, StartUpWindowsShowNumbersTheDutchWay)
{
    // As under LC_ALL=C: the user's own format has a decimal point.
    destroyStartupWindows();
    QLocale::setDefault(QLocale::c());
    createStartupWindows();
    for (QWidget *window : std::initializer_list<QWidget *>{FMain, FSpec, FGB, FJargon, FWelkom, FKalender, FRapport}) {
        SCOPED_TRACE(window->objectName().toStdString());
        QDoubleSpinBox box(window);
        box.setValue(1.5);
        EXPECT_EQ(box.text(), QStringLiteral("1,50"));
    }
}

// --- the real program in a process of its own --------------------------------------------------------

TEST(ProgramProcess, TerminationSignalsRunTheShutDown)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        test::BaseFolder base;
        // A server that answers at once with a refusal: the start-up doesn't wait for a login.
        test::writeFile(base.dataPath() + QStringLiteral("klusvel.ini"), "[CLOUD]\nSERVER=127.0.0.1\n");
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(KLUSVEL_BINARY_DIR "/klusvel"), {base.path()});
        ASSERT_TRUE(program.waitForStarted(30000));
        // The export folder is made once the program listens for the signals; it acts on them as
        // soon as a window of it runs.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(base.path() + QStringLiteral("Export")).exists(), 60000);
        ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), signal), 0);
        ASSERT_TRUE(program.waitForFinished(120000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        for (const char *f : {"kl.gri", "og.gri", "od.gri"})
            EXPECT_TRUE(QFile::exists(base.dataPath() + QString::fromLatin1(f))) << f;
        EXPECT_TRUE(QFile::exists(TFGlobals::backupPath(base.dbPath(), QDate::currentDate().day())));
    }
}

} // namespace
