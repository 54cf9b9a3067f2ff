#pragma once

#include <QString>

class QMediaPlayer;

namespace klusvel {

/// Caption of the program's message boxes.
inline const QString kMeldingTitel = QStringLiteral("Klusvel DeskTop");

/// Asks `vraag` in a modal box with OK and Cancel; true only for OK (Cancel, Escape and the close
/// box give false).
bool Stel_Vraag(const QString &vraag);

/// Shows `melding` in a modal warning box with one OK button; returns when it is closed.
void Toon_Melding(const QString &melding);

/// The process's media player: made by Init_Mediaplayer (or on first use) as a child of the
/// application object, so it lives until the application ends.
QMediaPlayer *MediaPlayer1();

/// Prepares the media player at start-up; opens and plays nothing.
void Init_Mediaplayer();

/// Stops the sound that plays and starts Datapad + `bestand`, returning at once while it plays on.
/// Throws Error naming the file when it is missing or can't be read; the sound that played has
/// stopped then.
void Speel(const QString &bestand);

} // namespace klusvel
