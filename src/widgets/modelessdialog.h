#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

namespace klusvel {

/// Opens a window of the menus (settings, device list) held in `instance`: made on first use,
/// otherwise only brought to the front. The window is parentless, so it stands beside the main
/// window; it frees itself when closed (WA_DeleteOnClose, and the guarded pointer turns null),
/// and one still open when the program ends goes with the application object. `instance` holds
/// the window before it shows, so what its show event fills can find it.
template <typename Dialog>
void showModeless(QPointer<Dialog> &instance)
{
    if (!instance) {
        instance = new Dialog();
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, instance.data(), &QObject::deleteLater);
    }
    instance->show();
    instance->raise();
    instance->activateWindow();
}

} // namespace klusvel
