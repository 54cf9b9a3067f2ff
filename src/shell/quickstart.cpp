#include "shell/quickstart.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "data/errors.h"
#include "data/globals.h"
#include "data/meldingen.h"

namespace klusvel {

void openQuickStart()
{
    if (!QFileInfo(paths().Manualpad).isDir() && !QDir().mkdir(paths().Manualpad))
        throw Error(QStringLiteral("Cannot create manual directory"));

    const QString manual = paths().Manualpad + kQuickStartManual;
    if (QFileInfo::exists(manual)) {
        // What the desktop makes of it is its own business; it reports a missing PDF program itself.
        QDesktopServices::openUrl(QUrl::fromLocalFile(manual));
        return;
    }
    Toon_Melding(QStringLiteral("Bestand kldtquickstart.pdf niet gevonden. Download dit bestand en plaats in de map ") +
                 paths().Manualpad);
}

} // namespace klusvel
