#pragma once

#include <functional>

#include <QApplication>
#include <QString>

class QSocketNotifier;
class QTranslator;

namespace klusvel {

/// The program's application object. Every exception that leaves an event handler ends here:
/// the silent abort is dropped without a word, anything else is shown in the standard error box.
class KlusvelApplication final : public QApplication {
    Q_OBJECT

public:
    KlusvelApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

/// Turns SIGTERM and SIGINT (a logout, Ctrl+C in a terminal) into a call of `handler` on the
/// user-interface thread, at the next turn of whatever event loop runs. A second signal, while the
/// first is still being handled, ends the process the default way. One instance at a time; the
/// default actions come back with its destruction.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(std::function<void()> handler, QObject *parent = nullptr);
    ~TerminationSignals() override;

private:
    std::function<void()> m_handler;
    QSocketNotifier *m_notifier = nullptr;
};

/// Loads Qt's own Dutch texts (standard buttons, file and message dialogs, the context menu of a
/// text field) from the system's Qt translations and installs them in the application, which
/// owns them. Returns what it installed; a missing translation leaves Qt's English texts.
QList<QTranslator *> installDutchQtTranslations();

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
