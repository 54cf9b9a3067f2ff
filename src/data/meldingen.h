#pragma once

#include <QString>

namespace klusvel {

/// Caption of the program's message boxes.
inline const QString kMeldingTitel = QStringLiteral("Klusvel DeskTop");

/// What the data layer asks of the screen and the speakers. The data layer shows no window and
/// plays nothing itself: the shell installs the handler that does at start-up.
class MeldingHandler {
public:
    virtual ~MeldingHandler() = default;
    /// Asks in a modal box with OK and Cancel; true only for OK.
    virtual bool vraag(const QString &vraag) = 0;
    /// Shows a modal warning box with one OK button; returns when it is closed.
    virtual void melding(const QString &melding) = 0;
    /// Stops the sound that plays and closes its file.
    virtual void stopGeluid() = 0;
    /// Starts the sound file `pad` (checked readable), returning at once while it plays on.
    virtual void speelGeluid(const QString &pad) = 0;
};

/// Installs the handler (not owned; null removes it). Without one, a question is refused, a
/// message goes to standard error and a sound is only checked.
void installMeldingHandler(MeldingHandler *handler);
MeldingHandler *meldingHandler();

/// Asks `vraag` in a modal box with OK and Cancel; true only for OK (Cancel, Escape and the close
/// box give false).
bool Stel_Vraag(const QString &vraag);

/// Shows `melding` in a modal warning box with one OK button; returns when it is closed.
void Toon_Melding(const QString &melding);

/// Stops the sound that plays and starts Datapad + `bestand`, returning at once while it plays on.
/// Throws Error naming the file when it is missing or can't be read; the sound that played has
/// stopped then.
void Speel(const QString &bestand);

} // namespace klusvel
