#include "shell/basisfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "data/savefile.h"

namespace klusvel {

namespace {

constexpr qint64 kCopyBlock = 64 * 1024;

/// Copies `from` to the new file `to`; empty on success, otherwise why not. The copy is written
/// beside its place and put there only when whole, so a full disk or a kill leaves no half file
/// that a later start would take for the user's own. It gets the permissions of any new file of
/// the user, so a read-only shipped file becomes a file the user can change.
QString copyNewFile(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    while (!in.atEnd()) {
        const QByteArray block = in.read(kCopyBlock);
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return in.errorString();
        }
        if (out.write(block) != block.size()) {
            out.cancelWriting();
            return out.errorString();
        }
    }
    if (!commitComplete(out))
        return out.errorString();
    return {};
}

QString failure(const QString &target, const QString &why)
{
    return QDir::toNativeSeparators(target) + QStringLiteral(": ") + why;
}

} // namespace

QString installedShareFolder(const QString &programFolder)
{
    const QString share = QDir::cleanPath(programFolder + QStringLiteral("/../share/klusvel"));
    return QFileInfo(share).isDir() ? share + u'/' : QString();
}

QString perUserBaseFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QStringList fillFromShare(const QString &share, const QString &base)
{
    QStringList failures;
    for (const QString &map : kGevuldeMappen) {
        const QDir from(share + map);
        const QStringList files = from.entryList(QDir::Files | QDir::Readable, QDir::Name);
        if (files.isEmpty())
            continue;
        const QString target = base + map + u'/';
        if (!QDir().mkpath(target)) {
            failures << failure(target, QStringLiteral("de map kan niet gemaakt worden"));
            continue;
        }
        for (const QString &file : files) {
            // A name the user has is the user's, also when it is a folder or a broken link.
            if (QFileInfo(target + file).exists() || QFileInfo(target + file).isSymLink())
                continue;
            const QString why = copyNewFile(from.filePath(file), target + file);
            if (!why.isEmpty())
                failures << failure(target + file, why);
        }
    }
    return failures;
}

QStringList fillDatabaseFromShare(const QString &share, const QString &defaultDb, const QString &settingsDb)
{
    const QFileInfo target(defaultDb);
    if (target.exists() || target.isSymLink())
        return {};
    if (QFileInfo(settingsDb).absoluteFilePath() != target.absoluteFilePath() && QFileInfo::exists(settingsDb))
        return {};
    const QString shipped = share + kLegeDatabase;
    if (!QFileInfo::exists(shipped))
        return {failure(
            defaultDb,
            QStringLiteral("de installatie heeft geen lege database (%1)").arg(QDir::toNativeSeparators(shipped)))};
    if (!QDir().mkpath(target.path()))
        return {failure(target.path(), QStringLiteral("de map kan niet gemaakt worden"))};
    const QString why = copyNewFile(shipped, defaultDb);
    return why.isEmpty() ? QStringList() : QStringList{failure(defaultDb, why)};
}

} // namespace klusvel
