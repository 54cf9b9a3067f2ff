#include "data/meldingen.h"

#include <cstdio>

#include <QFile>
#include <QFileInfo>

#include "data/errors.h"
#include "data/globals.h"

namespace klusvel {

namespace {

MeldingHandler *g_handler = nullptr;

// The player reports a missing file only later through a signal, when the caller has long
// returned; checking first lets the failure reach the caller like any other error.
void checkReadable(const QString &pad)
{
    QFile file(pad);
    if (!QFileInfo(pad).isFile() || !file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Het geluidsbestand \"%1\" ontbreekt of kan niet gelezen worden.").arg(pad));
}

} // namespace

void installMeldingHandler(MeldingHandler *handler) { g_handler = handler; }

MeldingHandler *meldingHandler() { return g_handler; }

bool Stel_Vraag(const QString &vraag) { return g_handler && g_handler->vraag(vraag); }

void Toon_Melding(const QString &melding)
{
    if (g_handler)
        g_handler->melding(melding);
    else
        std::fprintf(stderr, "%s: %s\n", qPrintable(kMeldingTitel), qPrintable(melding));
}

void Speel(const QString &bestand)
{
    // Closing the player cuts off a sound that still plays; the new file is opened afresh, also
    // when it is the same one, so it starts from its beginning.
    if (g_handler)
        g_handler->stopGeluid();
    const QString pad = paths().Datapad + bestand;
    checkReadable(pad);
    if (g_handler)
        g_handler->speelGeluid(pad);
}

} // namespace klusvel
