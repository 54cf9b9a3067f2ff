#pragma once

#include <functional>

#include <QApplication>
#include <QString>

#include "widgets/standarderror.h"

class QSocketNotifier;
class QTranslator;

namespace klusvel {

/// The program's application object. Slots and event handlers catch their own errors (guard(),
/// runGuarded()); an exception that still leaves an event handler ends here, as the last net: the
/// silent abort is dropped without a word, anything else is shown in the standard error box.
class KlusvelApplication final : public QApplication {
    Q_OBJECT

public:
    KlusvelApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    /// How many exceptions the last net has caught in this run; tests check that none reach it.
    static int netCatches();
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

} // namespace klusvel
