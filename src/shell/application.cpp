#include "shell/application.h"

#include <cstdio>
#include <exception>

#include <QMessageBox>

#include "data/errors.h"

namespace klusvel {

namespace {
std::function<void(const QString &)> &errorSink()
{
    static std::function<void(const QString &)> sink;
    return sink;
}
} // namespace

KlusvelApplication::KlusvelApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool KlusvelApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    runGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void setStandardErrorSink(std::function<void(const QString &)> sink) { errorSink() = std::move(sink); }

void showStandardError(const QString &text)
{
    if (errorSink()) {
        errorSink()(text);
        return;
    }
    // Also on the terminal, for whoever started the program from one.
    std::fprintf(stderr, "Klusvel DeskTop: %s\n", qPrintable(text));
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Klusvel DeskTop"), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("StandardErrorBox"));
    box.exec();
}

bool runGuarded(const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const SilentAbort &) {
    } catch (const Error &e) {
        showStandardError(e.text());
    } catch (const std::exception &e) {
        showStandardError(QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace klusvel
