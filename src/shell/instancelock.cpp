#include "shell/instancelock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QStringList>

#include "data/errors.h"
#include "data/globals.h"

using namespace Qt::StringLiterals;

namespace klusvel {

namespace {

struct HeldFolder {
    int fd = -1;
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
    if (h.fd >= 0 && !folder.isEmpty() && h.folder == folder)
        return;
    releaseBasisFolder();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            throw Error(QStringLiteral("Klusvel DeskTop draait al op de map %1. Er kan maar één programma tegelijk "
                                       "met een map werken: gebruik het venster dat al open is, of sluit het eerst.")
                            .arg(QDir::toNativeSeparators(basispad)));
        return; // a file system without locks: as before there were any
    }
    // Who holds it, for whoever looks; the lock itself is the flock, not the text. The file stays
    // when the program ends: removing it could let two later starts each lock a file of their own.
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.constData(), static_cast<size_t>(pid.size()), 0);
    }
    h.fd = fd;
    h.folder = folder;
}

void releaseBasisFolder()
{
    HeldFolder &h = held();
    if (h.fd >= 0)
        ::close(h.fd);
    h = HeldFolder{};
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
