#pragma once

#include <QCoreApplication>
#include <QObject>

namespace klusvel {

/// Opens a window of the menus (settings, device list) held in `instance`: made on first use,
/// otherwise only brought to the front. The window is parentless, so it stands beside the main
/// window; it frees itself when closed (WA_DeleteOnClose, and its destructor clears `instance`),
/// and one still open when the program ends goes with the application object.
template <typename Dialog>
void showModeless(Dialog *&instance)
{
    if (!instance) {
        instance = new Dialog();
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, instance, &QObject::deleteLater);
    }
    instance->show();
    instance->raise();
    instance->activateWindow();
}

} // namespace klusvel
