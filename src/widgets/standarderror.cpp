#include "widgets/standarderror.h"

#include <cstdio>
#include <exception>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "data/errors.h"

namespace klusvel {

namespace {
std::function<void(const QString &)> &errorSink()
{
    static std::function<void(const QString &)> sink;
    return sink;
}
} // namespace

void setStandardErrorSink(std::function<void(const QString &)> sink) { errorSink() = std::move(sink); }

namespace {

/// True when the text went to the sink instead of a box.
bool sunk(const QString &text)
{
    if (!errorSink())
        return false;
    errorSink()(text);
    return true;
}

void setUpBox(QMessageBox &box)
{
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle(QStringLiteral("Klusvel DeskTop"));
    box.setStandardButtons(QMessageBox::Ok);
    box.setObjectName(QStringLiteral("StandardErrorBox"));
}

bool guarded(const std::function<void()> &work, void (*show)(const QString &))
{
    try {
        work();
        return true;
    } catch (const SilentAbort &) {
    } catch (const ConnectionLostError &e) {
        // One outage of the server is one box, whoever met it: a download, an upload, the polling.
        if (firstReportOfOutage())
            show(e.text());
    } catch (const Error &e) {
        show(e.text());
    } catch (const std::exception &e) {
        show(QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace

void showStandardError(const QString &text)
{
    if (sunk(text))
        return;
    // Also on the terminal, for whoever started the program from one.
    std::fprintf(stderr, "Klusvel DeskTop: %s\n", qPrintable(text));
    QMessageBox box(QApplication::activeWindow());
    setUpBox(box);
    box.setText(text);
    box.exec();
}

void showStandardErrorBeside(const QString &text)
{
    if (sunk(text))
        return;
    std::fprintf(stderr, "Klusvel DeskTop: %s\n", qPrintable(text));
    static QPointer<QMessageBox> open;
    if (open) {
        // One box for what goes wrong together: a further text joins the open box, once.
        if (!open->text().contains(text))
            open->setText(open->text() + QStringLiteral("\n\n") + text);
        return;
    }
    open = new QMessageBox(QApplication::activeWindow());
    setUpBox(*open);
    open->setText(text);
    open->setModal(false);
    open->setWindowModality(Qt::NonModal);
    open->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, open.data(), &QObject::deleteLater);
    open->show();
}

bool runGuarded(const std::function<void()> &work) { return guarded(work, &showStandardError); }

bool runGuardedBeside(const std::function<void()> &work) { return guarded(work, &showStandardErrorBeside); }

} // namespace klusvel
