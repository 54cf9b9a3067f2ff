#include "shell/quickstart.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "data/errors.h"
#include "data/globals.h"
#include "data/meldingen.h"
#include "widgets/standarderror.h"

namespace klusvel {

namespace {

QString cannotOpen(const QString &file)
{
    return QStringLiteral(
               "Het handboek %1 kan niet geopend worden: er is op deze computer geen programma ingesteld dat "
               "PDF-bestanden opent. Open het bestand met een PDF-lezer naar keuze, of installeer er een "
               "(bijvoorbeeld met: sudo apt install evince) en kies dan opnieuw \"Help\" > \"Quick Start\".")
        .arg(QDir::toNativeSeparators(file));
}

} // namespace

void openOrSayWhyNot(const QString &file)
{
    // xdg-open says whether the desktop found a program for the file; the program it starts runs
    // on by itself. The box stands beside the windows: the answer comes from the event loop.
    auto *opener = new QProcess(qApp);
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({file});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, file](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        std::fprintf(stderr, "Klusvel DeskTop: xdg-open: %s\n", qPrintable(opener->errorString()));
        showStandardErrorBeside(cannotOpen(file));
        opener->deleteLater();
    });
    QObject::connect(opener, &QProcess::finished, opener, [opener, file](int exitCode, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || exitCode != 0) {
            std::fprintf(stderr, "Klusvel DeskTop: xdg-open %s: exit %d: %s\n", qPrintable(file), exitCode,
                         opener->readAllStandardError().trimmed().constData());
            showStandardErrorBeside(cannotOpen(file));
        }
        opener->deleteLater();
    });
    // An opener that still waits for its program when Klusvel DeskTop ends is left running, with
    // the document it opened: the process object is let go without being ended.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, opener, [opener] {
        if (opener->state() != QProcess::NotRunning)
            opener->setParent(nullptr);
    });
    opener->start();
}

void openQuickStart()
{
    if (!QFileInfo(paths().Manualpad).isDir() && !QDir().mkdir(paths().Manualpad))
        throw Error(QStringLiteral("Cannot create manual directory"));

    const QString manual = paths().Manualpad + kQuickStartManual;
    if (QFileInfo::exists(manual)) {
        openOrSayWhyNot(manual);
        return;
    }
    Toon_Melding(QStringLiteral("Bestand kldtquickstart.pdf niet gevonden. Download dit bestand en plaats in de map ") +
                 paths().Manualpad);
}

} // namespace klusvel
