#pragma once

#include <memory>

#include <QElapsedTimer>

#include "data/backup.h"

class QProgressDialog;
class QWidget;

namespace klusvel {

/// The window of a backup that takes a while (a database of years copies for seconds): it appears
/// after half a second, shows how far the copy is and then that it is being checked, and lets the
/// program's windows paint meanwhile. It is application-modal, so nothing else can be started
/// while the backup runs; it goes when the backup is over.
class BackupProgressWindow {
public:
    explicit BackupProgressWindow(QWidget *parent);
    ~BackupProgressWindow();
    BackupProgressWindow(const BackupProgressWindow &) = delete;
    BackupProgressWindow &operator=(const BackupProgressWindow &) = delete;

    /// The callback for the backup.
    BackupProgress callback();

private:
    void update(qint64 done, qint64 total);

    QWidget *m_parent;
    QElapsedTimer m_clock;
    QElapsedTimer m_sincePaint;
    bool m_checking = false;
    std::unique_ptr<QProgressDialog> m_dialog;
};

} // namespace klusvel
