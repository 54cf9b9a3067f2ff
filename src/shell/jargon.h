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

/// The longest term that is kept: a term is one line of at most this many characters, as the
/// dialog takes it and as the file is read. Longer texts are cut to it.
inline constexpr int kMaxJargonLength = 40;
/// A term as it is stored and shown: one line (each run of line breaks a blank), at most
/// kMaxJargonLength characters.
QString jargonTerm(const QString &text);

/// The width a caption may take in its page: up to the next control or across the control under
/// it. A caption that shows a term grows with it up to that width.
void setCaptionRoom(QLabel *label, int room);
/// Sizes a caption to its text, never wider than its room.
void fitCaption(QLabel *label);

/// The default term of a renamable label, which is also its key in the terminology file.
QString jargonKey(const QLabel *label);

/// Applies the stored terms of all renamable labels of the main window.
void init_jargon();
/// Applies the stored term of one renamable label: on the label and on the other places that show
/// the same term. A label without a stored term keeps what it shows.
void Haal_Jargon(const IniFile &jargonini, QLabel *L);

} // namespace klusvel
