#include "reports/scriptwatchdog.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

#include <QJSEngine>

namespace klusvel::rpt {

namespace {

/// How often the size of the program is looked at while a script runs.
constexpr std::chrono::milliseconds kMemoryLook{5};

/// The program's resident size in bytes; 0 when the system does not say.
std::size_t residentBytes()
{
    std::FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    unsigned long size = 0;
    unsigned long resident = 0;
    const int read = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    return read == 2 ? resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

} // namespace

ScriptWatchdog::ScriptWatchdog(QJSEngine &engine, std::chrono::milliseconds limit, std::size_t memoryBudget)
    : m_engine(engine), m_limit(limit), m_ceiling(residentBytes() + memoryBudget), m_thread([this] { watch(); })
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

void ScriptWatchdog::start(std::chrono::milliseconds limit)
{
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        m_running = true;
        m_fired = false;
        ++m_generation;
        m_deadline = std::chrono::steady_clock::now() + limit;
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
        m_forMemory = fired && m_memoryFired;
        m_memoryFired = false;
    }
    if (fired)
        m_engine.setInterrupted(false);
    if (m_forMemory)
        m_engine.collectGarbage(); // give back what the stopped script held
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
        const bool late = std::chrono::steady_clock::now() >= m_deadline;
        if (late || residentBytes() > m_ceiling) {
            m_fired = true;
            m_memoryFired = !late;
            interrupted = m_generation;
            m_engine.setInterrupted(true); // the engine allows this from any thread
            continue;
        }
        m_wake.wait_until(lock, std::min(m_deadline, std::chrono::steady_clock::now() + kMemoryLook));
    }
}

} // namespace klusvel::rpt
