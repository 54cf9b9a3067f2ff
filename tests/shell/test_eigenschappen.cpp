// The settings file, the server password in the secret store, and the settings dialog.
//
// The secret-store tests need a D-Bus session with an unlocked keyring; run them with
//   tools/with-keyring.sh ctest --test-dir <build> -R Eigenschappen
// Without one they are skipped (the session-only fallback runs either way).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDBusConnection>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUuid>

#include "data/eigenschappen.h"
#include "data/errors.h"
#include "data/globals.h"
#include "data/id.h"
#include "data/meldingen.h"
#include "reports/tfrapport.h"
#include "shell/application.h"
#include "shell/klusvel.h"
#include "shell/tfeigenschappen.h"
#include "shell/tfmain.h"
#include "testsupport.h"

using namespace klusvel;

namespace {

/// Puts every setting on a value that no default has, so a test sees what a read really set.
void scrambleSettings()
{
    // A single junk text goes to every string setting through chained assignment, so any string a
    // read leaves alone still shows "<junk>" afterwards.
    const QString junk = QStringLiteral("<junk>");
    eigenschappen().dbkl = eigenschappen().CloudUser = eigenschappen().CloudWW = eigenschappen().CloudServer =
        eigenschappen().bedrijfslogo = junk;
    eigenschappen().MailOnderwerp = eigenschappen().MailAanhef = eigenschappen().MailRegel =
        eigenschappen().MailAfsluiting = eigenschappen().BonnrPrefix = junk;
    // All four footer slots are junk, index 0 included, although the tests only check indexes 1 to
    // 3.
    eigenschappen().footers = {junk, junk, junk, junk};
    // The flags all become true, which is the opposite of every default that
    // NoFileGivesTheDefaults checks.
    eigenschappen().AutoSyncDown = eigenschappen().AutoSyncUp = eigenschappen().BonnrLengte = eigenschappen().BonnrVul =
        true;
    // Seven matches neither the defaults (0, 1, 0) nor any index the tests choose (-1, 0, 1).
    eigenschappen().MailActie = eigenschappen().Mailopslag = eigenschappen().BonnrMth = 7;
}

// Known values picked to test saving: an empty footer 0, an "=" and quotes in footers, a non-ASCII
// letter, a semicolon, and an empty password.
void setSettings()
{
    eigenschappen().dbkl = QStringLiteral("/data/klusvel.db3");
    eigenschappen().CloudUser = QStringLiteral("abc");
    // With the password empty, the saved file shows a bare "WW=" line, as
    // SaveWritesEveryKeyInOrderAndReadsBack expects.
    eigenschappen().CloudWW.clear();
    eigenschappen().CloudServer = QStringLiteral("sync.example.nl");
    eigenschappen().AutoSyncDown = true;
    eigenschappen().AutoSyncUp = false;
    // Footer 0 stays empty; the saved file has only F1 to F3, so index 0 is never written.
    eigenschappen().footers = {QString(), QStringLiteral("Voet 1"), QStringLiteral("Voet = 2"),
                               QStringLiteral("Voet \"3\"")};
    eigenschappen().bedrijfslogo = QStringLiteral("/r/logo.png");
    eigenschappen().MailOnderwerp = QStringLiteral("Onderwerp");
    // The é must reach the file as the UTF-8 bytes C3 A9, as the expected text of the save test
    // spells out.
    eigenschappen().MailAanhef = QStringLiteral("Beste Jos\u00e9,");
    eigenschappen().MailRegel = QStringLiteral("Regel; met puntkomma");
    eigenschappen().MailAfsluiting = QStringLiteral("Groet");
    eigenschappen().MailActie = 1;
    eigenschappen().Mailopslag = 0;
    eigenschappen().BonnrMth = 1;
    eigenschappen().BonnrPrefix = QStringLiteral("2026-");
    eigenschappen().BonnrLengte = true;
    eigenschappen().BonnrVul = false;
}

// The secret-store tests and the fallback tests each choose their path on this single check.
bool sessionBusPresent() { return QDBusConnection::sessionBus().isConnected(); }

/// Picks a file in an open file dialog and confirms it. selectFile() alone is not enough: it leaves
/// the name box alone while that has the focus, and accept() checks the name against a file list
/// that another thread fills.
void chooseFile(QFileDialog *dialog, const QString &path)
{
    dialog->selectFile(path);
    // "fileNameEdit" is the name box of Qt's own widget-based dialog. If the dialog has no such
    // child, only selectFile() is used.
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(QFileInfo(path).fileName());
    // done(Accepted) closes the dialog as accepted without calling accept(), so the file list is
    // never checked. The call is still virtual and reaches QFileDialog's override.
    static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
}

// Each test gets its own base folder. SetUp points the program paths into it, scrambles the
// settings and collects every reported error text in errors.
class Eigenschappen : public klusvel::test::ProgramTest {
protected:
    void SetUp() override
    {
        paths().Basispad = base.path();
        paths().Datapad = base.dataPath();
        // The report folder is a subfolder of the base folder. The logo tests expect the chosen
        // logo to be copied here.
        paths().Rapportpad = base.path() + QStringLiteral("rapport/");
        // scrambleSettings leaves the temporary logo path alone, so it is cleared here; the logo
        // tests read it back after a choice.
        eigenschappen().Bedrijfslogotemp.clear();
        scrambleSettings();
        // The sink captures this. TearDown removes it before the fixture is destroyed, so no error
        // can reach a dead list.
        setStandardErrorSink([this](const QString &text) { errors << text; });
    }
    void TearDown() override
    {
        setStandardErrorSink({});
        // Tests that close the dialog with OK or Cancel have already seen this pointer become
        // null, and deleting null does nothing. FRapport may point at a report that lived on a
        // test's stack.
        delete startup().FEigenschappen;
        startup().FRapport = nullptr;
    }

    void writeSettings(const QByteArray &text) const { klusvel::test::writeFile(settingsFile(), text); }
    QByteArray settingsText() const { return klusvel::test::readFile(settingsFile()); }
    // The dialog removes itself with deferred deletion. Without this, a QPointer to it would stay
    // set until control returned to an event loop.
    static void processDeletes()
    {
        // Posted DeferredDelete events are delivered here, outside any event loop. The later
        // processEvents handles whatever those deletions post.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    test::BaseFolder base;
    // Every text sent to the standard error sink during the test, in order.
    QStringList errors;
};

/// Secret-store tests touch only the private keyring of tools/with-keyring.sh, never a user's own.
#define REQUIRE_PRIVATE_KEYRING()                                                                                      \
    do {                                                                                                               \
        if (!sessionBusPresent())                                                                                      \
            GTEST_SKIP() << "no D-Bus session bus, so no secret store: run under tools/with-keyring.sh";               \
        if (qEnvironmentVariableIsEmpty("KLUSVEL_PRIVATE_KEYRING"))                                                    \
            GTEST_SKIP() << "the session bus is not the private one of tools/with-keyring.sh; "                        \
                            "not touching this user's own keyring";                                                    \
    } while (false)

} // namespace

// --- The settings file ------------------------------------------------------------------------

TEST_F(Eigenschappen, NoFileGivesTheDefaults)
{
    // No settings file exists in the new base folder, so every value below is a default.
    Init_Eigenschappen();
    // The default database lies under the base folder: base path + "db/klusvelx.db3".
    EXPECT_EQ(eigenschappen().dbkl, base.path() + QStringLiteral("db/klusvelx.db3"));
    EXPECT_EQ(eigenschappen().CloudUser, QString());
    EXPECT_EQ(eigenschappen().CloudWW, QString());
    EXPECT_EQ(eigenschappen().CloudServer, QStringLiteral("localhost"));
    EXPECT_FALSE(eigenschappen().AutoSyncDown);
    EXPECT_FALSE(eigenschappen().AutoSyncUp);
    EXPECT_EQ(eigenschappen().footers[1], QString());
    EXPECT_EQ(eigenschappen().footers[2], QString());
    EXPECT_EQ(eigenschappen().footers[3], QString());
    EXPECT_EQ(eigenschappen().bedrijfslogo, QString());
    EXPECT_EQ(eigenschappen().MailOnderwerp, QStringLiteral("Klusvel"));
    EXPECT_EQ(eigenschappen().MailAanhef, QStringLiteral("Geachte heer/mevrouw"));
    EXPECT_EQ(eigenschappen().MailRegel, QStringLiteral("Bijgesloten uw klusvel."));
    EXPECT_EQ(eigenschappen().MailAfsluiting, QStringLiteral("Met vriendelijke groeten,"));
    EXPECT_EQ(eigenschappen().MailActie, 0);
    EXPECT_EQ(eigenschappen().Mailopslag, 1);
    EXPECT_EQ(eigenschappen().BonnrMth, 0);
    EXPECT_EQ(eigenschappen().BonnrPrefix, QStringLiteral("2019"));
    EXPECT_FALSE(eigenschappen().BonnrLengte);
    EXPECT_FALSE(eigenschappen().BonnrVul);
    EXPECT_FALSE(QFile::exists(settingsFile())); // reading writes nothing
}

// The start file has an unknown section, a lower-case "[cloud]" with "user", and an unknown key
// "Extra". The expected text shows how a save treats them. Known keys are matched without regard
// to case and overwritten in place. Unknown sections and keys stay where they were. Missing keys
// follow the existing ones in their section, and missing sections come after in a fixed order.
// SENDMAIL is written although no setting is set for it.
TEST_F(Eigenschappen, SaveWritesEveryKeyInOrderAndReadsBack)
{
    writeSettings("[SYNC]\nDEV0=Kantoor\n[cloud]\nuser=oud\nExtra=blijft\n");
    setSettings();
    Save_Eigenschappen();
    EXPECT_EQ(settingsText().toStdString(), std::string("[SYNC]\n"
                                                        "DEV0=Kantoor\n"
                                                        "[cloud]\n"
                                                        "user=abc\n"
                                                        "Extra=blijft\n"
                                                        "WW=\n"
                                                        "SERVER=sync.example.nl\n"
                                                        "AutoSyncDown=1\n"
                                                        "AutoSyncUp=0\n"
                                                        "[DB]\n"
                                                        "Database=/data/klusvel.db3\n"
                                                        "[COMPANY]\n"
                                                        "F1=Voet 1\n"
                                                        "F2=Voet = 2\n"
                                                        "F3=Voet \"3\"\n"
                                                        "LOGO=/r/logo.png\n"
                                                        "[MAIL]\n"
                                                        "ONDERWERP=Onderwerp\n"
                                                        "AANHEF=Beste Jos\xc3\xa9,\n"
                                                        "REGEL=Regel; met puntkomma\n"
                                                        "AFSLUITING=Groet\n"
                                                        "ACTIE=1\n"
                                                        "OPSLAG=0\n"
                                                        "SENDMAIL=/usr/sbin/sendmail\n"
                                                        "[BONNR]\n"
                                                        "MTH=1\n"
                                                        "PREFIX=2026-\n"
                                                        "LENGTE=1\n"
                                                        "VUL=0\n"));
    // Scrambling first means the read must set every value itself; a value the read skipped would
    // keep its junk.
    scrambleSettings();
    Init_Eigenschappen();
    // The user and logo are taken from the read before setSettings overwrites them, so they can be
    // compared with what was saved.
    const QString logo = eigenschappen().bedrijfslogo;
    const QString user = eigenschappen().CloudUser;
    setSettings();
    EXPECT_EQ(user, eigenschappen().CloudUser);
    EXPECT_EQ(logo, eigenschappen().bedrijfslogo);
    // Compare everything at once through a second save: the same settings give the same file.
    const QByteArray first = settingsText();
    Init_Eigenschappen();
    Save_Eigenschappen();
    EXPECT_EQ(settingsText(), first);
}

TEST_F(Eigenschappen, ValuesThatAreNoIntegersGiveTheDefault)
{
    // Traced values: "yes" is no integer, so AutoSyncUp gets its default false. "2" is a non-zero
    // integer, so it gives true. "x" gives the default 0. "0x0" and "0X1" are read as hexadecimal
    // 0 and 1, which differ from their defaults 1 and 0. "0x" without digits falls back to false.
    writeSettings("[CLOUD]\nAutoSyncUp=yes\nAutoSyncDown=2\n[MAIL]\nACTIE=x\nOPSLAG=0x0\n[BONNR]\nMTH=0X1\nVUL=0x\n");
    Init_Eigenschappen();
    EXPECT_FALSE(eigenschappen().AutoSyncUp);
    EXPECT_TRUE(eigenschappen().AutoSyncDown);
    EXPECT_EQ(eigenschappen().MailActie, 0);
    EXPECT_EQ(eigenschappen().Mailopslag, 0);
    EXPECT_EQ(eigenschappen().BonnrMth, 1);
    EXPECT_FALSE(eigenschappen().BonnrVul);
}

TEST_F(Eigenschappen, StripKzr)
{
    // Pairs of input and the output strip_kzr must give for it.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"kstrune_abc", "abc"},
        {"xkstrune_abc", "_abc"},
        {"abc", "abc"},
        {"KSTRUNE_abc", "KSTRUNE_abc"},
        {"kstrune_", ""},
        {"", ""},
        {"zarirara_kstrune_x", "_kstrune_x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(strip_kzr(QLatin1String(c.in)), QLatin1String(c.out)) << c.in;

    // The user name is also stripped when it is read from the file.
    writeSettings("[CLOUD]\nUser=kstrune_abc\n");
    Init_Eigenschappen();
    EXPECT_EQ(eigenschappen().CloudUser, QStringLiteral("abc"));
}

TEST_F(Eigenschappen, FailedSaveThrowsTheFilePath)
{
    // The data folder is moved to a subfolder that is never created, so writing the settings file
    // fails.
    paths().Datapad = base.path() + QStringLiteral("geen-data/");
    setSettings();
    try {
        Save_Eigenschappen();
        FAIL() << "no error";
    } catch (const Error &e) {
        // The error text names the settings file path as it is reported after the move.
        EXPECT_EQ(e.text(), QStringLiteral("Unable to write to ") + settingsFile());
    }
}

// --- The server password ------------------------------------------------------------------------

TEST_F(Eigenschappen, PasswordGoesToTheSecretStoreNeverTheFile)
{
    REQUIRE_PRIVATE_KEYRING();
    setSettings();
    // A fresh user name on every run keeps entries from earlier runs in the private keyring from
    // matching.
    eigenschappen().CloudUser = QStringLiteral("u") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A random password makes the check that the file does not contain it meaningful.
    const QString password = QStringLiteral("geheim-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    eigenschappen().CloudWW = password;
    Save_Eigenschappen();
    EXPECT_FALSE(settingsText().contains(password.toUtf8()));
    // The key itself stays in the file, with an empty value.
    EXPECT_TRUE(settingsText().contains("\nWW=\n"));

    scrambleSettings();
    // The file holds no password, so this one has to come from the secret store.
    Init_Eigenschappen();
    EXPECT_EQ(eigenschappen().CloudWW, password);

    // Each account has its own entry: another user on the same server has none yet.
    writeSettings(QStringLiteral("[CLOUD]\nUser=ander-%1\nSERVER=sync.example.nl\n")
                      .arg(QUuid::createUuid().toString(QUuid::WithoutBraces))
                      .toUtf8());
    // The file now names a user with no stored entry, on the same server as before.
    Init_Eigenschappen();
    EXPECT_TRUE(eigenschappen().CloudUser.startsWith(QLatin1String("ander-")));
    EXPECT_EQ(eigenschappen().CloudWW, QString());

    // An emptied password is removed from the store.
    eigenschappen().CloudUser = QStringLiteral("u2") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    eigenschappen().CloudWW = QStringLiteral("tijdelijk");
    Save_Eigenschappen();
    eigenschappen().CloudWW.clear();
    Save_Eigenschappen();
    scrambleSettings();
    Init_Eigenschappen();
    EXPECT_EQ(eigenschappen().CloudWW, QString());
    // Storing and removing the secrets reported no error through the sink.
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Eigenschappen, PasswordFromAnOlderFileMovesToTheSecretStore)
{
    REQUIRE_PRIVATE_KEYRING();
    const QString user = QStringLiteral("oud") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A file in the older layout, with the password in plain text under WW.
    writeSettings(QStringLiteral("[CLOUD]\nUser=%1\nWW=oud geheim\nSERVER=h\n").arg(user).toUtf8());
    Init_Eigenschappen();
    EXPECT_EQ(eigenschappen().CloudWW, QStringLiteral("oud geheim"));
    // Saving moves the password out of the file.
    Save_Eigenschappen();
    EXPECT_FALSE(settingsText().contains("oud geheim"));

    scrambleSettings();
    Init_Eigenschappen();
    EXPECT_EQ(eigenschappen().CloudUser, user);
    // After the move, the read takes the password from the store for the same user.
    EXPECT_EQ(eigenschappen().CloudWW, QStringLiteral("oud geheim"));
}

/// Runs the current test alone in a child process that has no session bus, so no secret store.
void runAloneWithoutSessionBus()
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The bus address points to a socket that does not exist, so in the child sessionBusPresent()
    // returns false.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/klusvel-bus"));
    // The child's widgets and message boxes need no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    // Both output streams end up in one text, which is shown when a check fails.
    child.setProcessChannelMode(QProcess::MergedChannels);
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The same test program is started with a filter that names only the current test; in the
    // child that test takes its no-bus branch.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()))});
    // Waits at most 120 seconds. A failed ASSERT returns only from this function; its callers
    // return right after it anyway.
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // An exit code of 0 is not enough: a filter matching no test also exits with 0, but then
    // reports 0 tests passed.
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
}

/// Answers every message box that opens while it lives and keeps their texts.
struct BoxAnswerer {
    BoxAnswerer()
    {
        // The timer fires only while an event loop runs, such as the one inside a message box's
        // exec(). Every 10 ms it looks for a box.
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this]() {
            // Only a modal QMessageBox is answered; any other modal widget is left alone.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts << box->text();
                // accepting the box ends its exec(), so the code that opened it goes on.
                box->accept();
            }
        });
        timer.start();
    }
    QTimer timer;
    QStringList texts;
};

TEST_F(Eigenschappen, WithoutSecretStoreThePasswordStaysInTheFileAndTheUserIsToldOnce)
{
    // With a bus present, the same test runs in a child process without one; the rest of the body
    // runs only in that child.
    if (sessionBusPresent()) {
        runAloneWithoutSessionBus();
        return;
    }
    // The answerer must live through every read and save below, since each of them may open a box.
    const BoxAnswerer boxes;
    const QStringList &notices = boxes.texts;

    writeSettings("[CLOUD]\nUser=abc\nWW=oud geheim\n");
    Init_Eigenschappen();
    EXPECT_EQ(eigenschappen().CloudWW, QStringLiteral("oud geheim"));
    // The read gives exactly one notice, and that notice names the settings file with native
    // separators.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(QDir::toNativeSeparators(settingsFile()))) << notices[0].toStdString();

    // Saving never loses the only copy of the password.
    Save_Eigenschappen();
    EXPECT_TRUE(settingsText().contains("\nWW=oud geheim\n"));
    Init_Eigenschappen();
    EXPECT_EQ(eigenschappen().CloudWW, QStringLiteral("oud geheim"));

    // A new password takes the old one's place, so the next start logs in with it.
    eigenschappen().CloudWW = QStringLiteral("nieuw geheim");
    Save_Eigenschappen();
    // The new password replaces the old one in the file, because there is still no store.
    EXPECT_TRUE(settingsText().contains("\nWW=nieuw geheim\n"));
    Init_Eigenschappen();
    EXPECT_EQ(eigenschappen().CloudWW, QStringLiteral("nieuw geheim"));
    // The later read and save added no notice; the user is told once.
    EXPECT_EQ(notices.size(), 1) << notices.join(QLatin1Char('|')).toStdString();
}

TEST_F(Eigenschappen, WithoutSecretStoreANewPasswordNeverGoesIntoTheFile)
{
    if (sessionBusPresent()) {
        runAloneWithoutSessionBus();
        return;
    }
    const BoxAnswerer boxes;
    const QStringList &notices = boxes.texts;

    writeSettings("[CLOUD]\nUser=abc\n");
    Init_Eigenschappen();
    // The file has no password, so there is nothing to warn about when reading.
    EXPECT_EQ(eigenschappen().CloudWW, QString());
    EXPECT_TRUE(notices.isEmpty());
    eigenschappen().CloudWW = QStringLiteral("nieuw geheim");
    Save_Eigenschappen();
    // A second save with the same password must not warn again.
    Save_Eigenschappen();
    EXPECT_FALSE(settingsText().contains("geheim"));
    // The password is still held in memory for the current session.
    EXPECT_EQ(eigenschappen().CloudWW, QStringLiteral("nieuw geheim"));
    // Two saves give exactly one notice, with this Dutch text.
    EXPECT_EQ(notices, QStringList{QStringLiteral("Het wachtwoord kon niet veilig bewaard worden. "
                                                  "Het blijft alleen bewaard tot het programma sluit.")});
}

// --- The dialog -------------------------------------------------------------------------------

TEST_F(Eigenschappen, DialogHasItsControlsFilledFromTheSettings)
{
    setSettings();
    eigenschappen().CloudWW = QStringLiteral("pw");
    // Opening the dialog records it in startup().FEigenschappen.
    Toon_FEigenschappen();
    ASSERT_NE(startup().FEigenschappen, nullptr);
    QWidget *d = startup().FEigenschappen;
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Eigenschappen"));

    // A missing control yields "<missing>", so the test reports the failure and goes on rather
    // than dereferencing null.
    const auto edit = [d](const char *name) {
        auto *e = d->findChild<QLineEdit *>(QLatin1String(name));
        EXPECT_NE(e, nullptr) << name;
        return e ? e->text() : QStringLiteral("<missing>");
    };
    EXPECT_EQ(edit("EditDB"), eigenschappen().dbkl);
    EXPECT_EQ(edit("EditGebruiker"), QStringLiteral("abc"));
    EXPECT_EQ(edit("EditWachtwoord"), QStringLiteral("pw"));
    EXPECT_EQ(d->findChild<QLineEdit *>(QStringLiteral("EditWachtwoord"))->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit("EditServer"), QStringLiteral("sync.example.nl"));
    EXPECT_EQ(edit("EditFooter1"), QStringLiteral("Voet 1"));
    EXPECT_EQ(edit("EditFooter2"), QStringLiteral("Voet = 2"));
    EXPECT_EQ(edit("EditFooter3"), QStringLiteral("Voet \"3\""));
    EXPECT_EQ(edit("EditOnderwerp"), eigenschappen().MailOnderwerp);
    EXPECT_EQ(edit("EditAanhef"), eigenschappen().MailAanhef);
    EXPECT_EQ(edit("EditRegel"), eigenschappen().MailRegel);
    EXPECT_EQ(edit("EditAfsluiting"), eigenschappen().MailAfsluiting);
    EXPECT_EQ(edit("EditBonnrPrefix"), QStringLiteral("2026-"));

    // Checks the caption as well, and counts a missing box as unchecked.
    const auto check = [d](const char *name, const char *caption) {
        auto *c = d->findChild<QCheckBox *>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        if (c) {
            EXPECT_EQ(c->text(), QLatin1String(caption));
        }
        return c && c->isChecked();
    };
    EXPECT_TRUE(check("CBAutoSyncDown", "AutoSync Download"));
    EXPECT_FALSE(check("CBAutoSyncUp", "AutoSync Upload"));
    EXPECT_TRUE(check("CheckBoxBonnrLengte", "Vaste Lengte"));
    EXPECT_FALSE(check("CheckBoxBonnrVul", "Gebruik ontbrekende nrs"));

    // Returns -2 for a missing group, since a real group gives -1 or higher. The captions are
    // compared in the order findChildren lists them.
    const auto radio = [d](const char *name, const char *caption, QStringList items) {
        auto *g = d->findChild<RadioGroup *>(QLatin1String(name));
        EXPECT_NE(g, nullptr) << name;
        if (!g)
            return -2;
        EXPECT_EQ(g->title(), QLatin1String(caption));
        QStringList texts;
        for (QRadioButton *b : g->findChildren<QRadioButton *>())
            texts << b->text();
        EXPECT_EQ(texts, items) << name;
        return g->itemIndex();
    };
    // The selected indexes reflect setSettings: MailActie 1, Mailopslag 0, BonnrMth 1.
    EXPECT_EQ(radio("RadioGroupActie", "Actie", {QStringLiteral("Tonen"), QStringLiteral("Direct verzenden")}), 1);
    EXPECT_EQ(radio("RadioGroupOpslag", "PDF Opslag", {QStringLiteral("EXPORT"), QStringLiteral("MAILBOX")}), 0);
    EXPECT_EQ(radio("RadioGroupBonnrMth", "", {QStringLiteral("Standaard"), QStringLiteral("Prefix")}), 1);

    auto *logo = d->findChild<QLabel *>(QStringLiteral("ImageLogo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->toolTip(), QStringLiteral("Dubbelklik voor logo"));
    for (const char *name : {"BitBtnOK", "BitBtnCancel", "ButtonVerbinden"})
        EXPECT_NE(d->findChild<QPushButton *>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(d->findChild<QPushButton *>(QStringLiteral("ButtonVerbinden"))->text(), QStringLiteral("Verbinden"));
    // OK is the default button, so Enter in a field confirms the dialog.
    EXPECT_TRUE(d->findChild<QPushButton *>(QStringLiteral("BitBtnOK"))->isDefault());

    // Opening again only raises the open dialog; it is not refilled.
    eigenschappen().MailOnderwerp = QStringLiteral("later");
    Toon_FEigenschappen();
    EXPECT_EQ(startup().FEigenschappen, d);
    EXPECT_EQ(edit("EditOnderwerp"), QStringLiteral("Onderwerp"));
}

// What Qt writes on the terminal while a test runs.
QStringList &qtMessages()
{
    // The message handler must be a captureless lambda, which converts to a plain function
    // pointer; a function-local static is reachable from it.
    static QStringList messages;
    return messages;
}

TEST_F(Eigenschappen, DialogOpensAtItsSizeWithoutAWordOnTheTerminal)
{
    eigenschappen().bedrijfslogo.clear(); // no logo chosen yet
    qtMessages().clear();
    // The handler is active only while the dialog opens; the previous one is put back afterwards.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { qtMessages() << text; });
    Toon_FEigenschappen();
    // Messages from events posted while showing the dialog arrive before the handler is restored.
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
    ASSERT_NE(startup().FEigenschappen, nullptr);
    // The dialog opens at exactly 939 by 507 pixels.
    EXPECT_EQ(startup().FEigenschappen->size(), QSize(939, 507));
    for (const QString &message : qtMessages())
        EXPECT_FALSE(message.contains(QStringLiteral("QFSFileEngine"))) << message.toStdString();
}

TEST_F(Eigenschappen, OkTakesTheDialogOverAndWritesTheFile)
{
    setSettings();
    Toon_FEigenschappen();
    // The QPointer turns null once the dialog has been deleted.
    QPointer<TFEigenschappen> d = startup().FEigenschappen;
    // OK strips the marker, so the stored user becomes "nieuw".
    d->EditGebruiker->setText(QStringLiteral("kstrune_nieuw"));
    d->EditServer->setText(QStringLiteral("ander.example.nl"));
    d->CBAutoSyncUp->setChecked(true);
    d->EditFooter2->setText(QStringLiteral("F2"));
    d->EditOnderwerp->setText(QStringLiteral("Uw bon"));
    d->RadioGroupActie->setItemIndex(0);
    // Index -1 means no button is chosen, and OK takes it over as -1.
    d->RadioGroupOpslag->setItemIndex(-1);
    d->EditBonnrPrefix->setText(QStringLiteral("X"));
    d->CheckBoxBonnrVul->setChecked(true);
    QTest::mouseClick(d->BitBtnOK, Qt::LeftButton);
    // The dialog deletes itself on a deferred event; this lets that deletion happen before the
    // checks.
    processDeletes();

    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(startup().FEigenschappen, nullptr);
    EXPECT_EQ(eigenschappen().CloudUser, QStringLiteral("nieuw"));
    EXPECT_EQ(eigenschappen().CloudServer, QStringLiteral("ander.example.nl"));
    EXPECT_TRUE(eigenschappen().AutoSyncUp);
    EXPECT_EQ(eigenschappen().footers[2], QStringLiteral("F2"));
    EXPECT_EQ(eigenschappen().MailActie, 0);
    EXPECT_EQ(eigenschappen().Mailopslag, -1);
    EXPECT_TRUE(eigenschappen().BonnrVul);

    // After scrambling, the read shows that OK also wrote the file, including the values the
    // dialog left unchanged.
    scrambleSettings();
    Init_Eigenschappen();
    EXPECT_EQ(eigenschappen().dbkl, QStringLiteral("/data/klusvel.db3"));
    EXPECT_EQ(eigenschappen().CloudUser, QStringLiteral("nieuw"));
    EXPECT_EQ(eigenschappen().CloudServer, QStringLiteral("ander.example.nl"));
    EXPECT_TRUE(eigenschappen().AutoSyncUp);
    EXPECT_EQ(eigenschappen().footers[1], QStringLiteral("Voet 1"));
    EXPECT_EQ(eigenschappen().footers[2], QStringLiteral("F2"));
    EXPECT_EQ(eigenschappen().MailOnderwerp, QStringLiteral("Uw bon"));
    EXPECT_EQ(eigenschappen().MailActie, 0);
    EXPECT_EQ(eigenschappen().Mailopslag, -1);
    EXPECT_EQ(eigenschappen().BonnrPrefix, QStringLiteral("X"));
    EXPECT_TRUE(eigenschappen().BonnrVul);
}

TEST_F(Eigenschappen, CancelChangesNothing)
{
    setSettings();
    Toon_FEigenschappen();
    // The QPointer shows whether Cancel deleted the dialog.
    QPointer<TFEigenschappen> d = startup().FEigenschappen;
    d->EditOnderwerp->setText(QStringLiteral("weg"));
    QTest::mouseClick(d->BitBtnCancel, Qt::LeftButton);
    processDeletes();
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(startup().FEigenschappen, nullptr);
    EXPECT_EQ(eigenschappen().MailOnderwerp, QStringLiteral("Onderwerp"));
    // Cancel wrote no settings file.
    EXPECT_FALSE(QFile::exists(settingsFile()));
}

TEST_F(Eigenschappen, ConnectButtonTestsTheTypedAccount)
{
    setSettings();
    // The server is set to localhost, so the connection attempt stays on this machine.
    eigenschappen().CloudServer = QStringLiteral("localhost");
    Toon_FEigenschappen();
    // The typed user carries the marker; the settings below show that it is stripped.
    startup().FEigenschappen->EditGebruiker->setText(QStringLiteral("kstrune_getypt"));
    startup().FEigenschappen->EditWachtwoord->setText(QStringLiteral("fout"));
    QString message;
    // The callback takes the first modal widget and must find a message box there; its text is
    // kept and the box accepted.
    test::whenModalOpens(
        [&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_NE(box, nullptr);
            message = box->text();
            box->accept();
        },
        60000);
    // The click returns only after the box has been answered, so message is set by the next line.
    QTest::mouseClick(startup().FEigenschappen->ButtonVerbinden, Qt::LeftButton);
    // No server account "zarirara_getypt" answers here.
    EXPECT_EQ(message, QStringLiteral("Geen verbinding met server"));
    // Connect takes the typed user (stripped) and password into the settings in memory.
    EXPECT_EQ(eigenschappen().CloudUser, QStringLiteral("getypt"));
    EXPECT_EQ(eigenschappen().CloudWW, QStringLiteral("fout"));
    // Connect leaves the dialog open.
    EXPECT_TRUE(startup().FEigenschappen->isVisible());
    EXPECT_FALSE(QFile::exists(settingsFile())); // only OK writes the file
}

TEST_F(Eigenschappen, ChosenLogoIsCopiedIntoTheReportFolderOnEveryOk)
{
    QTemporaryDir pictures;
    const QString source = pictures.filePath(QStringLiteral("logo.png"));
    // A 40 by 20 red image is saved as PNG, and its bytes are kept to compare with the copy later.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(source, "PNG"));
    QFile sourceFile(source);
    sourceFile.open(QIODevice::ReadOnly);
    const QByteArray bytes = sourceFile.readAll();

    // The report's logo box, which each report shrinks to its logo.
    TFRapport rapport;
    // If TFRapport has no logo box of its own, a label with that name is added so the resize can
    // be watched.
    if (!rapport.findChild<QWidget *>(QStringLiteral("QRImageLogo")))
        (new QLabel(&rapport))->setObjectName(QStringLiteral("QRImageLogo"));
    QWidget *box = rapport.findChild<QWidget *>(QStringLiteral("QRImageLogo"));
    // The box starts at 20,10 with size 100 by 30, so its change after OK shows.
    box->setGeometry(20, 10, 100, 30);
    // This points at a report on this test's stack; TearDown resets the pointer.
    startup().FRapport = &rapport;

    setSettings();
    // No logo is set before the choice.
    eigenschappen().bedrijfslogo.clear();
    Toon_FEigenschappen();
    // The callback runs on the picture dialog that the double click opens, and picks the PNG.
    test::whenModalOpens([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), QStringLiteral("OpenPictureDialog1"));
        chooseFile(dialog, source);
    });
    // The double click opens the picture dialog and blocks until chooseFile confirms it.
    startup().FEigenschappen->ImageLogoDblClick();
    const QString target = paths().Rapportpad + QStringLiteral("logo.png");
    // The choice is held only as a target path in the report folder until OK.
    EXPECT_EQ(eigenschappen().Bedrijfslogotemp, target);
    EXPECT_FALSE(QFile::exists(target)); // not before OK
    // The dialog already shows the chosen image.
    EXPECT_FALSE(startup().FEigenschappen->ImageLogo->pixmap().isNull());

    // The handler is called directly, which takes over the chosen logo.
    startup().FEigenschappen->BitBtnOKClick();
    processDeletes();
    // After OK the logo box moves from 20,10 with size 100 by 30 to 1,1 with size 496 by 97.
    EXPECT_EQ(box->geometry(), QRect(1, 1, 496, 97));
    EXPECT_EQ(eigenschappen().bedrijfslogo, target);
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The copy is byte for byte the chosen file.
    EXPECT_EQ(copy.readAll(), bytes);
    copy.close();

    // A later OK in the same run writes the logo that the dialog shows there again.
    Toon_FEigenschappen();
    // Removing the copy shows that the next OK writes it again.
    QFile::remove(target);
    startup().FEigenschappen->BitBtnOKClick();
    EXPECT_TRUE(QFile::exists(target));
}

TEST_F(Eigenschappen, UnreadableLogoIsAnErrorAndKeepsTheFormerChoice)
{
    QTemporaryDir pictures;
    const QString broken = pictures.filePath(QStringLiteral("kapot.png"));
    {
        QFile f(broken);
        f.open(QIODevice::WriteOnly);
        // Plain text with a .png name, so it cannot be read as an image.
        f.write("geen plaatje");
    }
    setSettings();
    // An earlier choice that a failed pick must keep.
    eigenschappen().Bedrijfslogotemp = paths().Rapportpad + QStringLiteral("eerder.png");
    Toon_FEigenschappen();
    test::whenModalOpens([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        chooseFile(dialog, broken);
    });
    // An image that cannot be read is reported by throwing Error.
    EXPECT_THROW(startup().FEigenschappen->ImageLogoDblClick(), Error);
    // The earlier choice is unchanged after the throw.
    EXPECT_EQ(eigenschappen().Bedrijfslogotemp, paths().Rapportpad + QStringLiteral("eerder.png"));
}

// --- Switching the database file ----------------------------------------------------------------

class EigenschappenDatabase : public Eigenschappen {
protected:
    void SetUp() override
    {
        Eigenschappen::SetUp();
        // These three are set before the row is inserted and the tables are opened. The inserted
        // id starts with V_Locatie and ends with V_Machine.
        V_Locatie = QStringLiteral("K");
        V_Machine = QStringLiteral("D");
        V_Gebruiker = QStringLiteral("KL");
        // The other database gets one row; the base database stays empty.
        other.execSql({QStringLiteral("INSERT INTO onderdeel (id, bestelnr, omschr, prijs) "
                                      "VALUES ('K0000000000000D', 'B-77', 'Ander bestand', 1.5)")});
        setSettings();
        // The setting and the result path both point to the base database, so the dialog starts
        // there.
        eigenschappen().dbkl = paths().ResultDB = base.dbPath();
        globals = std::make_unique<TFGlobals>();
        FGlobals = globals.get();
        // Opens the tables on ResultDB; the first test checks OnderdeelTable is active and empty.
        FGlobals->Initialiseer_DB();
        main = std::make_unique<TFMain>();
        startup().FMain = main.get();
        // Panel 2 shows the database path, and the tests check that it follows a switch.
        startup().FMain->setPanelText(2, paths().ResultDB);
    }
    void TearDown() override
    {
        // The base TearDown deletes any open dialog first. Each global pointer is cleared before
        // the object it points to is destroyed.
        Eigenschappen::TearDown();
        FGlobals = nullptr;
        globals.reset();
        startup().FMain = nullptr;
        main.reset();
    }

    // A second folder with its own database file, used as the file to switch to.
    test::BaseFolder other;
    std::unique_ptr<TFGlobals> globals;
    std::unique_ptr<TFMain> main;
    QString panel() const { return startup().FMain->panelText(2); }
};

TEST_F(EigenschappenDatabase, AnotherFileReopensTheTablesOnIt)
{
    ASSERT_TRUE(FGlobals->OnderdeelTable.isActive());
    // The base database has no rows yet.
    EXPECT_EQ(FGlobals->OnderdeelTable.recordCount(), 0);

    Toon_FEigenschappen();
    test::whenModalOpens([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), QStringLiteral("OpenDialogDB"));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open DataBase"));
        EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Klusvel DataBase (klusvel.db3)")});
        // Canonical paths are compared, so the dialog must start in the base db folder whatever
        // form of the path it reports.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(base.path() + QStringLiteral("db")).canonicalPath());
        // The filter lists klusvel.db3 only; a full path picks any file.
        chooseFile(dialog, other.dbPath());
    });
    // The double click opens the picker and puts the chosen path in EditDB.
    startup().FEigenschappen->EditDBDblClick();
    EXPECT_EQ(startup().FEigenschappen->EditDB->text(), other.dbPath());
    EXPECT_EQ(paths().ResultDB, base.dbPath()); // nothing changes before OK

    // OK switches the database: tables, setting, result path and panel all follow.
    QTest::mouseClick(startup().FEigenschappen->BitBtnOK, Qt::LeftButton);
    processDeletes();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(startup().FEigenschappen, nullptr);
    EXPECT_EQ(eigenschappen().dbkl, other.dbPath());
    EXPECT_EQ(paths().ResultDB, other.dbPath());
    EXPECT_EQ(panel(), other.dbPath());
    ASSERT_TRUE(FGlobals->OnderdeelTable.isActive());
    // The single row seen here comes from the other database.
    ASSERT_EQ(FGlobals->OnderdeelTable.recordCount(), 1);
    EXPECT_EQ(FGlobals->OnderdeelTable.asString(QStringLiteral("bestelnr")), QStringLiteral("B-77"));
    // The new path was saved to the settings file as well.
    EXPECT_TRUE(settingsText().contains((QStringLiteral("Database=") + other.dbPath()).toUtf8()));
}

TEST_F(EigenschappenDatabase, UnchangedPathDoesNotReconnect)
{
    // An unposted edit survives an OK that leaves the database alone.
    FGlobals->OnderdeelTable.append();
    FGlobals->OnderdeelTable.setValue(QStringLiteral("bestelnr"), QStringLiteral("open"));
    Toon_FEigenschappen();
    // The path in EditDB equals the setting, so OK has nothing to switch.
    QTest::mouseClick(startup().FEigenschappen->BitBtnOK, Qt::LeftButton);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // The open edit still exists, so the tables were not reopened.
    EXPECT_TRUE(FGlobals->OnderdeelTable.isEditing());
    EXPECT_EQ(panel(), base.dbPath());
    // The edit is dropped so the table is left clean for TearDown.
    FGlobals->OnderdeelTable.cancel();
}

TEST_F(EigenschappenDatabase, PathThatWontOpenKeepsTheDialogOpenAndTheNextOkSaves)
{
    // Letter case counts: on this system the other spelling names a file that does not exist.
    const QString wrong = base.path() + QStringLiteral("db/KLUSVELX.db3");
    Toon_FEigenschappen();
    startup().FEigenschappen->EditDB->setText(wrong);
    startup().FEigenschappen->EditOnderwerp->setText(QStringLiteral("na de fout"));
    // The switch fails on a path that does not open.
    QTest::mouseClick(startup().FEigenschappen->BitBtnOK, Qt::LeftButton);
    processDeletes();

    // Exactly one error is reported through the sink, and it names the path.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(wrong)) << errors.first().toStdString();
    ASSERT_NE(startup().FEigenschappen, nullptr);
    EXPECT_TRUE(startup().FEigenschappen->isVisible());
    // Setting, result path and panel already carry the path that failed.
    EXPECT_EQ(eigenschappen().dbkl, wrong);
    EXPECT_EQ(paths().ResultDB, wrong);
    EXPECT_EQ(panel(), wrong);
    EXPECT_EQ(eigenschappen().MailOnderwerp, QStringLiteral("Onderwerp")); // the steps after the switch did not run
    // No settings file was written.
    EXPECT_FALSE(QFile::exists(settingsFile()));

    // OK again: the path equals the setting now, so no new attempt; the rest is taken and saved.
    QTest::mouseClick(startup().FEigenschappen->BitBtnOK, Qt::LeftButton);
    processDeletes();
    // No second error: the path was not tried again.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(startup().FEigenschappen, nullptr);
    EXPECT_EQ(eigenschappen().MailOnderwerp, QStringLiteral("na de fout"));
    // The second OK saved the failed path into the file.
    EXPECT_TRUE(settingsText().contains((QStringLiteral("Database=") + wrong).toUtf8()));
}

// With Qt's own Dutch texts installed, as the start-up does, the database picker and the
// program's question box speak Dutch: no "Look in" or "Cancel" beside Dutch windows.
TEST_F(EigenschappenDatabase, QtsOwnDialogsAndButtonsSpeakDutch)
{
    // The caller owns the returned translators; the guard removes and deletes them when the test
    // ends, including after a failed ASSERT.
    const QList<QTranslator *> translators = installDutchQtTranslations();
    const auto removed = qScopeGuard([&] {
        for (QTranslator *t : translators) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    });
    // An empty list means Qt's Dutch translation files are not installed.
    ASSERT_FALSE(translators.isEmpty()) << "Qt's Dutch translations are not installed (qt6-translations-l10n)";

    Toon_FEigenschappen();
    QStringList texts;
    test::whenModalOpens([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        // "lookInLabel" is the label of Qt's widget-based file dialog; its text is collected if it
        // exists.
        if (auto *lookIn = dialog->findChild<QLabel *>(QStringLiteral("lookInLabel")))
            texts << lookIn->text();
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            texts << b->text();
        // Rejecting leaves the database path alone.
        dialog->reject();
    });
    startup().FEigenschappen->EditDBDblClick();
    EXPECT_TRUE(texts.contains(QStringLiteral("Zoeken in:"))) << texts.join(u'|').toStdString();
    // The Open button may or may not carry its shortcut ampersand.
    EXPECT_TRUE(texts.contains(QStringLiteral("&Openen")) || texts.contains(QStringLiteral("Openen")))
        << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Annuleren"))) << texts.join(u'|').toStdString();
    for (const QString &english : {QStringLiteral("Look in:"), QStringLiteral("Cancel"), QStringLiteral("&Open")})
        EXPECT_FALSE(texts.contains(english)) << english.toStdString();

    // The question box of the program.
    QString cancel;
    // The question box must offer a Cancel button; the callback reads its text and clicks it.
    test::whenModalOpens([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        cancel = box->button(QMessageBox::Cancel)->text();
        box->button(QMessageBox::Cancel)->click();
    });
    // Cancel makes Stel_Vraag return false.
    EXPECT_FALSE(Stel_Vraag(QStringLiteral("Doorgaan?")));
    EXPECT_EQ(cancel, QStringLiteral("Annuleren"));
}
