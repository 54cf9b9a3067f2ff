#pragma once

#include <QString>

class QLabel;

namespace klusvel {

class IniFile;

/// The terminology file: Datapad + "jargon.ini".
QString jargonFileName();
/// Section of the terminology file.
inline const QString kJargonSection = QStringLiteral("Jargon");
/// What a missing key reads as; stored by hand it means "no entry" too.
inline const QString kGeenJargon = QStringLiteral("<->");

/// The default term of a renamable label, which is also its key in the terminology file.
QString jargonKey(const QLabel *label);

/// Applies the stored terms of all renamable labels of the main window.
void init_jargon();
/// Applies the stored term of one renamable label: on the label and on the other places that show
/// the same term. A label without a stored term keeps what it shows.
void Haal_Jargon(const IniFile &jargonini, QLabel *L);

} // namespace klusvel
