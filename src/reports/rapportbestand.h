#pragma once

#include <QString>

namespace klusvel {

/// Where the work-order PDF goes: 0 the export folder, 1 the mailbox folder of the work order's
/// client; any other value counts as the export folder.
inline constexpr int kOpslagExport = 0;
inline constexpr int kOpslagMailbox = 1;

/// The path of the work-order PDF: "klusvel" + the work-order number + ".pdf" in the export folder
/// or in the client's mailbox folder. Throws Error (cannot create the file) when the number holds
/// a "/" or a control character (a line break from a device), or the client's folder would lie
/// outside the mailbox folder: nothing may be written anywhere else.
QString rapportPdfPad(int opslag, const QString &bonnr, const QString &opdrachtgever);

/// The path of the work-order spreadsheet file in the export folder.
QString rapportXlsxPad();

/// Opens a file with the desktop's program for its type; false when nothing could be started.
bool openDocument(const QString &path);

} // namespace klusvel
