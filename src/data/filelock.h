#pragma once

#include <QString>

namespace klusvel {

/// An exclusive lock on a file (flock), held while the object holds it and let go by the system
/// when the program ends in any way, a crash or kill -9 included. The file is made when missing
/// and stays when the lock goes: removing it could let two later programs each lock a file of
/// their own.
class FileLock final {
public:
    enum class Result {
        Taken,         ///< this object holds the lock now
        HeldElsewhere, ///< another open of the file holds it (another program)
        NoLocks,       ///< the file system keeps no locks: nothing is held
        CannotOpen,    ///< the lock file can't be opened or made (error() says why)
    };

    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    /// Takes the lock on `path`, letting go of one it held; writes this process's id into the file
    /// for whoever looks.
    Result take(const QString &path);
    void release();
    bool held() const { return m_fd >= 0; }
    /// The system's error number of the last take that did not succeed.
    int error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

} // namespace klusvel
