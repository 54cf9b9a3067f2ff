#include "spreadsheets/spreadsheetprogress.h"

#include <limits>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProgressDialog>
#include <QUrl>

namespace klusvel {

namespace {
constexpr int kUnknownWorkShowsMs = 300;
} // namespace

SpreadsheetProgressDialog::SpreadsheetProgressDialog(const QString &label, QWidget *parent)
    : m_dialog(std::make_unique<QProgressDialog>(label, QStringLiteral("Annuleren"), 0, 100, parent))
{
    m_dialog->setWindowTitle(QStringLiteral("Klusvel DeskTop"));
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setMinimumDuration(500);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setValue(0);
    m_started.start();
}

SpreadsheetProgressDialog::~SpreadsheetProgressDialog() = default;

SpreadsheetProgress SpreadsheetProgressDialog::callback()
{
    return [this](qint64 done, qint64 total) { return update(done, total); };
}

bool SpreadsheetProgressDialog::update(qint64 done, qint64 total)
{
    // The dialog counts in int; scale large totals down to per mille.
    if (total > 0) {
        m_dialog->setMaximum(1000);
        m_dialog->setValue(static_cast<int>(std::min<qint64>(1000, done * 1000 / total)));
    } else {
        m_dialog->setMaximum(0); // busy indicator
        m_dialog->setValue(0);
    }
    // The dialog shows itself only when its value moves; work that cannot tell how far it is (a
    // query) shows it all the same once it takes longer than a moment, early enough that the window
    // never waits half a second for its turn.
    if (total <= 0 && !m_dialog->isVisible() && m_started.elapsed() >= kUnknownWorkShowsMs)
        m_dialog->show();
    // The dialog lets the window have its turn only when its value changes; long steps that report
    // the same value twice must not freeze it either.
    if (m_dialog->isVisible())
        QCoreApplication::processEvents();
    return !m_dialog->wasCanceled();
}

bool SpreadsheetProgressDialog::wasCanceled() const { return m_dialog->wasCanceled(); }

void openWithDesktop(const QString &path)
{
    // What the desktop makes of it is its own business; it reports a missing program itself.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace klusvel
