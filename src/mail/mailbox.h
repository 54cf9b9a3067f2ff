#pragma once

#include <QString>
#include <QStringList>

namespace klusvel {

/// The folder name of a client's mailbox: the client's name with every "/" and then every "\"
/// replaced by "-", and so is every control character (a line break).
QString mailboxNaam(const QString &naam);

/// True when the folder name stays inside the mailbox folder: empty (the mailbox folder itself) or
/// a name that is not only dots ("." and ".." would address the mailbox folder's parent or itself).
bool isVeiligeMailboxNaam(const QString &folderNaam);

/// The mailbox folder of a client: Mailboxpad + the folder name, without a delimiter at the end
/// (the mailbox folder itself for an empty name). Empty when the name would leave the mailbox folder.
QString mailboxMap(const QString &naam);

/// Shows a client's mailbox: creates its folder when missing (one level) and makes it the process's
/// current directory. Returns the folder. Throws Error "Cannot create mailbox" when the folder can't
/// be made (or would lie outside the mailbox folder), and Error when the directory can't be changed;
/// the current directory stays as it was then.
QString openMailbox(const QString &naam);

/// The names of the files directly in `map`, sorted by name.
QStringList mailboxBestanden(const QString &map);

/// Deletes the named files of `map`; a file that cannot be deleted is passed over.
void verwijderBestanden(const QString &map, const QStringList &namen);

/// The path of a listed file.
QString mailboxBestand(const QString &map, const QString &naam);

} // namespace klusvel
