#pragma once

#include <functional>

#include <QString>

namespace klusvel {

/// Shows `text` in the standard error box (or hands it to the sink set below).
void showStandardError(const QString &text);
/// Routes the standard error box elsewhere (tests record the texts); an empty function restores the box.
void setStandardErrorSink(std::function<void(const QString &)> sink);

/// Runs `work` and shows what it throws as an event handler's error would be shown: the silent
/// abort quietly, anything else in the standard error box. Returns false when it threw.
bool runGuarded(const std::function<void()> &work);

/// Shows `text` in the standard error box without holding the caller: the box stands beside the
/// windows and the event loop goes on, so timers keep firing while it is open. While one such box
/// is open, a further text is not shown again (or hands it to the sink set above).
void showStandardErrorBeside(const QString &text);

/// runGuarded for work that runs from a timer: an error is shown with showStandardErrorBeside, so
/// the box never holds the timer that failed.
bool runGuardedBeside(const std::function<void()> &work);

} // namespace klusvel
