// The start on any folder, as a user meets it: the program in a process of its own on new, empty,
// foreign and broken base folders; what it says (in Dutch), what it makes and with which modes,
// and what it leaves behind when it can't start.
#include <gtest/gtest.h>

#include <csignal>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "data/globals.h"
#include "programprocess.h"
#include "shell/gridlayout.h"
#include "shell/instancelock.h"
#include "testsupport.h"

using namespace klusvel;
using klusvel::test::InstalledProgram;
using klusvel::test::Program;

namespace {

const QString kBuilt = QStringLiteral(KLUSVEL_BINARY_DIR "/klusvel");

/// The message the start ended with, as the standard error box showed it (it writes its text to
/// standard error too): the last such text, without the technical lines and Qt's own chatter.
QString boxText(const QString &output)
{
    static const QRegularExpression technical(QStringLiteral(
        "^Klusvel DeskTop: (database error|lock|mkdir|access) |^QStandardPaths|^This plugin|^qt\\.|^Pulse"));
    QStringList box;
    bool inBox = false;
    for (const QString &line : output.split(u'\n')) {
        if (line.startsWith(QStringLiteral("Klusvel DeskTop: ")) && !technical.match(line).hasMatch()) {
            box = {line.mid(17)};
            inBox = true;
        } else if (inBox && !technical.match(line).hasMatch() && !line.isEmpty()) {
            box << line;
        } else if (technical.match(line).hasMatch()) {
            inBox = false;
        }
    }
    return box.join(u'\n');
}

/// English that a Dutch message has no place for (the texts these starts showed before).
bool soundsEnglish(const QString &text)
{
    static const QRegularExpression english(QStringLiteral(
        "\\b(the|not|found|cannot|Cannot|must|file|section|key|writable|Unable|error|full|comes|from|is a)\\b"));
    return english.match(text).hasMatch();
}

bool soundsDutch(const QString &text)
{
    static const QRegularExpression dutch(QStringLiteral("\\b(de|het|een|kan|niet|map|bestand)\\b"));
    return dutch.match(text).hasMatch();
}

bool runningAsRoot() { return ::geteuid() == 0; }

/// The user nobody's ids, to hand folders to the unprivileged program.
void giveToNobody(const QString &path)
{
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid), 0) << path.toStdString();
}

/// The program `program` with `arguments`, as the user nobody when the tests run as root (where no
/// permission bit stops a write), with umask 022 as a desktop session has it.
std::unique_ptr<Program> startAsUser(const QString &program, const QStringList &arguments, QProcessEnvironment env)
{
    const mode_t old = ::umask(022);
    std::unique_ptr<Program> started;
    if (runningAsRoot()) {
        started =
            std::make_unique<Program>(QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                                  QStringLiteral("--clear-groups"), QStringLiteral("--"), program} +
                                          arguments,
                                      env, QStringLiteral("/usr/bin/setpriv"));
    } else {
        started = std::make_unique<Program>(arguments, env, program);
    }
    ::umask(old);
    return started;
}

/// Waits for the box that ends the start, answers it through the signal of a logout and returns
/// its text; the program must then end with status 1.
QString refusal(Program &program)
{
    [&] { ASSERT_TRUE(program.started()); }();
    // Every refusal names a folder or a file.
    QDeadlineTimer deadline(60000);
    while (boxText(program.output()).isEmpty() && program.running() && !deadline.hasExpired())
        program.waitForMore(200);
    program.signal(SIGTERM);
    EXPECT_TRUE(program.waitForFinished(30000)) << "the box held the program";
    EXPECT_EQ(program.exitCode(), 1) << program.output().toStdString();
    return boxText(program.output());
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

struct BrokenFolder {
    const char *what;
    std::function<void(const test::BaseFolder &)> breakIt;
    QString expected; ///< a part of the message, "%1" standing for the base folder
    bool unprivileged = false;
};

TEST(StartFolder, EveryBrokenBaseFolderStopsTheStartWithOneDutchMessage)
{
    const BrokenFolder cases[] = {
        {"no database", [](const test::BaseFolder &b) { QFile::remove(b.dbPath()); },
         QStringLiteral("Het databasebestand %1db/klusvelx.db3 bestaat niet.")},
        {"empty database", [](const test::BaseFolder &b) { test::writeFile(b.dbPath(), QByteArray()); },
         QStringLiteral("Het bestand %1db/klusvelx.db3 is leeg")},
        {"no SQLite file", [](const test::BaseFolder &b) { test::writeFile(b.dbPath(), QByteArray(8192, 'x')); },
         QStringLiteral("geen SQLite-database of het is beschadigd")},
        {"SQLite without the tables",
         [](const test::BaseFolder &b) {
             QFile::remove(b.dbPath());
             test::queryRows(b.dbPath(), QStringLiteral("CREATE TABLE x (y)"));
         },
         QStringLiteral("geen Klusvel-database: de tabel bon ontbreekt")},
        {"settings name a database that is not there",
         [](const test::BaseFolder &b) {
             test::writeFile(b.dataPath() + QStringLiteral("klusvel.ini"), "[DB]\nDatabase=/nergens/klusvel.db3\n");
         },
         QStringLiteral("Dit pad staat in %1data/klusvel.ini, sectie [DB], sleutel Database.")},
        {"a folder where the lock file goes", [](const test::BaseFolder &b) { QDir().mkdir(b.path() + kLockFileName); },
         QStringLiteral("niet voor zich alleen nemen: het bestand %1klusvel.lock")},
        {"read-only database",
         [](const test::BaseFolder &b) {
             QFile::setPermissions(b.dbPath(), QFileDevice::ReadOwner | QFileDevice::ReadOther);
         },
         QStringLiteral("In de database %1db/klusvelx.db3 kan niet geschreven worden"), true},
        {"read-only base folder",
         [](const test::BaseFolder &b) {
             QFile::setPermissions(b.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                 QFileDevice::ExeOther);
         },
         QStringLiteral("In de basismap %1 kan Klusvel DeskTop niet schrijven"), true},
    };
    for (const BrokenFolder &c : cases) {
        SCOPED_TRACE(c.what);
        test::BaseFolder base;
        test::writeFile(base.dataPath() + QStringLiteral("klusvel.ini"),
                        test::readFile(base.dataPath() + QStringLiteral("klusvel.ini")) +
                            "[CLOUD]\nSERVER=127.0.0.1\n");
        if (c.unprivileged && runningAsRoot()) {
            test::openFolderToOthers(base.path());
            for (const QString &p : {base.path(), base.dataPath(), base.path() + QStringLiteral("db"), base.dbPath(),
                                     base.dataPath() + QStringLiteral("klusvel.ini")})
                giveToNobody(p);
        }
        c.breakIt(base);
        const QStringList before = entries(base.path());
        std::unique_ptr<Program> program =
            c.unprivileged ? startAsUser(kBuilt, {base.path()}, {}) : std::make_unique<Program>(base.path());
        const QString text = refusal(*program);
        const QString expected = c.expected.contains(u"%1") ? c.expected.arg(base.path()) : c.expected;
        EXPECT_TRUE(text.contains(expected)) << text.toStdString();
        EXPECT_TRUE(soundsDutch(text)) << text.toStdString();
        EXPECT_FALSE(soundsEnglish(text)) << text.toStdString();
        // Only the lock file of a folder that was a base folder may stay; Export/ and Mailbox/ go.
        QStringList after = entries(base.path());
        after.removeAll(kLockFileName);
        QStringList expectedAfter = before;
        expectedAfter.removeAll(kLockFileName);
        EXPECT_EQ(after, expectedAfter);
        QFile::setPermissions(base.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

/// A HOME for the user of the test, with the XDG variables pointing into it.
QProcessEnvironment homeEnvironment(const QString &home)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    return env;
}

/// A folder the unprivileged user of the test owns, below the temporary folder.
class UsersFolder {
public:
    UsersFolder()
    {
        test::openFolderToOthers(m_dir.path());
        if (runningAsRoot())
            giveToNobody(m_dir.path());
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

/// Runs the installed program on `arguments` as the user of the test until it holds its base
/// folder `base`, then closes it with the signal of a logout; returns its output.
QString runUntilItHolds(const InstalledProgram &installed, const QStringList &arguments, const QString &home,
                        const QString &base)
{
    test::openFolderToOthers(installed.bin());
    std::unique_ptr<Program> program = startAsUser(installed.program(), arguments, homeEnvironment(home));
    [&] {
        ASSERT_TRUE(program->started());
        QTRY_VERIFY_WITH_TIMEOUT(test::readFile(base + kLockFileName).trimmed() == QByteArray::number(program->pid()) ||
                                     !program->running(),
                                 60000);
    }();
    EXPECT_TRUE(program->signal(SIGTERM));
    EXPECT_TRUE(program->waitForFinished(120000));
    EXPECT_EQ(program->exitCode(), 0) << program->output().toStdString();
    return program->output();
}

TEST(StartFolder, ANewOrEmptyFolderIsMadeAndFilledPrivateToTheUser)
{
    InstalledProgram installed;
    UsersFolder home;
    // A folder that is not there (two levels), and one that is there and empty.
    const QString fresh = home.path() + QStringLiteral("/kantoor/klusvel/");
    const QString empty = home.path() + QStringLiteral("/leeg/");
    ASSERT_TRUE(QDir().mkdir(empty));
    if (runningAsRoot())
        giveToNobody(empty);
    for (const QString &base : {fresh, empty}) {
        SCOPED_TRACE(base.toStdString());
        runUntilItHolds(installed, {base}, home.path(), base);
        EXPECT_EQ(test::queryRows(base + QStringLiteral("db/klusvelx.db3"), QStringLiteral("SELECT count(*) FROM bon")),
                  QStringList{QStringLiteral("0")});
        for (const char *f : {"data/woosh.mp3", "rapport/lijst.qr2", "Manual/kldtquickstart.pdf", "data/kl.gri"})
            EXPECT_TRUE(QFile::exists(base + QString::fromLatin1(f))) << f;
        // What the program made is the user's alone: folders 0700, files 0600.
        QStringList made{base};
        for (const QString &sub : {QStringLiteral("data"), QStringLiteral("db"), QStringLiteral("rapport"),
                                   QStringLiteral("Export"), QStringLiteral("Mailbox"), QStringLiteral("Manual")})
            made << base + sub;
        if (base == fresh)
            made << home.path() + QStringLiteral("/kantoor");
        for (const QString &folder : made)
            EXPECT_EQ(modeOf(folder), base == empty && folder == base ? 0755u & ~022u : 0700u) << folder.toStdString();
        for (const QString &sub : {QStringLiteral("data"), QStringLiteral("db"), QStringLiteral("rapport")}) {
            for (const QFileInfo &f : QDir(base + sub).entryInfoList(QDir::Files | QDir::Hidden))
                EXPECT_EQ(modeOf(f.filePath()), 0600u) << f.filePath().toStdString();
        }
    }
    // A file that was there keeps its mode when the program writes it again.
    const QString layout = fresh + QStringLiteral("data/") + kGridLayoutKlusvel;
    ASSERT_TRUE(::chmod(QFile::encodeName(layout).constData(), 0644) == 0);
    const QByteArray old = test::readFile(layout);
    test::writeFile(layout, old + " ");
    runUntilItHolds(installed, {fresh}, home.path(), fresh);
    EXPECT_EQ(modeOf(layout), 0644u);
    EXPECT_NE(test::readFile(layout), old + " ") << "the layout was not written again";
}

TEST(StartFolder, AFailedStartOnANewFolderLeavesNothingBehind)
{
    InstalledProgram installed;
    // An installation whose empty database is broken: the start fails after the folder was filled.
    test::writeFile(installed.share() + QStringLiteral("db/klusvelx.db3"), QByteArray(8192, 'x'));
    QTemporaryDir home;
    const QString fresh = home.path() + QStringLiteral("/nieuw/basis/");
    const QString empty = home.path() + QStringLiteral("/leeg/");
    ASSERT_TRUE(QDir().mkdir(empty));
    for (const QString &base : {fresh, empty}) {
        SCOPED_TRACE(base.toStdString());
        Program program({base}, homeEnvironment(home.path()), installed.program());
        const QString text = refusal(program);
        EXPECT_TRUE(text.contains(base + QStringLiteral("db/klusvelx.db3"))) << text.toStdString();
        EXPECT_FALSE(soundsEnglish(text)) << text.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/nieuw")));
    EXPECT_TRUE(entries(empty).isEmpty()) << entries(empty).join(u' ').toStdString();
}

TEST(StartFolder, AFolderWithOtherFilesIsFilledOnlyWhenTheUserSaysSo)
{
    InstalledProgram installed;
    QTemporaryDir home;
    const QString folder = home.path() + QStringLiteral("/documenten/");
    ASSERT_TRUE(QDir().mkdir(folder));
    test::writeFile(folder + QStringLiteral("brief.odt"), "mijn brief");
    Program program({folder}, homeEnvironment(home.path()), installed.program());
    ASSERT_TRUE(program.started());
    EXPECT_TRUE(program.waitForOutput(QStringLiteral("bevat andere bestanden, maar geen basismap")))
        << program.output().toStdString();
    // The signal answers the question as Cancel would: nothing is added.
    ASSERT_TRUE(program.signal(SIGTERM));
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral("brief.odt")});
}

TEST(StartFolder, AHomeThatCannotBeWrittenGivesOneMessageNamingIt)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to run the program as another user";
    InstalledProgram installed;
    QTemporaryDir home; // root's: the user nobody can't write in it
    test::openFolderToOthers(home.path());
    test::openFolderToOthers(installed.bin());
    std::unique_ptr<Program> program = startAsUser(installed.program(), {}, homeEnvironment(home.path()));
    const QString text = refusal(*program);
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("Klusvel DeskTop kan de map ") + home.path() +
        QStringLiteral("/.local/share/klusvel niet maken: u hebt geen schrijfrecht in de map ") + home.path()))
        << text.toStdString();
    EXPECT_FALSE(soundsEnglish(text)) << text.toStdString();
    // One message: the start stopped at the first.
    EXPECT_EQ(program->output().count(QStringLiteral("Klusvel DeskTop: ")) -
                  program->output().count(QStringLiteral("Klusvel DeskTop: mkdir")),
              1)
        << program->output().toStdString();
    EXPECT_TRUE(entries(home.path()).isEmpty());
}

TEST(StartFolder, HelpAndVersionTouchNothing)
{
    QTemporaryDir cwd;
    for (const QString &option : {QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("--version")}) {
        SCOPED_TRACE(option.toStdString());
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY")); // no display is needed for them
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(cwd.path());
        program.start(kBuilt, {option});
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitCode(), 0);
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        EXPECT_TRUE(out.contains(option == u"--version" ? QStringLiteral("Klusvel DeskTop " KLUSVEL_VERSION)
                                                        : QStringLiteral("Gebruik: klusvel [BASISMAP]")))
            << out.toStdString();
        EXPECT_TRUE(program.readAllStandardError().isEmpty());
        EXPECT_TRUE(entries(cwd.path()).isEmpty());
    }
}

TEST(StartFolder, OneDatabaseOneProgramWhateverFolderNamesIt)
{
    test::BaseFolder first;
    test::BaseFolder second;
    test::writeFile(first.dataPath() + QStringLiteral("klusvel.ini"), "[CLOUD]\nSERVER=127.0.0.1\n");
    test::writeFile(second.dataPath() + QStringLiteral("klusvel.ini"),
                    "[CLOUD]\nSERVER=127.0.0.1\n[DB]\nDatabase=" + first.dbPath().toUtf8() + "\n");
    Program running(first.path());
    ASSERT_TRUE(running.started());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(first.path() + QStringLiteral("Export")) &&
                                 test::readFile(first.dbPath() + QStringLiteral(".lock")).trimmed() ==
                                     QByteArray::number(running.pid()),
                             60000);
    Program other(second.path());
    const QString text = refusal(other);
    EXPECT_TRUE(text.startsWith(QStringLiteral("De database ") + first.dbPath() +
                                QStringLiteral(" is al geopend door een ander Klusvel DeskTop")))
        << text.toStdString();
    EXPECT_TRUE(running.running());
    running.signal(SIGTERM);
    EXPECT_TRUE(running.waitForFinished(120000));
    EXPECT_EQ(running.exitCode(), 0);
}

/// The program on a copy of `base` on a small disk of its own (a tmpfs in a mount namespace of the
/// program's own, made with unshare), filled up before the start when `fullAtStart`. Null when
/// the system lets no such disk be made.
std::unique_ptr<Program> onSmallDisk(const test::BaseFolder &base, const QString &mountPoint, bool fullAtStart)
{
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        return nullptr;
    const QString script =
        QStringLiteral("mount -t tmpfs -o size=4m none \"$1\" && cp -a \"$2/.\" \"$1/\" || exit 9\n"
                       "if [ \"$4\" = vol ]; then dd if=/dev/zero of=\"$1/opvulling\" bs=4k 2>/dev/null; fi\n"
                       "exec \"$3\" \"$1/\"\n");
    return std::make_unique<Program>(QStringList{QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                 script, QStringLiteral("sh"), mountPoint, base.path(), kBuilt,
                                                 fullAtStart ? QStringLiteral("vol") : QStringLiteral("ruimte")},
                                     QProcessEnvironment(), QStringLiteral("unshare"));
}

TEST(StartFolder, AFullDiskIsNamedAtTheStartAndAtTheClose)
{
    test::BaseFolder base;
    test::writeFile(base.dataPath() + QStringLiteral("klusvel.ini"), "[CLOUD]\nSERVER=127.0.0.1\n");
    QTemporaryDir mountPoint;

    // Full before the start: refused, with the reason and what to do.
    {
        std::unique_ptr<Program> program = onSmallDisk(base, mountPoint.path(), true);
        if (!program)
            GTEST_SKIP() << "no mount namespace for a small disk here";
        const QString text = refusal(*program);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Op de schijf waarop de database ") + mountPoint.path() +
                                    QStringLiteral("/db/klusvelx.db3 staat is geen ruimte meer.")) ||
                    text.contains(QStringLiteral("de schijf is vol")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("maak ruimte vrij"))) << text.toStdString();
        EXPECT_FALSE(soundsEnglish(text)) << text.toStdString();
    }

    // Full while it runs: the layouts that can't be saved at the close say why.
    std::unique_ptr<Program> program = onSmallDisk(base, mountPoint.path(), false);
    ASSERT_TRUE(program && program->started());
    const QString inside = QStringLiteral("/proc/%1/root%2/").arg(program->pid()).arg(mountPoint.path());
    // Once the start has upgraded the database (the shipped file lacks the column `synced` and the
    // index on the running numbers, whose names the schema then holds), it has written all it
    // writes at the start. The file is read as bytes: SQLite opens no file through /proc.
    QTRY_VERIFY_WITH_TIMEOUT(test::readFile(inside + QStringLiteral("db/klusvelx.db3")).contains("bon_intdev_intbon"),
                             60000);
    QTest::qWait(500);
    QFile filler(inside + QStringLiteral("opvulling"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(64 * 1024, '\0');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    ASSERT_TRUE(program->signal(SIGTERM));
    EXPECT_TRUE(program->waitForOutput(QStringLiteral("De lijstindeling ") + mountPoint.path() +
                                       QStringLiteral("/data/kl.gri kan niet opgeslagen worden: de schijf waarop ") +
                                       mountPoint.path() + QStringLiteral("/data staat is vol.")))
        << program->output().toStdString();
    EXPECT_TRUE(program->waitForFinished(60000));
}

} // namespace
