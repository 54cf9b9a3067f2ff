#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <QHash>
#include <QJSEngine>
#include <QJSValue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "reports/layout.h"
#include "reports/reportrun.h"

namespace klusvel::rpt {

class ScriptWatchdog;

/// How much a layout's scripts may make the program grow over its size when the report began.
inline constexpr std::size_t kScriptMemoryBudget = std::size_t{512} << 20;
class TotalsBridge;

/// The expressions of one run of a layout: their script environment, each compiled once, and
/// every script run under a watch that interrupts one that runs too long.
class ReportScript final {
public:
    ReportScript();
    ~ReportScript();
    ReportScript(const ReportScript &) = delete;
    ReportScript &operator=(const ReportScript &) = delete;

    /// Sets up what expressions can read: the criteria labels' captions by name, `Page`,
    /// `PageCount`, sum() and count() over `summed` (lower-case field -> index into the totals),
    /// and the fields named, empty until a band gives them their values. Each script may run for
    /// `limitMs` milliseconds, all of them together for `runBudgetMs`.
    void setUp(const QHash<QString, QString> &labels, const QHash<QString, int> &summed, const QStringList &fields,
               int limitMs, int runBudgetMs);
    /// Compiles an expression element, named in messages as found in `where`; throws Error when it
    /// does not compile or its compilation runs too long.
    void compile(const Element &e, const QString &where);

    /// The totals that sum() and count() read.
    void setScope(const Totals *scope);
    /// Gives the script fields of `run` the values of `row`.
    void setFields(const SectionRun &run, const std::vector<QVariant> &row);
    void setPage(int page);
    void setPageCount(int count);

    /// The text of an expression in its format; an error shows as its message.
    QString evaluate(const Element &e);

    /// Called after each script that had to be stopped (it may throw to end the run).
    void setAfterStop(std::function<void()> afterStop) { m_afterStop = std::move(afterStop); }

    /// The elements whose script was interrupted, each named once, in the order met.
    const QStringList &stoppedNames() const { return m_stoppedNames; }

private:
    QJSValue call(const Element &e);

    QJSEngine m_js;
    std::unique_ptr<ScriptWatchdog> m_watchdog;     // after the engine it watches
    QHash<const Element *, QString> m_elementNames; // how a message names an expression
    QSet<const Element *> m_stopped;                // scripts interrupted once are not run again
    QStringList m_stoppedNames;
    std::chrono::duration<double, std::milli> m_spent{0}; // in the scripts so far
    double m_runBudgetMs = 0;
    std::function<void()> m_afterStop;
    std::unique_ptr<TotalsBridge> m_bridge;
    QHash<const Element *, QJSValue> m_compiled;
};

} // namespace klusvel::rpt
