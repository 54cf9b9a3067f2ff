/*
 * Maps a client's name to a folder under paths().Mailboxpad and works with the files in it.
 * mailboxNaam turns slashes, backslashes and control characters into "-", and isVeiligeMailboxNaam
 * rejects a name made only of dots. mailboxMap joins the two and returns empty for a rejected
 * name. openMailbox builds on mailboxMap, creates the folder and makes it the process's current
 * directory, so later relative paths resolve there.
 */
#include "mail/mailbox.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "data/errors.h"
#include "data/globals.h"

namespace klusvel {

QString mailboxNaam(const QString &naam)
{
    QString map = naam;
    map.replace(u'/', u'-');
    map.replace(u'\\', u'-');
    // A line break or another control character has no place in a folder name either.
    for (QChar &c : map)
        if (c.category() == QChar::Other_Control)
            c = u'-';
    return map;
}

bool isVeiligeMailboxNaam(const QString &folderNaam)
{
    if (folderNaam.isEmpty())
        return true;
    if (folderNaam.contains(u'/') || folderNaam.contains(QChar(0)))
        return false;
    // A name of dots only, such as ".", ".." or even "...", fails, because no character differs
    // from '.'.
    return std::any_of(folderNaam.cbegin(), folderNaam.cend(), [](QChar c) { return c != u'.'; });
}

QString mailboxMap(const QString &naam)
{
    const QString folder = mailboxNaam(naam);
    if (!isVeiligeMailboxNaam(folder))
        return {};
    return paths().Mailboxpad + folder;
}

QString openMailbox(const QString &naam)
{
    const QString map = mailboxMap(naam);
    if (map.isEmpty())
        throw Error(QStringLiteral("Cannot create mailbox"));
    const QFileInfo info(map);
    // mkdir makes one level only, so the folder is created only when Mailboxpad itself exists.
    if (!info.isDir() && !QDir().mkdir(map))
        throw Error(QStringLiteral("Cannot create mailbox"));
    if (!QDir::setCurrent(map))
        throw Error(QStringLiteral("I/O error: cannot change the current directory to %1").arg(map));
    return map;
}

QStringList mailboxBestanden(const QString &map)
{
    return QDir(map).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

QString mailboxBestand(const QString &map, const QString &naam)
{
    // "/m/Jansen" with "a.pdf" gives "/m/Jansen/a.pdf", and "/m/" gives "/m/a.pdf".
    return map.endsWith(u'/') ? QString(map + naam) : QString(map + u'/' + naam);
}

void verwijderBestanden(const QString &map, const QStringList &namen)
{
    for (const QString &naam : namen)
        QFile::remove(mailboxBestand(map, naam));
}

} // namespace klusvel
