#include "shell/instancelock.h"

#include <cstdio>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QStringList>

#include "data/errors.h"
#include "data/filelock.h"
#include "data/globals.h"

using namespace Qt::StringLiterals;

namespace klusvel {

namespace {

struct HeldFolder {
    FileLock lock;
    QString folder; ///< the base folder as the lock file's folder resolves, for "already held"
};

HeldFolder &held()
{
    static HeldFolder h;
    return h;
}

/// The six letters or digits that QTemporaryFile and QSaveFile put in place of "XXXXXX".
const QString kRandom = QStringLiteral("[A-Za-z0-9]{6}");

void removeMatching(const QString &folder, const QStringList &patterns)
{
    QStringList anchored;
    for (const QString &p : patterns)
        anchored << QRegularExpression::anchoredPattern(p);
    const QRegularExpression pattern(anchored.join(u'|'), QRegularExpression::CaseInsensitiveOption);
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (pattern.match(name).hasMatch())
            QFile::remove(dir.filePath(name));
    }
}

} // namespace

void lockBasisFolder(const QString &basispad)
{
    const QString path = QDir(basispad).absoluteFilePath(kLockFileName);
    const QString folder = QFileInfo(basispad).canonicalFilePath();
    HeldFolder &h = held();
    if (h.lock.held() && !folder.isEmpty() && h.folder == folder)
        return;
    releaseBasisFolder();
    switch (h.lock.take(path)) {
    case FileLock::Result::Taken:
        h.folder = folder;
        return;
    case FileLock::Result::NoLocks:
        return; // a file system that keeps no locks: the program runs as it did before there were any
    case FileLock::Result::HeldElsewhere:
        throw Error(
            QStringLiteral("Klusvel DeskTop draait al op de map %1. Er kan maar \u00e9\u00e9n programma "
                           "tegelijk met een map werken: gebruik het venster dat al open is, of sluit het eerst.")
                .arg(QDir::toNativeSeparators(basispad)));
    case FileLock::Result::CannotOpen:
        break;
    }
    std::fprintf(stderr, "Klusvel DeskTop: lock %s: %s\n", qPrintable(path), std::strerror(h.lock.error()));
    const QString why = QFileInfo(path).isDir() ? QStringLiteral("er staat een map met die naam")
                                                : QString::fromLocal8Bit(std::strerror(h.lock.error()));
    // Without the lock a second program could run on the folder unseen and write over this one.
    throw Error(QStringLiteral("Klusvel DeskTop kan de map %1 niet voor zich alleen nemen: het bestand %2 kan niet "
                               "geopend worden (%3). Verwijder %2 of maak het weer een gewoon bestand, en start "
                               "opnieuw.")
                    .arg(QDir::toNativeSeparators(basispad), QDir::toNativeSeparators(path), why));
}

void releaseBasisFolder()
{
    HeldFolder &h = held();
    h.lock.release();
    h.folder.clear();
}

void removeStaleTemporaryFiles()
{
    // What QSaveFile writes before it replaces a file: the file's name, a dot, six random letters.
    const QString saveFile = u"\\."_s + kRandom;
    removeMatching(paths().Datapad, {u"(klusvel\\.ini|jargon\\.ini|kl\\.gri|og\\.gri|od\\.gri)"_s + saveFile});

    // Report layouts and the company logo in any picture format the program reads.
    QStringList pictures{u"qr2"_s};
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        pictures << QRegularExpression::escape(QString::fromLatin1(format));
    removeMatching(paths().Rapportpad, {u".+\\.("_s + pictures.join(u'|') + u")"_s + saveFile});

    // The work-order workbook and PDF files are written beside their target; the list exports
    // write a hidden ".XXXXXX.xlsx.part" that becomes the workbook when complete.
    removeMatching(paths().Exportpad, {u".+\\.(xlsx|pdf)"_s + saveFile, u"\\."_s + kRandom + u"\\.xlsx\\.part"_s});
}

} // namespace klusvel
