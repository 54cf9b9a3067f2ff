/*
 * Turns the backup's progress calls into an application-modal window that appears only after the
 * backup has run half a second, then lets the event loop run after each paint. callback() hands
 * out a lambda bound to this object, so the window must outlive the backup that calls it. A
 * negative total removes the window, a zero total shows a busy indicator for the check, and a
 * positive total shows the copy's share in thousandths.
 */
#include "shell/backupprogress.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace klusvel {

namespace {

/// How long a backup runs before its window appears, and how often it paints afterwards.
constexpr qint64 kShowAfterMs = 500;
constexpr qint64 kPaintEveryMs = 20;

} // namespace

BackupProgressWindow::BackupProgressWindow(QWidget *parent) : m_parent(parent) { m_clock.start(); }

BackupProgressWindow::~BackupProgressWindow() = default;

BackupProgress BackupProgressWindow::callback()
{
    return [this](qint64 done, qint64 total) { update(done, total); };
}

void BackupProgressWindow::update(qint64 done, qint64 total)
{
    if (total < 0) {
        m_dialog.reset();
        return;
    }
    const bool checking = total == 0;
    if (!m_dialog) {
        if (m_clock.elapsed() < kShowAfterMs)
            return;
        m_dialog = std::make_unique<QProgressDialog>(m_parent);
        m_dialog->setWindowTitle(QStringLiteral("Klusvel DeskTop"));
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setCancelButton(nullptr);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(0);
        m_dialog->show();
    } else if (checking == m_checking && m_sincePaint.isValid() && m_sincePaint.elapsed() < kPaintEveryMs) {
        return; // told far more often than a window paints
    }
    m_checking = checking;
    m_sincePaint.start();
    if (total > 0) {
        m_dialog->setLabelText(QStringLiteral("Back-up van de database maken..."));
        m_dialog->setMaximum(1000);
        // For example, 3 of 8 bytes done gives 375 of 1000.
        m_dialog->setValue(static_cast<int>(done * 1000 / total));
    } else {
        m_dialog->setLabelText(QStringLiteral("De back-up controleren..."));
        m_dialog->setMaximum(0); // busy indicator
        m_dialog->setValue(0);
    }
    QCoreApplication::processEvents();
}

} // namespace klusvel
