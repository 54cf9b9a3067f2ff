#pragma once

#include <QString>

namespace klusvel {

/// The quick-start manual in the manual folder.
inline const QString kQuickStartManual = QStringLiteral("kldtquickstart.pdf");

/// "Help" > "Quick Start": makes the manual folder when it is missing (throws
/// Error("Cannot create manual directory") when that fails), then opens the manual with the
/// desktop's program for PDF files, or tells the user where to put it when it is not there.
void openQuickStart();

} // namespace klusvel
