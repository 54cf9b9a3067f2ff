#pragma once

#include <functional>
#include <memory>

#include <QElapsedTimer>
#include <QString>

#include "spreadsheets/spreadsheetexport.h"

class QProgressDialog;
class QWidget;

namespace klusvel {

/// A progress dialog with "Annuleren" for long spreadsheet work. It appears only when the work
/// takes more than a moment, and is application-modal while shown, so the user cannot start other
/// work and the inbox polling holds its downloads until the work is done.
class SpreadsheetProgressDialog {
public:
    SpreadsheetProgressDialog(const QString &label, QWidget *parent);
    ~SpreadsheetProgressDialog();
    SpreadsheetProgressDialog(const SpreadsheetProgressDialog &) = delete;
    SpreadsheetProgressDialog &operator=(const SpreadsheetProgressDialog &) = delete;

    /// The callback for the work; false once the user has cancelled.
    SpreadsheetProgress callback();
    bool update(qint64 done, qint64 total);
    bool wasCanceled() const;

private:
    std::unique_ptr<QProgressDialog> m_dialog;
    QElapsedTimer m_started;
};

/// Opens a file with the desktop's program for its type (xdg-open).
void openWithDesktop(const QString &path);
/// How a finished workbook is opened; tests replace it.
inline std::function<void(const QString &path)> openSpreadsheet = openWithDesktop;

} // namespace klusvel
