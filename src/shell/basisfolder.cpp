/*
 * Sets up the program's base folder and keeps it supplied from the installation's share folder.
 * folderState and makeFolder decide whether a folder can serve as base folder and create it, and
 * requireWritableFolder checks it; each throws Error with a Dutch message for the user.
 * fillFromShare copies shipped files into the base folder and records their SHA-256 hashes in a
 * list there, so a later start can tell a user's edit from an older shipped copy.
 * fillDatabaseFromShare copies the shipped empty database only when no database exists yet. These
 * two return failure texts instead of throwing.
 */
#include "shell/basisfolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>

#include "data/errors.h"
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
        // An empty block counts as a failure only when the device reports an error; otherwise
        // atEnd() ends the loop.
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return in.errorString();
        }
        // cancelWriting keeps the save file from being committed, so nothing reaches `to`.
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

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

/// Why a folder could not be made inside `parent`, from the system's error number.
QString whyNotMade(int error, const QString &parent)
{
    // EEXIST and ENOTDIR both mean that something other than a folder stands in the path.
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("u hebt geen schrijfrecht in de map %1").arg(native(parent));
    case EROFS:
        return QStringLiteral("de map %1 staat op een schijf die alleen gelezen kan worden").arg(native(parent));
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("de schijf waarop %1 staat is vol").arg(native(parent));
    case ENOTDIR:
    case EEXIST:
        return QStringLiteral("er staat een bestand waar een map moet komen");
    default:
        return QStringLiteral("de map %1 laat het niet toe (%2)")
            .arg(native(parent), QString::fromLocal8Bit(std::strerror(error)));
    }
}

/// Names a start that failed leaves in a folder it had just made: such a folder counts as empty.
bool isLeftOverOfAStart(const QFileInfo &entry)
{
    // A lock file counts as left over only as a plain file, never as a link.
    if (entry.fileName() == QStringLiteral("klusvel.lock"))
        return entry.isFile() && !entry.isSymLink();
    static const QStringList folders{QStringLiteral("Export"), QStringLiteral("Mailbox"), QStringLiteral("Manual")};
    // Export, Mailbox and Manual count only as real, empty folders; any other entry makes the
    // folder Other.
    return folders.contains(entry.fileName()) && entry.isDir() && !entry.isSymLink() &&
           QDir(entry.filePath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

FolderState folderState(const QString &folder)
{
    const QFileInfo info(folder);
    // A dangling link does not exist() but is a link, so it is not Missing; it then fails isDir()
    // and is reported as a file.
    if (!info.exists() && !info.isSymLink())
        return FolderState::Missing;
    if (!info.isDir())
        throw Error(QStringLiteral("%1 is een bestand en geen map. Geef Klusvel DeskTop een map als basismap, "
                                   "bijvoorbeeld een nieuwe: klusvel /pad/naar/nieuwe/map")
                        .arg(native(info.absoluteFilePath())));
    const QDir dir(folder);
    // Listing a folder needs both read and execute (search) permission.
    if (!info.isReadable() || !info.isExecutable())
        throw Error(QStringLiteral("De map %1 kan niet gelezen worden: u hebt er geen leesrecht op. Vraag de eigenaar "
                                   "van de map om lees- en schrijfrecht, of start met een andere map.")
                        .arg(native(info.absoluteFilePath())));
    // Any of data, db or rapport as a folder marks a base folder, whatever else the folder holds.
    for (const char *sub : {"data", "db", "rapport"}) {
        if (QFileInfo(dir.filePath(QString::fromLatin1(sub))).isDir())
            return FolderState::BaseFolder;
    }
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // For example, a folder holding only klusvel.lock and an empty Export is Empty; a further
    // readme file makes it Other.
    for (const QFileInfo &entry : entries) {
        if (!isLeftOverOfAStart(entry))
            return FolderState::Other;
    }
    return FolderState::Empty;
}

QString makeFolder(const QString &folder)
{
    // Walks up from the full path, collecting each level that does not exist. With /home/a
    // existing and /home/a/b/c asked, `missing` becomes [/home/a/b, /home/a/b/c] and /home/a/b is
    // returned.
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QStringList missing;
    for (QString level = absolute; !QFileInfo(level).exists() && !QFileInfo(level).isSymLink();
         level = QFileInfo(level).path()) {
        missing.prepend(level);
        // At the root, path() returns the level itself, which would loop forever.
        if (level == QFileInfo(level).path())
            break;
    }
    for (const QString &level : std::as_const(missing)) {
        // EEXIST is accepted because a level may appear between the walk and mkdir; 0700 is
        // further narrowed by the umask.
        if (::mkdir(QFile::encodeName(level).constData(), 0700) != 0 && errno != EEXIST) {
            // errno is saved before fprintf and the string building can change it.
            const int error = errno;
            const QString parent = QFileInfo(level).path();
            std::fprintf(stderr, "Klusvel DeskTop: mkdir %s: %s\n", qPrintable(level), std::strerror(error));
            throw Error(QStringLiteral("Klusvel DeskTop kan de map %1 niet maken: %2. Daar komen de database, de "
                                       "instellingen en de lay-outs. Zorg dat u in %3 mag schrijven, of start met een "
                                       "map waarin dat wel kan: klusvel /pad/naar/map")
                            .arg(native(absolute), whyNotMade(error, parent), native(parent)));
        }
    }
    // Catches a full path that already exists as a file, where `missing` is empty and no mkdir
    // ran.
    if (!QFileInfo(absolute).isDir())
        throw Error(QStringLiteral("Klusvel DeskTop kan de map %1 niet maken: %2.")
                        .arg(native(absolute), whyNotMade(ENOTDIR, QFileInfo(absolute).path())));
    // An empty result means nothing was made.
    return missing.isEmpty() ? QString() : missing.first();
}

void requireWritableFolder(const QString &folder)
{
    // access() checks write and search permission for the real user.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0)
        return;
    const int error = errno;
    std::fprintf(stderr, "Klusvel DeskTop: access %s: %s\n", qPrintable(folder), std::strerror(error));
    throw Error(QStringLiteral("In de basismap %1 kan Klusvel DeskTop niet schrijven: %2. Het programma bewaart daar "
                               "zijn instellingen, lay-outs en exportbestanden. Geef uw gebruiker schrijfrecht op de "
                               "map, of start met een andere map: klusvel /pad/naar/map")
                    .arg(native(folder), whyNotMade(error, folder)));
}

QString installedShareFolder(const QString &programFolder)
{
    // The trailing slash matters because callers append names directly, as in share + map.
    const QString share = QDir::cleanPath(programFolder + QStringLiteral("/../share/klusvel"));
    return QFileInfo(share).isDir() ? share + u'/' : QString();
}

QString perUserBaseFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The slash is added for the same reason: base + kGeleverdLijst is plain concatenation.
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

namespace {

/// "sha256  folder/file" lines, as sha256sum writes them; "#" lines are comments.
QHash<QString, QStringList> readShippedList(const QString &path)
{
    QHash<QString, QStringList> hashes;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return hashes;
    // A blank line still reads as "\n", so only the end of the file stops the loop.
    for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
        line = line.trimmed();
        const qsizetype gap = line.indexOf("  ");
        // The gap must sit at 64, the length of a SHA-256 in hex; other lines are skipped.
        if (line.startsWith('#') || gap != 64)
            continue;
        // One name can gather several hashes, one for each shipped version.
        hashes[QString::fromUtf8(line.mid(gap + 2))] << QString::fromLatin1(line.left(gap));
    }
    return hashes;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString sha256Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // An unreadable file gives an empty hash, which matches no listed hash.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

QStringList fillFromShare(const QString &share, const QString &base, QStringList *kept)
{
    QStringList failures;
    // What the base folder took in at the last start, and what earlier versions shipped.
    const QString listPath = base + kGeleverdLijst;
    const QHash<QString, QStringList> taken = readShippedList(listPath);
    const QHash<QString, QStringList> earlier = readShippedList(share + kEerderGeleverd);
    QStringList list;
    for (const QString &map : kGevuldeMappen) {
        const QDir from(share + map);
        const QStringList files = from.entryList(QDir::Files | QDir::Readable, QDir::Name);
        // A map with no files in the share leaves no lines in the list.
        if (files.isEmpty())
            continue;
        const QString target = base + map + u'/';
        // A folder that can't be made is reported, and the other maps still go on.
        if (!QDir().mkpath(target)) {
            failures << failure(target, QStringLiteral("de map kan niet gemaakt worden"));
            continue;
        }
        for (const QString &file : files) {
            const QString rel = map + u'/' + file;
            const QString shipped = sha256Of(from.filePath(file));
            const QFileInfo have(target + file);
            QString why;
            // Nothing, not even a link, stands at the name, so the shipped file is copied.
            if (!have.exists() && !have.isSymLink()) {
                why = copyNewFile(from.filePath(file), target + file);
            } else if (have.isFile() && !have.isSymLink() &&
                       (map == u"Manual" || taken.value(rel) != QStringList{shipped})) {
                // A new version was shipped: it replaces the user's copy only where the user did
                // not change it. The manual is not the user's to change: it always follows.
                const QString mine = sha256Of(target + file);
                // For example, if the last start took hash A, B is shipped now and the user's file
                // is still A, it is replaced; a file with hash C is kept and named in `kept`. A
                // kept file still enters the list with the shipped hash, so the next start skips
                // it and reports it no more.
                const bool unchanged = taken.value(rel).contains(mine) || earlier.value(rel).contains(mine);
                // The manual is replaced whenever it differs, changed or not.
                if (mine != shipped && (unchanged || map == u"Manual"))
                    why = copyNewFile(from.filePath(file), target + file);
                else if (mine != shipped && kept)
                    *kept << target + file;
            }
            // A name the user has as a folder or a link stays the user's, as any file that stays.
            if (why.isEmpty())
                list << shipped + QStringLiteral("  ") + rel;
            else
                failures << failure(target + file, why);
        }
    }
    // Written only when it changed; a list that can't be written only means that a later start
    // compares again.
    const QByteArray bytes = (list.join(u'\n') + u'\n').toUtf8();
    // A failed copy leaves its line out, so the next start compares that file again.
    if (!list.isEmpty() && readAll(listPath) != bytes)
        tryWriteWholeFile(listPath, bytes);
    return failures;
}

QStringList fillDatabaseFromShare(const QString &share, const QString &defaultDb, const QString &settingsDb)
{
    const QFileInfo target(defaultDb);
    // An existing database, or a link in its place, is never overwritten.
    if (target.exists() || target.isSymLink())
        return {};
    // A settings database at another path that exists means the user already has a database.
    if (QFileInfo(settingsDb).absoluteFilePath() != target.absoluteFilePath() && QFileInfo::exists(settingsDb))
        return {};
    const QString shipped = share + kLegeDatabase;
    // Without a shipped empty database, the missing database is reported as a failure.
    if (!QFileInfo::exists(shipped))
        return {failure(
            defaultDb,
            QStringLiteral("de installatie heeft geen lege database (%1)").arg(QDir::toNativeSeparators(shipped)))};
    if (!QDir().mkpath(target.path()))
        return {failure(target.path(), QStringLiteral("de map kan niet gemaakt worden"))};
    // Copied in the same whole-or-nothing way as the other shipped files.
    const QString why = copyNewFile(shipped, defaultDb);
    return why.isEmpty() ? QStringList() : QStringList{failure(defaultDb, why)};
}

} // namespace klusvel
