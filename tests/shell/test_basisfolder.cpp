// The base folder of an installed program: the user's own folder, filled from the installation.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "data/globals.h"
#include "shell/basisfolder.h"
#include "shell/klusvel.h"
#include "testsupport.h"

using namespace klusvel;

namespace {

/// An installation in a temporary folder: bin/ and share/klusvel/ with a few shipped files.
struct Installation {
    QTemporaryDir dir;
    QString bin() const { return dir.path() + QStringLiteral("/bin"); }
    // share() ends in a slash, so callers append relative paths such as "data/woosh.mp3" straight
    // to it, and fillFromShare receives it in that form.
    QString share() const { return dir.path() + QStringLiteral("/share/klusvel/"); }

    // Builds the tree the tests rely on: an empty bin folder, four folders under share, five small
    // shipped files with known contents, and a copy of the test database under kLegeDatabase.
    // Every folder is made before any file is written into it.
    Installation()
    {
        QDir().mkpath(bin());
        for (const char *map : {"data", "rapport", "Manual", "db"})
            QDir().mkpath(share() + QString::fromLatin1(map));
        test::writeFile(share() + QStringLiteral("data/woosh.mp3"), "shipped woosh");
        test::writeFile(share() + QStringLiteral("data/pop.mp3"), "shipped pop");
        test::writeFile(share() + QStringLiteral("rapport/lijst.qr2"), "shipped lijst");
        test::writeFile(share() + QStringLiteral("rapport/klusvelnen.qr2"), "shipped klusvelnen");
        test::writeFile(share() + QStringLiteral("Manual/kldtquickstart.pdf"), "shipped manual");
        // The database copy comes from test::shippedDatabase(), so the database test can compare
        // the user's copy byte for byte with that same file.
        QFile::copy(test::shippedDatabase(), share() + kLegeDatabase);
        // Shipped files are the package's, often read-only: the user's copy must not be.
        for (const QString &f : {QStringLiteral("data/woosh.mp3"), kLegeDatabase})
            QFile::setPermissions(share() + f, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }
};

/// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // Records both the old value and whether the variable was set at all. An unset variable and
    // one set to an empty value are different states, and the destructor restores each one
    // differently.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // A variable that existed gets its old value back. One that did not exist is removed
        // again, not left behind as empty.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name passed in must outlive the object; the tests pass
    // string literals.
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

// Checks only the owner's write bit. The tests use it to show that a copy did not take over the
// read-only permissions set on the shipped files.
bool userCanWrite(const QString &path) { return QFile::permissions(path) & QFile::WriteOwner; }

} // namespace

// fillFromShare returns the list of what it failed to copy. An empty list here means that skipping
// existing files and skipping a folder that blocks a file's place are not failures.
TEST(BaseFolderFill, CopiesOnlyWhatTheUserLacksAndReplacesNothing)
{
    Installation install;
    QTemporaryDir user;
    const QString base = user.path() + u'/';
    QDir().mkpath(base + QStringLiteral("rapport"));
    // Nothing can be copied to this path, yet the empty result below shows it is not reported.
    QDir().mkpath(base + QStringLiteral("data/pop.mp3")); // a folder where a shipped file would go
    test::writeFile(base + QStringLiteral("rapport/lijst.qr2"), "the user's own layout");

    EXPECT_EQ(fillFromShare(install.share(), base), QStringList());
    struct Expect {
        const char *file;
        QByteArray content;
    };
    // woosh.mp3 is read-only in the share, so its entry also checks that the copy is writable.
    // lijst.qr2 already existed and keeps the user's text.
    const Expect expected[] = {
        {"data/woosh.mp3", "shipped woosh"},
        {"rapport/lijst.qr2", "the user's own layout"},
        {"rapport/klusvelnen.qr2", "shipped klusvelnen"},
        {"Manual/kldtquickstart.pdf", "shipped manual"},
    };
    for (const Expect &e : expected) {
        const QString path = base + QString::fromLatin1(e.file);
        EXPECT_EQ(test::readFile(path), e.content) << e.file;
        EXPECT_TRUE(userCanWrite(path)) << e.file;
    }
    EXPECT_TRUE(QFileInfo(base + QStringLiteral("data/pop.mp3")).isDir());
    // kLegeDatabase is in the share but is not copied here; fillDatabaseFromShare handles it under
    // its own conditions.
    EXPECT_FALSE(QFile::exists(base + kLegeDatabase)); // the database has a rule of its own
    // Nothing else: no temporary file beside the copies.
    EXPECT_EQ(QDir(base + QStringLiteral("rapport")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("klusvelnen.qr2"), QStringLiteral("lijst.qr2")}));

    // A second start finds everything there and changes nothing.
    test::writeFile(base + QStringLiteral("data/woosh.mp3"), "changed by the user");
    // woosh.mp3 now differs from the shipped file, and a second fill must still leave it alone and
    // report nothing.
    EXPECT_EQ(fillFromShare(install.share(), base), QStringList());
    EXPECT_EQ(test::readFile(base + QStringLiteral("data/woosh.mp3")), QByteArray("changed by the user"));
}

// The share can hold kEerderGeleverd, a list of SHA-256 hashes of files shipped earlier. A user
// file whose hash is on the list counts as untouched and is replaced. A different file is kept and
// its full path goes into the optional kept list.
TEST(BaseFolderFill, AnUpgradeReplacesWhatTheUserLeftAndKeepsWhatTheUserChanged)
{
    Installation install;
    QTemporaryDir user;
    const QString base = user.path() + u'/';
    // A folder filled by a version from before the list of what it took in: its klusvelnen.qr2
    // is an earlier shipped version, its woosh.mp3 the user's own.
    QDir().mkpath(base + QStringLiteral("rapport"));
    QDir().mkpath(base + QStringLiteral("data"));
    test::writeFile(base + QStringLiteral("rapport/klusvelnen.qr2"), "klusvelnen of 1.0");
    test::writeFile(base + QStringLiteral("data/woosh.mp3"), "the user's own woosh");
    // The list starts with a "#" line, which fillFromShare must accept. Then comes one entry: the
    // lowercase hex SHA-256 of the old content, two spaces, and the path relative to the share.
    test::writeFile(install.share() + kEerderGeleverd,
                    "# earlier versions\n" +
                        QCryptographicHash::hash("klusvelnen of 1.0", QCryptographicHash::Sha256).toHex() +
                        "  rapport/klusvelnen.qr2\n");
    QStringList kept;
    EXPECT_EQ(fillFromShare(install.share(), base, &kept), QStringList());
    EXPECT_EQ(test::readFile(base + QStringLiteral("rapport/klusvelnen.qr2")), QByteArray("shipped klusvelnen"));
    // klusvelnen.qr2 matched a listed hash and was replaced without being named. woosh.mp3 matches
    // no hash and is not the shipped content, so it is kept and named.
    EXPECT_EQ(kept, QStringList{base + QStringLiteral("data/woosh.mp3")});

    // The user changes one layout and the manual; then a new version ships new layouts and manual.
    test::writeFile(base + QStringLiteral("rapport/lijst.qr2"), "the user's lijst");
    test::writeFile(base + QStringLiteral("Manual/kldtquickstart.pdf"), "scribbled on");
    // Each new shipped file gets a distinct content such as "new rapport/lijst.qr2", so the checks
    // below can tell which version ended up in the user's folder.
    for (const char *f : {"rapport/lijst.qr2", "rapport/klusvelnen.qr2", "Manual/kldtquickstart.pdf"})
        test::writeFile(install.share() + QString::fromLatin1(f), "new " + QByteArray(f));
    kept.clear();
    EXPECT_EQ(fillFromShare(install.share(), base, &kept), QStringList());
    // Only the layout the user edited is kept. The manual is replaced even though the user changed
    // it, and klusvelnen.qr2, still the earlier fill's copy, takes the new version.
    EXPECT_EQ(kept, QStringList{base + QStringLiteral("rapport/lijst.qr2")});
    EXPECT_EQ(test::readFile(base + QStringLiteral("rapport/lijst.qr2")), QByteArray("the user's lijst"));
    EXPECT_EQ(test::readFile(base + QStringLiteral("rapport/klusvelnen.qr2")),
              QByteArray("new rapport/klusvelnen.qr2"));
    EXPECT_EQ(test::readFile(base + QStringLiteral("Manual/kldtquickstart.pdf")),
              QByteArray("new Manual/kldtquickstart.pdf"));
    // woosh.mp3 is still kept, yet it is absent from kept this time because the first fill already
    // named it.
    EXPECT_EQ(test::readFile(base + QStringLiteral("data/woosh.mp3")), QByteArray("the user's own woosh"));

    // Said once: the next start keeps the same files without naming them again.
    kept.clear();
    EXPECT_EQ(fillFromShare(install.share(), base, &kept), QStringList());
    // A kept file is named on only one fill. Later fills keep it without reporting it again.
    EXPECT_TRUE(kept.isEmpty()) << kept.join(u' ').toStdString();
    EXPECT_EQ(test::readFile(base + QStringLiteral("rapport/lijst.qr2")), QByteArray("the user's lijst"));
}

// A plain file sits where the rapport folder belongs, so nothing can be copied under it. The fill
// still goes on with the other folders.
TEST(BaseFolderFill, AFileThatCannotBeCopiedIsNamedAndTheRestIsCopied)
{
    Installation install;
    QTemporaryDir user;
    const QString base = user.path() + u'/';
    test::writeFile(base + QStringLiteral("rapport"), "a file where the layouts' folder belongs");

    const QStringList failures = fillFromShare(install.share(), base);
    // ASSERT stops the test here so that failures.first() is never read from an empty list.
    ASSERT_EQ(failures.size(), 1) << failures.join(u'\n').toStdString();
    // Both shipped layouts live under the blocked folder, yet exactly one entry is expected, and
    // its path begins under that folder.
    EXPECT_TRUE(failures.first().startsWith(base + QStringLiteral("rapport/"))) << failures.first().toStdString();
    // The blocking file itself must not be removed or overwritten.
    EXPECT_EQ(test::readFile(base + QStringLiteral("rapport")), QByteArray("a file where the layouts' folder belongs"));
    EXPECT_EQ(test::readFile(base + QStringLiteral("data/pop.mp3")), QByteArray("shipped pop"));
    EXPECT_EQ(test::readFile(base + QStringLiteral("Manual/kldtquickstart.pdf")), QByteArray("shipped manual"));
}

// fillDatabaseFromShare copies the shipped empty database to defaultDb only when neither defaultDb
// nor the database named by the settings exists. A share without the database gives one failure.
TEST(BaseFolderFill, TheEmptyDatabaseOnlyWhenTheUserHasNone)
{
    Installation install;
    struct Case {
        const char *name;
        bool userHasDb;
        // Default means the settings name defaultDb itself. OtherExisting and OtherMissing name a
        // separate file that exists or is missing.
        enum { Default, OtherExisting, OtherMissing } settings;
        bool shipped;
        bool copied;
        bool failure;
    };
    // Take "settings name a database that is gone": there is no default database, and settingsDb
    // points at a missing file under elders. The shipped copy then goes to defaultDb, not to
    // settingsDb.
    const Case cases[] = {
        {"first start", false, Case::Default, true, true, false},
        {"database with rows", true, Case::Default, true, false, false},
        {"settings name another database", false, Case::OtherExisting, true, false, false},
        {"settings name a database that is gone", false, Case::OtherMissing, true, true, false},
        {"installation without a database", false, Case::Default, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir user;
        // The db folder exists only when userHasDb is set. In the copying cases
        // fillDatabaseFromShare must therefore create it.
        const QString defaultDb = user.path() + QStringLiteral("/db/klusvelx.db3");
        QString settingsDb = defaultDb;
        if (c.userHasDb) {
            QDir().mkpath(user.path() + QStringLiteral("/db"));
            test::writeFile(defaultDb, "the user's database");
        }
        if (c.settings != Case::Default) {
            settingsDb = user.path() + QStringLiteral("/elders/klusvel.db3");
            if (c.settings == Case::OtherExisting) {
                QDir().mkpath(user.path() + QStringLiteral("/elders"));
                test::writeFile(settingsDb, "another database");
            }
        }
        QTemporaryDir emptyShare;
        // The empty share keeps the trailing slash, the same form as Installation::share(), so
        // only the missing file differs.
        const QString share = c.shipped ? install.share() : emptyShare.path() + u'/';

        const QStringList failures = fillDatabaseFromShare(share, defaultDb, settingsDb);
        EXPECT_EQ(failures.size(), c.failure ? 1 : 0) << failures.join(u'\n').toStdString();
        if (c.copied) {
            EXPECT_EQ(test::readFile(defaultDb), test::readFile(test::shippedDatabase()));
            // The shipped database was made read-only, and the user's copy must be writable.
            EXPECT_TRUE(userCanWrite(defaultDb));
        } else if (c.userHasDb) {
            EXPECT_EQ(test::readFile(defaultDb), QByteArray("the user's database"));
        } else {
            // Nothing at all may appear at defaultDb when another database is in use or the share
            // has none.
            EXPECT_FALSE(QFile::exists(defaultDb));
        }
        if (c.settings == Case::OtherExisting) {
            EXPECT_EQ(test::readFile(settingsDb), QByteArray("another database"));
        }
    }
}

TEST(BaseFolderFill, NoArgumentMeansTheUsersFolderOnlyForAnInstalledProgram)
{
    test::GlobalsGuard restore;
    Installation install;
    QTemporaryDir home;
    // Points the per-user data location into the temporary home. Together with the application
    // name set next, it yields the expected home/data/klusvel/.
    const ScopedEnv dataHome("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    const QString oldName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(kProgramName);

    // Installed: the user's own folder, made at once, filled later by the start-up.
    lees_BasisPad({QStringLiteral("klusvel")}, install.bin());
    // Basispad always ends in a slash, here as well as in the argument and build-folder cases
    // below.
    const QString own = home.path() + QStringLiteral("/data/klusvel/");
    EXPECT_EQ(paths().Basispad, own);
    // The share is found from the bin folder passed in, as the bin folder's sibling
    // share/klusvel/.
    EXPECT_EQ(installedShare(), install.share());
    // Export and Mailbox are made straight away by lees_BasisPad. The shipped files arrive only
    // when start-up fills the folder.
    EXPECT_TRUE(QDir(own + QStringLiteral("Export")).exists());
    EXPECT_TRUE(QDir(own + QStringLiteral("Mailbox")).exists());

    // A moved installation finds its own shared folder.
    const QString moved = home.path() + QStringLiteral("/opt");
    // Renaming the whole installation shows that the share comes from the bin folder given, not
    // from a remembered path.
    ASSERT_TRUE(QDir().rename(install.dir.path(), moved));
    lees_BasisPad({QStringLiteral("klusvel")}, moved + QStringLiteral("/bin"));
    EXPECT_EQ(installedShare(), moved + QStringLiteral("/share/klusvel/"));
    // Moved back so that the QTemporaryDir removes the right folder at the end.
    ASSERT_TRUE(QDir().rename(moved, install.dir.path()));

    // With an argument, the argument; the installation fills it as it fills the user's own.
    QTemporaryDir arg;
    // An explicit folder becomes Basispad with a slash added. The installation's share is still
    // found, and usesPerUserFolder reports false.
    lees_BasisPad({QStringLiteral("klusvel"), arg.path()}, install.bin());
    EXPECT_EQ(paths().Basispad, arg.path() + u'/');
    EXPECT_EQ(installedShare(), install.share());
    EXPECT_FALSE(usesPerUserFolder());
    // "--" lets a folder whose name begins with "-" through.
    lees_BasisPad({QStringLiteral("klusvel"), QStringLiteral("--"), arg.path()}, install.bin());
    EXPECT_EQ(paths().Basispad, arg.path() + u'/');

    // Not installed (a build folder): the program's own folder, as always.
    QTemporaryDir buildFolder;
    // A bin folder with no share/klusvel beside it counts as not installed. Basispad is then that
    // folder itself and installedShare is empty.
    lees_BasisPad({QStringLiteral("klusvel")}, buildFolder.path());
    EXPECT_EQ(paths().Basispad, buildFolder.path() + u'/');
    EXPECT_TRUE(installedShare().isEmpty());

    QCoreApplication::setApplicationName(oldName);
}
