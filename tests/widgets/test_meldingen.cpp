/*
 * Checks the message helpers Stel_Vraag and Toon_Melding and the sound call Speel. Each message
 * test first registers a handler through answerBox. The handler records the box's title, text,
 * icon and buttons, then closes it in a given way. The test then checks the result and that no
 * modal window is left open. Sound tests run in a fresh data folder set as Datapad, holding copies
 * of three mp3 files. TearDown resets the process-wide player, so each test starts with no source.
 */
#include "data/meldingen.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMediaPlayer>
#include <QMessageBox>
#include <QTest>

#include "data/errors.h"
#include "data/globals.h"
#include "testsupport.h"
#include "widgets/meldingbox.h"

namespace klusvel {
namespace {

// Filled by answerBox's handler. The icon starts as NoIcon, so a box that never appeared leaves an
// empty record.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Answers the next message box: records what it showed, then `act` closes it.
void answerBox(SeenBox &seen, std::function<void(QMessageBox *)> act)
{
    // seen is captured by reference, so it must outlive the box; act is moved into the handler.
    test::whenModalOpens([&seen, act = std::move(act)](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        // A failing assertion returns only from this handler, so act is not called on a
        // non-message window.
        ASSERT_NE(box, nullptr) << "the modal window is no message box";
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        act(box);
    });
}

// Clicks the standard button with the mouse, as a user would.
std::function<void(QMessageBox *)> press(QMessageBox::StandardButton which)
{
    return [which](QMessageBox *box) { QTest::mouseClick(box->button(which), Qt::LeftButton); };
}

// Ok gives true. The box shows a Question icon with Ok and Cancel, and the window title comes from
// the helper, not the caller.
TEST(StelVraag, ShowsTheQuestionAndIsTrueOnlyForOk)
{
    SeenBox seen;
    answerBox(seen, press(QMessageBox::Ok));
    EXPECT_TRUE(Stel_Vraag(QStringLiteral("Klusvel DeskTop afsluiten?")));
    EXPECT_EQ(seen.title, QStringLiteral("Klusvel DeskTop"));
    EXPECT_EQ(seen.text, QStringLiteral("Klusvel DeskTop afsluiten?"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_FALSE(QApplication::activeModalWidget());
}

struct Refusal {
    const char *name;
    std::function<void(QMessageBox *)> act;
};

class StelVraagRefused : public ::testing::TestWithParam<Refusal> {};

// Runs once per Refusal; pressing Cancel, pressing Escape and closing the window all give false.
TEST_P(StelVraagRefused, IsFalse)
{
    SeenBox seen;
    answerBox(seen, GetParam().act);
    EXPECT_FALSE(Stel_Vraag(QStringLiteral("Verwijderen?")));
    EXPECT_EQ(seen.text, QStringLiteral("Verwijderen?"));
    EXPECT_FALSE(QApplication::activeModalWidget());
}

// Uses each Refusal's name as the test name suffix.
INSTANTIATE_TEST_SUITE_P(Ways, StelVraagRefused,
                         ::testing::Values(Refusal{"Cancel", press(QMessageBox::Cancel)},
                                           Refusal{"Escape",
                                                   [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); }},
                                           Refusal{"CloseBox", [](QMessageBox *box) { box->close(); }}),
                         [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

// Shows a Warning with only an Ok button and returns once it is closed.
TEST(ToonMelding, ShowsAWarningWithOneOkButton)
{
    SeenBox seen;
    answerBox(seen, press(QMessageBox::Ok));
    Toon_Melding(QStringLiteral("Geen records gemarkeerd"));
    EXPECT_EQ(seen.title, QStringLiteral("Klusvel DeskTop"));
    EXPECT_EQ(seen.text, QStringLiteral("Geen records gemarkeerd"));
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_FALSE(QApplication::activeModalWidget());
}

// A data folder holding the shipped sounds; Datapad points at it for the test's length.
class SpeelTest : public klusvel::test::ProgramTest {
protected:
    void SetUp() override
    {
        // Datapad is pointed at the temporary folder before the copies, so Speel finds the files
        // there.
        paths().Datapad = m_base.dataPath();
        for (const char *name : {"woosh.mp3", "pop.mp3", "nono.mp3"}) {
            const QString file = QString::fromLatin1(name);
            ASSERT_TRUE(QFile::copy(test::sourcePath(QStringLiteral("dist/data/") + file), paths().Datapad + file))
                << name;
        }
    }
    void TearDown() override
    {
        // Stopping and clearing the source leaves the shared player empty for the next test, which
        // expects no source at start.
        MediaPlayer1()->stop();
        MediaPlayer1()->setSource(QUrl());
    }

    test::BaseFolder m_base;
};

TEST_F(SpeelTest, PlaysTheFileFromTheDataFolderAndReturnsAtOnce)
{
    // Init_Mediaplayer creates the player without opening any file. Speel sets the source to the
    // named file under Datapad and returns without waiting for playback.
    Init_Mediaplayer();
    QMediaPlayer *player = MediaPlayer1();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->source(), QUrl()); // start-up opens nothing

    EXPECT_NO_THROW(Speel(QStringLiteral("pop.mp3")));
    EXPECT_EQ(MediaPlayer1(), player); // one player for the process
    EXPECT_EQ(player->source(), QUrl::fromLocalFile(paths().Datapad + QStringLiteral("pop.mp3")));

    // A second sound cuts off the first; without an audio device the player may report an
    // error later, but the program runs on.
    EXPECT_NO_THROW(Speel(QStringLiteral("woosh.mp3")));
    EXPECT_EQ(player->source(), QUrl::fromLocalFile(paths().Datapad + QStringLiteral("woosh.mp3")));
    QTest::qWait(300);
    EXPECT_NO_THROW(Speel(QStringLiteral("woosh.mp3")));
    QTest::qWait(300);
}

// Speel throws an Error naming the full path of the missing file. It also stops the sound that was
// playing and clears the source.
TEST_F(SpeelTest, MissingFileThrowsNamingItAndStopsTheRunningSound)
{
    Speel(QStringLiteral("woosh.mp3"));
    ASSERT_TRUE(QFile::remove(paths().Datapad + QStringLiteral("pop.mp3")));
    try {
        Speel(QStringLiteral("pop.mp3"));
        FAIL() << "no error for a missing sound file";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(paths().Datapad + QStringLiteral("pop.mp3"))) << e.text().toStdString();
    }
    EXPECT_EQ(MediaPlayer1()->playbackState(), QMediaPlayer::StoppedState);
    EXPECT_EQ(MediaPlayer1()->source(), QUrl());
}

TEST_F(SpeelTest, AFolderIsNoSoundFile)
{
    // A folder with an mp3 name is refused with Error, just as a missing file is.
    ASSERT_TRUE(QDir(paths().Datapad).mkdir(QStringLiteral("map.mp3")));
    EXPECT_THROW(Speel(QStringLiteral("map.mp3")), Error);
}

} // namespace
} // namespace klusvel
