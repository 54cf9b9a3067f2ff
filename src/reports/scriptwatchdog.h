#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

class QJSEngine;

namespace klusvel::rpt {

/// Interrupts a script of a layout that runs longer than allowed, or while it runs makes the program
/// grow past a memory budget over the size it had when the watch began. A layout is a document users
/// exchange: a script that never returns must not take the program with it. The watch runs on a
/// thread of its own, the only way to stop a script that holds the user-interface thread.
class ScriptWatchdog final {
public:
    ScriptWatchdog(QJSEngine &engine, std::chrono::milliseconds limit, std::size_t memoryBudget);
    ~ScriptWatchdog();
    ScriptWatchdog(const ScriptWatchdog &) = delete;
    ScriptWatchdog &operator=(const ScriptWatchdog &) = delete;

    std::chrono::milliseconds limit() const { return m_limit; }

    /// Watches the script that runs from now until the matching stop(), for the limit or for
    /// `limit` when given.
    void start() { start(m_limit); }
    void start(std::chrono::milliseconds limit);
    /// Ends the watch; true when the script was interrupted (the engine is ready for the next
    /// script again).
    bool stop();
    /// Whether the last interrupted script was stopped for its memory rather than its time.
    bool stoppedForMemory() const { return m_forMemory; }

private:
    void watch();

    QJSEngine &m_engine;
    const std::chrono::milliseconds m_limit;
    const std::size_t m_ceiling; // resident bytes a script may bring the program to
    bool m_memoryFired = false;
    bool m_forMemory = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_running = false; // a script is being watched
    bool m_fired = false;
    bool m_quit = false;
    bool m_idle = false; // the watch sleeps until a script starts
    unsigned long m_generation = 0;
    std::chrono::steady_clock::time_point m_deadline;
    std::thread m_thread; // last: starts once the rest is ready
};

} // namespace klusvel::rpt
