/*
 * Takes an exclusive, non-blocking flock on a file that is opened or made with owner-only rights,
 * and keeps the descriptor in m_fd until release or the next take. A failing flock's errno is kept
 * in m_error and sorted into held elsewhere, no locks, or cannot open.
 */
#include "data/filelock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>

namespace klusvel {

FileLock::Result FileLock::take(const QString &path)
{
    // Any lock this object held goes first, so it never keeps two descriptors.
    release();
    // O_NOFOLLOW: a link put in the lock file's place does not get this program writing elsewhere.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = errno;
        return Result::CannotOpen;
    }
    // LOCK_NB makes a lock held by another open fail at once with EWOULDBLOCK instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_error = errno;
        ::close(fd);
        if (m_error == EWOULDBLOCK)
            return Result::HeldElsewhere;
        if (m_error == ENOLCK || m_error == EOPNOTSUPP || m_error == ENOSYS)
            return Result::NoLocks;
        return Result::CannotOpen;
    }
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    // The id is written only once the lock is held; a failed truncate or write still leaves it
    // taken.
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.constData(), static_cast<size_t>(pid.size()), 0);
    }
    m_fd = fd;
    m_error = 0;
    return Result::Taken;
}

void FileLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace klusvel
