/*
 * Connects the data layer's messages to the desktop. A handler answers questions and warnings with
 * modal message boxes over the active window, and plays or stops sounds through one shared media
 * player. installMeldingBoxes registers a single static handler, and each sound method reaches the
 * player through MediaPlayer1, which makes it on first call.
 */
#include "widgets/meldingbox.h"

#include <QApplication>
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

#include "data/meldingen.h"

namespace klusvel {

namespace {

// A guarded pointer turns null if the player is destroyed, and MediaPlayer1 then makes a new one.
QPointer<QMediaPlayer> g_mediaPlayer;

QMessageBox::StandardButton showBox(QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, kMeldingTitel, text, buttons, QApplication::activeWindow());
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

class MeldingBoxes final : public MeldingHandler {
public:
    bool vraag(const QString &vraag) override
    {
        // Only Ok reads as yes; Cancel or closing the box reads as no.
        return showBox(QMessageBox::Question, vraag, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    }

    void melding(const QString &melding) override { showBox(QMessageBox::Warning, melding, QMessageBox::Ok); }

    void stopGeluid() override
    {
        QMediaPlayer *player = MediaPlayer1();
        player->stop();
        // An empty source leaves the player with no media loaded.
        player->setSource(QUrl());
    }

    void speelGeluid(const QString &pad) override
    {
        QMediaPlayer *player = MediaPlayer1();
        player->setSource(QUrl::fromLocalFile(pad));
        player->play();
    }
};

} // namespace

QMediaPlayer *MediaPlayer1()
{
    if (!g_mediaPlayer) {
        auto *player = new QMediaPlayer(QCoreApplication::instance());
        player->setAudioOutput(new QAudioOutput(player));
        g_mediaPlayer = player;
    }
    return g_mediaPlayer;
}

void Init_Mediaplayer() { MediaPlayer1(); }

void installMeldingBoxes()
{
    // Static, so the pointer handed over stays valid until the program ends.
    static MeldingBoxes boxes;
    installMeldingHandler(&boxes);
}

} // namespace klusvel
