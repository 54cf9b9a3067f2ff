#include "shell/startfolder.h"

#include <cstdio>

#include <QDir>
#include <QFileInfo>

#include "data/errors.h"
#include "data/globals.h"
#include "data/meldingen.h"
#include "shell/basisfolder.h"
#include "shell/instancelock.h"

namespace klusvel {

namespace {

/// What this start made in the base folder, so a start that fails can take it away again.
struct StartFolder {
    QString folder;            ///< the base folder
    QString madeTop;           ///< the topmost folder this start made; empty when the folder was there
    QStringList entriesBefore; ///< what the folder held before, when it was there
    bool isNew = false;
    bool active = false;
};

StartFolder &started()
{
    static StartFolder s;
    return s;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

/// A folder with files of its own becomes a base folder only when the user says so.
void askToFill(const QString &folder, const QString &share)
{
    if (share.isEmpty())
        throw Error(QStringLiteral("De map %1 is geen basismap van Klusvel DeskTop: er staat geen data-, db- of "
                                   "rapportmap in. Start met een bestaande basismap, of met een nieuwe (lege) map "
                                   "vanuit het ge\u00efnstalleerde programma, dat die vult.")
                        .arg(native(folder)));
    const QString vraag =
        QStringLiteral("De map %1 bevat andere bestanden, maar geen basismap van Klusvel DeskTop.\n\nKlik OK om "
                       "er een basismap van te maken: Klusvel DeskTop zet er dan een lege database, de "
                       "instellingen, de lay-outs en de mappen Export en Mailbox bij; de bestanden die er al staan "
                       "blijven zoals ze zijn. Klik Annuleren om te stoppen en een andere map te kiezen.")
            .arg(native(folder));
    std::fprintf(stderr, "Klusvel DeskTop: %s\n", qPrintable(vraag));
    if (!Stel_Vraag(vraag))
        throw SilentAbort();
}

void requireShare(const QString &folder, const QString &share)
{
    if (share.isEmpty())
        throw Error(QStringLiteral("De map %1 is leeg of bestaat niet, en dit programma is niet ge\u00efnstalleerd: er "
                                   "is geen lege database om hem mee te vullen. Start met een bestaande basismap, of "
                                   "installeer Klusvel DeskTop en start het dan met deze map.")
                        .arg(native(folder)));
}

} // namespace

QStringList prepareBasisFolder(const QString &share, bool perUserFolder)
{
    const QString base = paths().Basispad;
    StartFolder &s = started();
    s = StartFolder{};
    s.folder = base;
    const FolderState state = folderState(base);
    if (state == FolderState::Missing || state == FolderState::Empty) {
        // The user's own folder of an installed program is always there to be made.
        if (!perUserFolder)
            requireShare(base, share);
    } else if (state == FolderState::Other) {
        askToFill(base, share);
    }
    s.isNew = state != FolderState::BaseFolder;
    if (state == FolderState::Missing) {
        s.madeTop = makeFolder(base);
        s.active = true;
    } else {
        s.entriesBefore = entriesOf(base);
    }
    requireWritableFolder(base);
    // Before anything is read from the base folder: a second program there would later write its
    // own settings and layouts over this one's.
    lockBasisFolder(base);
    // Only now is what appears in a folder that was there this program's own.
    s.active = true;
    removeStaleTemporaryFiles();
    QStringList notCopied;
    QStringList kept;
    if (!share.isEmpty())
        notCopied = fillFromShare(share, base, &kept);
    if (!kept.isEmpty()) {
        const QString text =
            QStringLiteral("Deze versie van Klusvel DeskTop levert nieuwe versies van bestanden die u zelf hebt "
                           "gewijzigd. Uw eigen versies zijn gebleven:\n%1\n\nDe nieuwe versies staan in %2; neem "
                           "daaruit over wat u wilt.")
                .arg(kept.join(u'\n'), QDir::toNativeSeparators(share));
        std::fprintf(stderr, "Klusvel DeskTop: %s\n", qPrintable(text));
        Toon_Melding(text);
    }
    // One level each, unchecked: whoever writes there later reports its own failure.
    QDir().mkdir(paths().Mailboxpad);
    QDir().mkdir(paths().Exportpad);
    return notCopied;
}

bool basisFolderIsNew() { return started().active && started().isNew; }

void undoStartFolder()
{
    StartFolder &s = started();
    if (!s.active)
        return;
    s.active = false;
    if (!s.madeTop.isEmpty()) {
        // The base folder is this start's own; the folders made above it go only while empty:
        // another program may have put something of its own there meanwhile (~/.local/share).
        QDir(s.folder).removeRecursively();
        const QString top = QDir::cleanPath(s.madeTop);
        for (QString level = QFileInfo(QDir::cleanPath(s.folder)).path(); level.startsWith(top);
             level = QFileInfo(level).path()) {
            if (!QDir().rmdir(level) || level == top)
                break;
        }
        return;
    }
    const QDir dir(s.folder);
    for (const QString &name : entriesOf(s.folder)) {
        if (s.entriesBefore.contains(name))
            continue;
        const QFileInfo entry(dir.filePath(name));
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

void keepStartFolder() { started() = StartFolder{}; }

} // namespace klusvel
