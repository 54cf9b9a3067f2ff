#pragma once

#include <QString>

namespace klusvel {

/// The quick-start manual in the manual folder.
inline const QString kQuickStartManual = QStringLiteral("kldtquickstart.pdf");

/// Opens `file` with the desktop's program for its type (xdg-open) without waiting for that
/// program. When the desktop has none (or no xdg-open), a box beside the windows says so in
/// Dutch, naming the file, so the user can open it elsewhere; the opener's words go to standard
/// error.
void openOrSayWhyNot(const QString &file);

/// "Help" > "Quick Start": makes the manual folder when it is missing (throws
/// Error("Cannot create manual directory") when that fails), then opens the manual with the
/// desktop's program for PDF files, or tells the user where to put it when it is not there.
void openQuickStart();

} // namespace klusvel
