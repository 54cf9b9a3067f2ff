// Start-up and shut-down of the program on real base folders.
#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "data/errors.h"
#include "data/globals.h"
#include "data/id.h"
#include "programprocess.h"
#include "reports/tfrapport.h"
#include "shell/application.h"
#include "shell/gridlayout.h"
#include "shell/instancelock.h"
#include "shell/klusvel.h"
#include "shell/tfjargon.h"
#include "shell/tfkalender.h"
#include "shell/tfmain.h"
#include "shell/tfwelkom.h"
#include "testsupport.h"
#include "widgets/tcrdbgrid.h"
#include "workorder/financieelpage.h"
#include "workorder/tfgb.h"
#include "workorder/tfspec.h"

using namespace klusvel;
using klusvel::test::InstalledProgram;
using klusvel::test::Program;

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
    EXPECT_EQ(paths().Basispad, base.path());
    EXPECT_EQ(paths().Datapad, base.path() + QStringLiteral("data/"));
    EXPECT_EQ(paths().Rapportpad, base.path() + QStringLiteral("rapport/"));
    EXPECT_EQ(paths().Exportpad, base.path() + QStringLiteral("Export/"));
    EXPECT_EQ(paths().Mailboxpad, base.path() + QStringLiteral("Mailbox/"));
    EXPECT_EQ(paths().Manualpad, base.path() + QStringLiteral("Manual/"));
    EXPECT_TRUE(QDir(paths().Exportpad).exists());
    EXPECT_TRUE(QDir(paths().Mailboxpad).exists());
    EXPECT_FALSE(QDir(paths().Manualpad).exists());

    lees_BasisPad({QStringLiteral("klusvel"), base.path()});
    EXPECT_EQ(paths().Basispad, base.path()); // a delimiter is not doubled

    // Without an argument: the program's own folder, spelled as it is.
    lees_BasisPad({QStringLiteral("klusvel")});
    EXPECT_EQ(paths().Basispad, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

TEST_F(StartupTest, StartsOnTheBaseFolderAndShutsDownWithLayoutsAndBackup)
{
    base.execSql(
        {QStringLiteral("INSERT INTO onderdeel (id, bestelnr, prijs) VALUES ('DEV000000000001', 'A1', 1250)")});
    start(base.path());
    EXPECT_EQ(paths().ResultDB, base.dbPath());
    EXPECT_EQ(startup().FMain->panelText(2), base.dbPath());
    EXPECT_TRUE(FGlobals->Bontable.isActive());
    EXPECT_TRUE(FGlobals->OnderdeelTable.isActive());
    EXPECT_EQ(V_Locatie + V_Machine + V_Gebruiker, QStringLiteral("KDKL"));
    // The process number format, whatever the user's own locale.
    EXPECT_EQ(FGlobals->OnderdeelTable.displayText(QStringLiteral("prijs")), QStringLiteral("1.250,00"));

    Exit_Klusvel();
    for (const char *f : {"kl.gri", "og.gri", "od.gri"})
        EXPECT_TRUE(QFile::exists(paths().Datapad + QString::fromLatin1(f))) << f;
    EXPECT_FALSE(FGlobals->Bontable.isActive());
    EXPECT_TRUE(QFile::exists(TFGlobals::backupPath(paths().ResultDB, QDate::currentDate().day())));
}

TEST_F(StartupTest, AMissingDatabaseStopsTheStartWithAnErrorNamingIt)
{
    QFile::remove(base.dbPath());
    try {
        Init_Klusvel({QStringLiteral("klusvel"), base.path()}); // fails before any window opens
        FAIL() << "started without a database";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.text().contains(base.dbPath())) << e.text().toStdString();
        EXPECT_TRUE(e.text().endsWith(QStringLiteral(" of noem een andere in ") + base.dataPath() +
                                      QStringLiteral("klusvel.ini, sectie [DB], sleutel Database.")))
            << e.text().toStdString();
    }
    EXPECT_FALSE(QFile::exists(base.dbPath()));
    EXPECT_FALSE(FGlobals->Bontable.isActive());
}

TEST_F(StartupTest, AMissingDataFolderLosesOnlyTheLayouts)
{
    start(base.path());
    QDir(paths().Datapad).removeRecursively();
    QStringList errors;
    setStandardErrorSink([&errors](const QString &text) { errors << text; });
    Exit_Klusvel();
    setStandardErrorSink({});
    // One message, for the first layout; the tables close and the backup is made all the same.
    ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors.first().contains(QStringLiteral("kl.gri"))) << errors.first().toStdString();
    EXPECT_FALSE(FGlobals->Bontable.isActive());
    EXPECT_FALSE(FGlobals->OnderdeelTable.isActive());
    EXPECT_TRUE(QFile::exists(TFGlobals::backupPath(paths().ResultDB, QDate::currentDate().day())));
    EXPECT_FALSE(QDir(paths().Datapad).exists());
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
    FinancieelPage &page = *test::child<FinancieelPage>(*startup().FMain, "FinancieelPage1");
    const auto cell = [](const QTableWidget *grid, int col, int row) {
        return FinancieelPage::cellText(grid, col, row);
    };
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
    startup().FMain->Markeer1Click();
    EXPECT_EQ(test::child<TCRDBGrid>(*startup().FMain, "CRDBGridKlusvel")->marks().size(), 2);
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
    for (QWidget *window :
         std::initializer_list<QWidget *>{startup().FMain, startup().FSpec, startup().FGB, startup().FJargon,
                                          startup().FWelkom, startup().FKalender, startup().FRapport}) {
        SCOPED_TRACE(window->objectName().toStdString());
        QDoubleSpinBox box(window);
        box.setValue(1.5);
        EXPECT_EQ(box.text(), QStringLiteral("1,50"));
    }
}

// The application object of every test run is the program's own (tests/common/testmain.cpp). Qt's
// constructor gives the C library the desktop's locale, on a Dutch or German desktop a decimal
// comma, which every library would then write into its files.
TEST(DesktopLocale, TheApplicationGivesTheCLibraryTheDecimalPointAndKeepsTheRest)
{
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.2f", 461.25);
    EXPECT_STREQ(text.data(), "461.25");
    // Characters stay the desktop's: file names and texts in its character set.
    if (!qEnvironmentVariableIsEmpty("LC_ALL")) {
        EXPECT_EQ(QByteArray(std::setlocale(LC_CTYPE, nullptr)), qgetenv("LC_ALL"));
    }
}

TEST_F(StartupTest, AGridLayoutShowsEachFieldOnceAndClosesQuickly)
{
    // A work-order layout that lists every field of the table 40 times over: 5,000 columns.
    const QStringList fields =
        test::queryRows(base.dbPath(), QStringLiteral("SELECT name FROM pragma_table_info('bon')"));
    QJsonArray columns;
    for (int round = 0; round < 40; ++round)
        for (const QString &f : fields)
            columns.append(QJsonObject{{QStringLiteral("field"), round % 2 ? f.toUpper() : f},
                                       {QStringLiteral("title"), f},
                                       {QStringLiteral("width"), 40 + round}});
    ASSERT_GT(columns.size(), 4900);
    test::writeFile(base.dataPath() + kGridLayoutKlusvel,
                    QJsonDocument(QJsonObject{{QStringLiteral("format"), QStringLiteral("klusvel-grid-layout")},
                                              {QStringLiteral("version"), 1},
                                              {QStringLiteral("columns"), columns}})
                        .toJson());
    start(base.path());
    const std::vector<GridColumn> shown = test::child<TCRDBGrid>(*startup().FMain, "CRDBGridKlusvel")->columns();
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(fields.size()));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].field.toLower(), fields[static_cast<int>(i)].toLower());
        EXPECT_EQ(shown[i].width, 40); // where it first appears
    }
    QElapsedTimer closing;
    closing.start();
    Exit_Klusvel();
    EXPECT_LT(closing.elapsed(), 3000);
}

TEST_F(StartupTest, StaleTemporaryFilesGoOnceTheFolderIsHeld)
{
    const QString data = base.dataPath();
    const QString exportFolder = base.path() + QStringLiteral("Export/");
    const QString rapport = base.path() + QStringLiteral("rapport/");
    const QString db = base.path() + QStringLiteral("db/");
    QDir().mkpath(exportFolder);
    // What a kill during a save, an export or a backup leaves behind.
    const QStringList stale{
        data + QStringLiteral("klusvel.ini.aBcDeF"),
        data + QStringLiteral("jargon.ini.QWERTY"),
        data + QStringLiteral("kl.gri.xYzAbC"),
        exportFolder + QStringLiteral("klusvelnetje.xls.xlsx.HgTrEw"),
        exportFolder + QStringLiteral(".AbCdEf.xlsx.part"),
        exportFolder + QStringLiteral("klusvel3-155.pdf.PoIuYt"),
        exportFolder + QStringLiteral("klusvelnen.pdf.MnBvCx"),
        rapport + QStringLiteral("lijst.qr2.LkJhGf"),
        rapport + QStringLiteral("logo.png.ZxCvBn"),
        db + QStringLiteral("klusvelxbu3.db3.AsDfGh"),
    };
    // The user's own files, and names of the same shape that no writer of the program makes.
    const QStringList kept{
        data + QStringLiteral("klusvel.ini.bak"),
        data + QStringLiteral("notes.txt.aBcDeF"),
        exportFolder + QStringLiteral("klusvelnetje.xls.xlsx"),
        exportFolder + QStringLiteral("offerte.xlsx.part"),
        exportFolder + QStringLiteral("brief.doc.AbCdEf"),
        exportFolder + QStringLiteral("klusvel1.pdf.AbCdEfG"),
        rapport + QStringLiteral("lijst.qr2"),
        db + QStringLiteral("klusvelx.db3.AsDfGh"),
        db + QStringLiteral("klusvelxbu3.db3.old"),
    };
    for (const QString &f : stale + kept)
        test::writeFile(f, "x");

    // Another program holds the folder: its files in the making are its own.
    {
        const int fd = ::open(QFile::encodeName(base.path() + kLockFileName).constData(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        try {
            Init_Klusvel({QStringLiteral("klusvel"), base.path()});
            ADD_FAILURE() << "started on a folder that another program holds";
        } catch (const Error &e) {
            EXPECT_EQ(e.text(), QStringLiteral("Klusvel DeskTop draait al op de map %1. Er kan maar één programma "
                                               "tegelijk met een map werken: gebruik het venster dat al open is, "
                                               "of sluit het eerst.")
                                    .arg(base.path()));
        }
        ::close(fd);
        for (const QString &f : stale)
            EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
        EXPECT_FALSE(FGlobals->Bontable.isActive());
    }

    start(base.path());
    for (const QString &f : stale)
        EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
    for (const QString &f : kept)
        EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
    Exit_Klusvel();
}

// --- the real program in a process of its own --------------------------------------------------------

/// A base folder whose server refuses at once: the start-up doesn't wait for a login.
void refusingServer(const test::BaseFolder &base)
{
    test::writeFile(base.dataPath() + QStringLiteral("klusvel.ini"), "[CLOUD]\nSERVER=127.0.0.1\n");
}

/// True once the program `pid` holds the base folder.
bool holdsFolder(const test::BaseFolder &base, pid_t pid)
{
    return test::readFile(base.path() + kLockFileName).trimmed() == QByteArray::number(pid);
}

TEST(ProgramProcess, OneProgramPerBaseFolderAndAKilledOnesFolderIsTakenOver)
{
    test::BaseFolder base;
    refusingServer(base);
    Program first(base.path());
    ASSERT_TRUE(first.started());
    QTRY_VERIFY_WITH_TIMEOUT(holdsFolder(base, first.pid()), 60000);

    // A second start on the same folder says so, naming the folder, and ends; the signal of a
    // logout ends it while its box waits.
    {
        Program second(base.path());
        ASSERT_TRUE(second.started());
        EXPECT_TRUE(second.waitForOutput(QStringLiteral("Klusvel DeskTop draait al op de map ") + base.path()))
            << second.output().toStdString();
        ASSERT_TRUE(second.signal(SIGTERM));
        ASSERT_TRUE(second.waitForFinished(20000)) << "the box held the program";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 1);
    }
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(holdsFolder(base, first.pid()));

    // Killed, the first program leaves its lock file; the next start takes the folder over.
    ASSERT_TRUE(first.signal(SIGKILL));
    ASSERT_TRUE(first.waitForFinished(30000));
    ASSERT_TRUE(QFile::exists(base.path() + kLockFileName));
    Program third(base.path());
    ASSERT_TRUE(third.started());
    QTRY_VERIFY_WITH_TIMEOUT(holdsFolder(base, third.pid()), 60000);
    EXPECT_FALSE(third.output().contains(QStringLiteral("draait al"))) << third.output().toStdString();
    // It runs on to the end: the shut-down writes the layouts.
    ASSERT_TRUE(third.signal(SIGTERM));
    ASSERT_TRUE(third.waitForFinished(120000));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(base.dataPath() + kGridLayoutKlusvel));
}

TEST(ProgramProcess, ASignalEndsTheProgramWhileAnErrorBoxWaits)
{
    // The error that stops the start, and the error of a shut-down that can't write the layouts.
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "start" : "shut-down");
        test::BaseFolder base;
        refusingServer(base);
        if (atStart)
            QFile::remove(base.dbPath());
        else
            ASSERT_TRUE(QDir().mkpath(base.dataPath() + kGridLayoutKlusvel)); // a folder where the layout goes
        Program program(base.path());
        ASSERT_TRUE(program.started());
        if (atStart) {
            ASSERT_TRUE(program.waitForOutput(QStringLiteral("bestaat niet"))) << program.output().toStdString();
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(holdsFolder(base, program.pid()), 60000);
        }
        ASSERT_TRUE(program.signal(SIGTERM));
        if (!atStart) {
            EXPECT_TRUE(program.waitForOutput(QStringLiteral("kl.gri"))) << program.output().toStdString();
        }
        ASSERT_TRUE(program.waitForFinished(20000)) << "the box held the program";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), atStart ? 1 : 0);
        if (!atStart) {
            EXPECT_TRUE(QFile::exists(TFGlobals::backupPath(base.dbPath(), QDate::currentDate().day())));
        }
    }
}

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

/// Starts the installed program without an argument for a user whose home is `home`, closes it
/// with a signal once it runs, and returns its output; a failure fails the test.
QString runInstalledOnce(const InstalledProgram &installed, const QString &home)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    Program program({}, env, installed.program());
    EXPECT_TRUE(program.started());
    const QString own = home + QStringLiteral("/.local/share/klusvel/");
    // The lock is taken once the folder is made; a signal from then on waits for the open tables
    // and then runs the whole shut-down.
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(test::readFile(own + kLockFileName).trimmed() == QByteArray::number(program.pid()),
                                 60000);
    }();
    EXPECT_TRUE(program.signal(SIGTERM));
    EXPECT_TRUE(program.waitForFinished(120000));
    EXPECT_EQ(program.exitCode(), 0) << program.output().toStdString();
    return program.output();
}

TEST(ProgramProcess, AnInstalledProgramWorksInTheUsersOwnFolderAndKeepsWhatIsThere)
{
    InstalledProgram installed;
    QTemporaryDir home;
    const QString own = home.path() + QStringLiteral("/.local/share/klusvel/");

    // First start: the folder is made and filled; the program runs on the shipped empty database.
    runInstalledOnce(installed, home.path());
    const QString db = own + QStringLiteral("db/klusvelx.db3");
    EXPECT_EQ(test::queryRows(db, QStringLiteral("SELECT count(*) FROM bon")), QStringList{QStringLiteral("0")});
    for (const char *f :
         {"data/woosh.mp3", "data/pop.mp3", "data/nono.mp3", "rapport/lijst.qr2", "rapport/uren-monteur-datum.qr2"}) {
        EXPECT_EQ(test::readFile(own + QString::fromLatin1(f)),
                  test::readFile(test::sourcePath(QStringLiteral("dist/") + QString::fromLatin1(f))))
            << f;
    }
    EXPECT_EQ(test::readFile(own + QStringLiteral("Manual/kldtquickstart.pdf")),
              test::readFile(QStringLiteral(KLUSVEL_BINARY_DIR "/Manual/kldtquickstart.pdf")));
    EXPECT_TRUE(QFile::exists(own + QStringLiteral("data/") + kGridLayoutKlusvel));
    EXPECT_TRUE(QFile::exists(TFGlobals::backupPath(db, QDate::currentDate().day())));
    EXPECT_TRUE(QDir(installed.bin()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) ==
                QStringList{QStringLiteral("klusvel")}); // nothing written beside the program

    // The user changes a layout, adds a work order and loses a sound: the next start keeps the
    // first two and brings the sound back.
    test::writeFile(own + QStringLiteral("rapport/lijst.qr2"), "<my own layout/>");
    {
        QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("installed"));
        sql.setDatabaseName(db);
        ASSERT_TRUE(sql.open());
        QSqlQuery q(sql);
        EXPECT_TRUE(q.exec(QStringLiteral("INSERT INTO bon (id, bonnr) VALUES ('DEV000000000001', '7')")));
        sql.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("installed"));
    QFile::remove(own + QStringLiteral("data/pop.mp3"));
    // A new shipped file that can't be copied (a file stands where its folder goes) is named, and
    // the start goes on.
    ASSERT_TRUE(QDir(own + QStringLiteral("Manual")).removeRecursively());
    test::writeFile(own + QStringLiteral("Manual"), "not a folder");

    const QString output = runInstalledOnce(installed, home.path());
    EXPECT_TRUE(output.contains(QStringLiteral("Niet alle bestanden van de installatie konden naar ") + own))
        << output.toStdString();
    EXPECT_TRUE(output.contains(own + QStringLiteral("Manual/"))) << output.toStdString();
    EXPECT_EQ(test::readFile(own + QStringLiteral("rapport/lijst.qr2")), QByteArray("<my own layout/>"));
    EXPECT_EQ(test::queryRows(db, QStringLiteral("SELECT bonnr FROM bon")), QStringList{QStringLiteral("7")});
    EXPECT_EQ(test::readFile(own + QStringLiteral("data/pop.mp3")),
              test::readFile(test::sourcePath(QStringLiteral("dist/data/pop.mp3"))));
}

} // namespace
