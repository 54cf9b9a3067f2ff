#include "data/meldingen.h"

#include <QApplication>
#include <QAudioOutput>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

#include "data/errors.h"
#include "data/globals.h"

namespace klusvel {

namespace {

QPointer<QMediaPlayer> g_mediaPlayer;

QMessageBox::StandardButton showBox(QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, kMeldingTitel, text, buttons, QApplication::activeWindow());
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// The player reports a missing file only later through a signal, when the caller has long
// returned; checking first lets the failure reach the caller like any other error.
void checkReadable(const QString &pad)
{
    QFile file(pad);
    if (!QFileInfo(pad).isFile() || !file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Het geluidsbestand \"%1\" ontbreekt of kan niet gelezen worden.").arg(pad));
}

} // namespace

bool Stel_Vraag(const QString &vraag)
{
    return showBox(QMessageBox::Question, vraag, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void Toon_Melding(const QString &melding) { showBox(QMessageBox::Warning, melding, QMessageBox::Ok); }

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

void Speel(const QString &bestand)
{
    QMediaPlayer *player = MediaPlayer1();
    // Closing the player cuts off a sound that still plays; the new file is opened afresh, also
    // when it is the same one, so it starts from its beginning.
    player->stop();
    player->setSource(QUrl());
    const QString pad = Datapad + bestand;
    checkReadable(pad);
    player->setSource(QUrl::fromLocalFile(pad));
    player->play();
}

} // namespace klusvel
