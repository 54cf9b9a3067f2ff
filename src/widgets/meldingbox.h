#pragma once

class QMediaPlayer;

namespace klusvel {

/// The process's media player: made by Init_Mediaplayer (or on first use) as a child of the
/// application object, so it lives until the application ends.
QMediaPlayer *MediaPlayer1();

/// Prepares the media player at start-up; opens and plays nothing.
void Init_Mediaplayer();

/// Installs the handler that shows the data layer's questions and messages in message boxes and
/// plays its sounds through the media player.
void installMeldingBoxes();

} // namespace klusvel
