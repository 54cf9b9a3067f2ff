// The about box, its links and update button, and the quick-start command.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include "data/errors.h"
#include "data/globals.h"
#include "shell/klusvel.h"
#include "shell/quickstart.h"
#include "shell/tfinfo.h"
#include "shell/twebupdatewizard.h"
#include "shell/update.h"
#include "testsupport.h"
#include "widgets/clickablelabel.h"

using namespace klusvel;

namespace {

// Takes the place of the desktop for the schemes the about box and quick start open.
class OpenedUrls final : public QObject {
    Q_OBJECT

public:
    // Registers the open slot for each scheme, so QDesktopServices::openUrl hands the url to this
    // object instead of starting a program.
    OpenedUrls()
    {
        for (const QString &scheme : schemes())
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Unsets the handlers so later tests open these schemes the usual way and no handler points at
    // a destroyed object.
    ~OpenedUrls() override
    {
        for (const QString &scheme : schemes())
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // Every url opened while this object lives, in order; tests clear it before the click they
    // check.
    QList<QUrl> urls;

public slots:
    // A slot, because setUrlHandler calls the handler by name with one QUrl argument.
    void open(const QUrl &url) { urls << url; }

private:
    static QStringList schemes() { return {QStringLiteral("https"), QStringLiteral("mailto"), QStringLiteral("file")}; }
};

// Points the data and manual folders into a fresh base folder, so no animation file and no manual
// exist at first, and catches every opened link.
struct InfoFixture : klusvel::test::ProgramTest {
    InfoFixture()
    {
        paths().Datapad = base.dataPath();
        // The trailing slash matters: the quick-start message is compared against base.path() +
        // "Manual/".
        paths().Manualpad = base.path() + QStringLiteral("Manual/");
    }
    ~InfoFixture() override
    {
        // Deletes an about box a test left open, then runs pending DeferredDelete events so no box
        // scheduled for deletion outlives the fixture.
        delete startup().FInfo;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    test::BaseFolder base;
    OpenedUrls opened;
};

// Only visible boxes count, so a box already closed but not yet deleted is left out.
int openAboutBoxes()
{
    int count = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        count += qobject_cast<TFInfo *>(w) != nullptr && w->isVisible();
    return count;
}

} // namespace

TEST_F(InfoFixture, InfoTwiceGivesOneBoxAndOkFreesIt)
{
    Toon_FInfo();
    QPointer<TFInfo> first = startup().FInfo;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Info"));
    // A second Toon_FInfo must reuse the open box instead of making another.
    Toon_FInfo();
    EXPECT_EQ(startup().FInfo, first.data());
    EXPECT_EQ(openAboutBoxes(), 1);

    // OK clears startup().FInfo at once, but the widget goes away only when the DeferredDelete
    // events are run, hence the flush before isNull.
    QTest::mouseClick(first->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(startup().FInfo, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    Toon_FInfo();
    ASSERT_NE(startup().FInfo, nullptr);
    EXPECT_TRUE(startup().FInfo->isVisible());
    EXPECT_EQ(startup().FInfo->Version->text(), QStringLiteral("Versie 1.11"));
    EXPECT_EQ(openAboutBoxes(), 1);
}

TEST_F(InfoFixture, WithoutTheAnimationFileTheBoxPlaysItsOwn)
{
    Toon_FInfo();
    ASSERT_NE(startup().FInfo, nullptr);
    // The base folder holds no animation file, so the box must use its own animation.
    EXPECT_TRUE(startup().FInfo->eigenAnimatie());
    QWidget *eigen = startup().FInfo->Animate1->findChild<QWidget *>(QStringLiteral("EigenAnimatie"));
    ASSERT_NE(eigen, nullptr);
    const int first = eigen->property("frame").toInt();
    // The frame property changing over time shows the animation really runs, not only that it
    // exists.
    QTRY_VERIFY(eigen->property("frame").toInt() != first);
}

TEST_F(InfoFixture, UnplayableAnimationFileGivesWayToTheOwnAnimation)
{
    // A file with the animation file's name but content no player can decode.
    QFile avi(paths().Datapad + kAnimatieBestand);
    ASSERT_TRUE(avi.open(QIODevice::WriteOnly));
    avi.write("this is no video");
    avi.close();
    Toon_FInfo();
    ASSERT_NE(startup().FInfo, nullptr);
    EXPECT_TRUE(startup().FInfo->isVisible());
    // The switch may come only after playback fails, hence the retried check with a longer
    // timeout.
    QTRY_VERIFY_WITH_TIMEOUT(startup().FInfo->eigenAnimatie(), 10000);
}

TEST_F(InfoFixture, LinksOpenTheirAddresses)
{
    Toon_FInfo();
    ASSERT_NE(startup().FInfo, nullptr);
    const std::pair<const char *, QUrl> cases[] = {
        {"Label3", infoMailUrl(kInfoMail1)}, {"Label7", infoMailUrl(kInfoMail2)}, {"Label4", QUrl(kInfoWeb1)},
        {"Label8", QUrl(kInfoWeb2)},         {"Image1", QUrl(kInfoImage1Web)},    {"Image2", QUrl(kInfoImage2Web)},
        {"Image4", QUrl(kInfoImage4Web)},
    };
    for (const auto &[name, url] : cases) {
        auto *link = startup().FInfo->findChild<ClickableLabel *>(QString::fromLatin1(name));
        ASSERT_NE(link, nullptr) << name;
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor) << name;
        // A text link names its target, whole and beside the picture.
        if (link->pixmap().isNull()) {
            const QString target = url.scheme() == u"mailto" ? url.path() : url.host() + url.path();
            EXPECT_EQ(link->text(), target) << name;
            // The text must fit the label's contents width and end left of Image3, so it is
            // neither cut off nor covered by the picture.
            EXPECT_LE(link->fontMetrics().horizontalAdvance(link->text()), link->contentsRect().width()) << name;
            EXPECT_LT(link->geometry().right(), startup().FInfo->Image3->geometry().left()) << name;
        }
        // Cleared so each click is checked on its own url.
        opened.urls.clear();
        QTest::mouseClick(link, Qt::LeftButton);
        EXPECT_EQ(opened.urls, QList<QUrl>{url}) << name;
    }
}

TEST(InfoMail, NewMessageHasTheProgramAsSubject)
{
    const QUrl url = infoMailUrl(QStringLiteral("info@klusvel.nl"));
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(), QStringLiteral("info@klusvel.nl"));
    // The subject and body are query items of the mailto url, read fully decoded.
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Klusvel DeskTop"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), kInfoMailBody);
}

TEST_F(InfoFixture, UpdateRunsTheWizardInTheProgramFolder)
{
    const QString before = QDir::currentPath();
    // The current folder is first moved away from the program folder, so the check can tell that
    // the update changed it.
    QDir::setCurrent(base.path());
    Toon_FInfo();
    ASSERT_NE(startup().FInfo, nullptr);
    QString wizardName;
    QString folderDuringWizard;
    test::whenModalOpens([&](QWidget *w) {
        wizardName = w->objectName();
        folderDuringWizard = QDir::currentPath();
        if (auto *wizard = qobject_cast<TWebUpdateWizard *>(w)) {
            EXPECT_EQ(wizard->WebUpdate1->server(), QString()); // none of its own
            // Cancel closes the wizard, so its modal run ends and the click on BitBtn2 returns.
            QTest::mouseClick(wizard->ButtonAnnuleer, Qt::LeftButton);
        } else {
            // Any other modal is closed so the test cannot hang; wizardName then shows what opened
            // instead.
            w->close();
        }
    });
    QTest::mouseClick(startup().FInfo->BitBtn2, Qt::LeftButton);
    EXPECT_EQ(wizardName, QStringLiteral("WebUpdateWizard1"));
    // Paths are compared in canonical form, so symlinks and trailing slashes don't matter.
    const QString program = QDir(QCoreApplication::applicationDirPath()).canonicalPath();
    EXPECT_EQ(QDir(folderDuringWizard).canonicalPath(), program);
    EXPECT_EQ(QDir::current().canonicalPath(), program); // not restored afterwards
    // Restores the folder the update left changed.
    QDir::setCurrent(before);
}

TEST_F(InfoFixture, QuickStartWithoutManualMakesTheFolderAndSaysWhereToPutIt)
{
    ASSERT_FALSE(QDir(paths().Manualpad).exists());
    QString text;
    // The box is answered as it opens, because openQuickStart waits on it.
    test::whenModalOpens([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        text = box->text();
        box->accept();
    });
    openQuickStart();
    EXPECT_TRUE(QDir(paths().Manualpad).exists());
    EXPECT_EQ(text,
              QStringLiteral("Bestand kldtquickstart.pdf niet gevonden. Download dit bestand en plaats in de map ") +
                  base.path() + QStringLiteral("Manual/"));
    // Without a manual, nothing may be opened.
    EXPECT_TRUE(opened.urls.isEmpty());
}

/// An xdg-open of the test's own first on the command path while it lives: it writes what it was
/// asked to open into a file and ends with `exitCode`, as the real one does when the desktop has
/// no program for the file (3) or opened it (0).
class FakeOpener {
public:
    // Writes an xdg-open script into a temporary folder and puts that folder first on PATH; the
    // old PATH is kept for the destructor.
    explicit FakeOpener(int exitCode) : m_path(qgetenv("PATH"))
    {
        // The script writes its first argument, without a newline, to a file "asked" beside
        // itself, prints xdg-open's no-method message and exits with exitCode.
        test::writeFile(m_bin.path() + QStringLiteral("/xdg-open"),
                        "#!/bin/sh\nprintf '%s' \"$1\" >\"$(dirname \"$0\")/asked\"\n"
                        "echo 'xdg-open: no method available for opening' >&2\nexit " +
                            QByteArray::number(exitCode) + "\n");
        // Without owner execute permission the script would not run from PATH.
        QFile::setPermissions(m_bin.path() + QStringLiteral("/xdg-open"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_path);
    }
    // Restores PATH, so the script is no longer found once its temporary folder is gone.
    ~FakeOpener() { qputenv("PATH", m_path); }
    // Empty until the script has run and written the file.
    QString asked() const { return QString::fromUtf8(test::readFile(m_bin.path() + QStringLiteral("/asked"))); }

private:
    QTemporaryDir m_bin;
    QByteArray m_path;
};

TEST_F(InfoFixture, QuickStartOpensTheManualAndSaysSoWhenNothingCanOpenIt)
{
    ASSERT_TRUE(QDir().mkdir(paths().Manualpad));
    const QString manual = paths().Manualpad + kQuickStartManual;
    test::writeFile(manual, "%PDF-1.4\n");
    // Both exit codes must hand the manual's path to the opener; only 3 may produce an error.
    for (const int exitCode : {0, 3}) {
        SCOPED_TRACE(exitCode);
        test::ErrorSink sink;
        FakeOpener opener(exitCode);
        openQuickStart();
        // The opener runs as a separate process, so its file is polled until it names the manual.
        QTRY_COMPARE_WITH_TIMEOUT(opener.asked(), manual, 10000);
        // Neither outcome may leave a modal box open; errors go to the sink instead.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        if (exitCode == 0) {
            // After success, waits 200 ms so a late error report would have time to reach the sink
            // before it is checked as empty.
            QTest::qWait(200);
            EXPECT_TRUE(sink.shown.isEmpty()) << sink.shown.join(u'\n').toStdString();
        } else {
            // With exit code 3, exactly one error must arrive, naming the manual and the missing
            // PDF program.
            QTRY_COMPARE_WITH_TIMEOUT(sink.shown.size(), 1, 10000);
            EXPECT_TRUE(sink.shown[0].startsWith(QStringLiteral("Het handboek ") + manual +
                                                 QStringLiteral(" kan niet geopend worden: er is op deze computer geen "
                                                                "programma ingesteld dat PDF-bestanden opent.")))
                << sink.shown[0].toStdString();
        }
    }
}

TEST_F(InfoFixture, QuickStartFailsWhenTheFolderCannotBeMade)
{
    // A plain file named blocker sits where a folder is needed, so Manual/ cannot be made beneath
    // it.
    QFile blocker(base.path() + QStringLiteral("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    paths().Manualpad = base.path() + QStringLiteral("blocker/Manual/");
    try {
        openQuickStart();
        // Reached only if openQuickStart returns without throwing.
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.text(), QStringLiteral("Cannot create manual directory"));
    }
    // The failure must come before any url is opened.
    EXPECT_TRUE(opened.urls.isEmpty());
}

#include "test_info.moc"
