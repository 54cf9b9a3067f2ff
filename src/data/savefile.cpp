/*
 * Writes whole files so that a failure leaves the old file as it was, and names the cause in
 * Dutch. tryWriteWholeFile checks the byte count and the flush before it commits its QSaveFile,
 * and hands every failure to writeFailureReason; writeWholeFile turns that reason into a thrown
 * Error. replaceFileWith serves a temporary file that is already written: it sets the permissions,
 * then renames the file into place.
 */
#include "data/savefile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include "data/errors.h"

namespace klusvel {

bool commitComplete(QSaveFile &file)
{
    if (!file.isOpen())
        return false;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString tryWriteWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Cleared so that only a number set during the open reaches writeFailureReason, not one left
    // from an earlier call.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return writeFailureReason(path, file.errorString(), errno);
    // The reason is taken before cancelWriting, which puts its own words in its place; the
    // system's error number too, where Qt's text of a failed flush says nothing.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        const int error = errno;
        const QString why = file.errorString();
        file.cancelWriting();
        return writeFailureReason(path, why, error);
    }
    if (!file.commit())
        return writeFailureReason(path, file.errorString(), errno);
    return QString();
}

QString writeFailureReason(const QString &path, const QString &systemText, int errorNumber)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QStorageInfo disk(folder);
    // A cause matches by error number or by a system text equal to strerror of that number. So
    // errorNumber 0 with the text of strerror(ENOSPC) still reads as a full disk.
    const auto is = [&systemText, errorNumber](int error) {
        return errorNumber == error || systemText == QString::fromLocal8Bit(std::strerror(error));
    };
    // A disk that reports no free bytes counts as full even when the error names no cause.
    if (is(ENOSPC) || (disk.isValid() && disk.isReady() && disk.bytesAvailable() == 0))
        return QStringLiteral(
                   "de schijf waarop %1 staat is vol. Maak ruimte vrij op die schijf (verwijder of verplaats "
                   "bestanden) en probeer het opnieuw")
            .arg(QDir::toNativeSeparators(folder));
    if (is(EDQUOT))
        return QStringLiteral("uw schijfquotum op %1 is op. Maak ruimte vrij of vraag de beheerder om meer ruimte")
            .arg(QDir::toNativeSeparators(folder));
    if (is(EFBIG))
        return QStringLiteral("het bestand wordt groter dan het systeem toestaat");
    if (is(EACCES) || is(EPERM) || is(EROFS))
        return QStringLiteral("u mag in de map %1 niet schrijven (%2)")
            .arg(QDir::toNativeSeparators(folder), systemText);
    // Reached only after the named causes. A generic or empty text with a known number gives the
    // system's text for that number.
    if (errorNumber != 0 && (systemText.isEmpty() || systemText == u"Unknown error"))
        return QString::fromLocal8Bit(std::strerror(errorNumber));
    return systemText.isEmpty() || systemText == u"Unknown error" ? QStringLiteral("het systeem meldt een schrijffout")
                                                                  : systemText;
}

void writeWholeFile(const QString &path, const QByteArray &bytes, const QString &errorText)
{
    if (!tryWriteWholeFile(path, bytes).isEmpty())
        throw Error(errorText);
}

namespace {

/// The process's umask, read where the kernel shows it; setting and restoring it would race with
/// any other thread that creates a file meanwhile.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // mid(6) skips "Umask:", and the rest is parsed as octal: "\t0022\n" gives 022.
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return static_cast<mode_t>(mask & 0777);
            }
        }
    }
    // Used when the status file can't be read or has no Umask line. umask returns the old mask,
    // which is put back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

} // namespace

QString replaceFileWith(const QString &temp, const QString &target)
{
    const QByteArray from = QFile::encodeName(temp);
    const QByteArray to = QFile::encodeName(target);
    struct stat old {};
    // Keeps the target's mode bits, setuid, setgid and sticky included. A new target gets 0666
    // less the umask: umask 022 gives 0644.
    const mode_t mode = ::stat(to.constData(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~currentUmask());
    // The errno of whichever call failed becomes the reason.
    if (::chmod(from.constData(), mode) != 0 || std::rename(from.constData(), to.constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

} // namespace klusvel
