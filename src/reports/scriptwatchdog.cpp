#include "reports/scriptwatchdog.h"

#include <QJSEngine>

namespace klusvel::rpt {

ScriptWatchdog::ScriptWatchdog(QJSEngine &engine, std::chrono::milliseconds limit)
    : m_engine(engine), m_limit(limit), m_thread([this] { watch(); })
{}

ScriptWatchdog::~ScriptWatchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void ScriptWatchdog::start()
{
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        m_running = true;
        m_fired = false;
        ++m_generation;
        m_deadline = std::chrono::steady_clock::now() + m_limit;
        wake = m_idle;
    }
    // A report runs many short scripts: the watch is woken only from its idle sleep, otherwise it
    // finds the later deadline when the earlier one passes.
    if (wake)
        m_wake.notify_one();
}

bool ScriptWatchdog::stop()
{
    bool fired = false;
    {
        const std::lock_guard lock(m_mutex);
        m_running = false;
        fired = m_fired;
        m_fired = false;
    }
    if (fired)
        m_engine.setInterrupted(false);
    return fired;
}

void ScriptWatchdog::watch()
{
    std::unique_lock lock(m_mutex);
    unsigned long interrupted = 0; // the script last interrupted
    while (!m_quit) {
        if (!m_running || m_generation == interrupted) {
            m_idle = true;
            m_wake.wait(lock, [&] { return m_quit || (m_running && m_generation != interrupted); });
            m_idle = false;
            continue;
        }
        if (std::chrono::steady_clock::now() >= m_deadline) {
            m_fired = true;
            interrupted = m_generation;
            m_engine.setInterrupted(true); // the engine allows this from any thread
            continue;
        }
        m_wake.wait_until(lock, m_deadline);
    }
}

} // namespace klusvel::rpt
