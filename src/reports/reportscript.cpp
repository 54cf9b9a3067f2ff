#include "reports/reportscript.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <QElapsedTimer>

#include "data/errors.h"
#include "reports/reportengine.h"
#include "reports/scriptlimits.h"
#include "reports/scriptwatchdog.h"

namespace klusvel::rpt {

namespace {

/// How long a script may run once the run's scripts have used their time together.
constexpr std::chrono::milliseconds kAfterBudget{10};

/// Names an element for a message: by its name, or by its band and the start of its text.
QString describeElement(const Element &e, const QString &band)
{
    if (!e.name.isEmpty())
        return QStringLiteral("element \"%1\"").arg(e.name);
    QString text = e.text.simplified();
    if (text.size() > 40)
        text = text.left(39) + u'…';
    return QStringLiteral("element \"%1\" in de band %2").arg(text, band);
}

} // namespace

/// Bridges sum() and count() of expressions to the totals of the band being laid out.
class TotalsBridge final : public QObject {
    Q_OBJECT
public:
    const Totals *scope = nullptr;
    const QHash<QString, int> *summed = nullptr;
    Q_INVOKABLE double sum(const QString &field) const
    {
        const int i = summed ? summed->value(field.toLower(), -1) : -1;
        return scope && i >= 0 ? scope->sums[static_cast<std::size_t>(i)] : 0.0;
    }
    Q_INVOKABLE double count() const { return scope ? static_cast<double>(scope->count) : 0.0; }
};

ReportScript::ReportScript() : m_bridge(std::make_unique<TotalsBridge>()) {}

ReportScript::~ReportScript() = default;

void ReportScript::setUp(const QHash<QString, QString> &labels, const QHash<QString, int> &summed,
                         const QStringList &fields, int limitMs, int runBudgetMs)
{
    m_runBudgetMs = runBudgetMs;
    limitBuiltIns(m_js);
    QJSValue global = m_js.globalObject();
    for (const char *name : kCriteriaLabels)
        global.setProperty(QString::fromLatin1(name), QString());
    for (auto it = labels.cbegin(); it != labels.cend(); ++it)
        global.setProperty(it.key(), it.value());
    global.setProperty(QStringLiteral("Page"), 1);
    global.setProperty(QStringLiteral("PageCount"), QStringLiteral("…"));
    m_bridge->summed = &summed;
    global.setProperty(QStringLiteral("__totals"), m_js.newQObject(m_bridge.get()));
    m_js.evaluate(QStringLiteral("function sum(f) { return __totals.sum(f); }\n"
                                 "function count() { return __totals.count(); }"));
    QJSEngine::setObjectOwnership(m_bridge.get(), QJSEngine::CppOwnership);
    for (const QString &field : fields)
        global.setProperty(field, QJSValue());
    m_watchdog =
        std::make_unique<ScriptWatchdog>(m_js, std::chrono::milliseconds(std::max(1, limitMs)), kScriptMemoryBudget);
}

void ReportScript::compile(const Element &e, const QString &where)
{
    // The value comes back as a number, a text, a truth value, a date or nothing: a symbol or an
    // object is made a text by the script itself, where a failure is the script's error and not
    // the program's. A text longer than a report can print is refused before it is copied out.
    m_watchdog->start();
    QJSValue fn = m_js.evaluate(
        QStringLiteral("(function() { var v = (") + e.text +
        QStringLiteral("\n); if (typeof v === 'object' && v !== null && !(v instanceof Date)) v = String(v); "
                       "switch (typeof v) { case 'string': if (v.length > %1) throw new RangeError('te groot voor een "
                       "rapport'); case 'number': case 'boolean': case 'undefined': return v; case 'symbol': return "
                       "v.toString(); } return v; })")
            .arg(kScriptMaxLength));
    if (m_watchdog->stop())
        throw Error(QStringLiteral("Het script van %1 %2 en is afgebroken.")
                        .arg(describeElement(e, where), m_watchdog->stoppedForMemory()
                                                            ? QStringLiteral("vraagt te veel geheugen")
                                                            : QStringLiteral("loopt te lang")));
    if (fn.isError() || !fn.isCallable()) {
        std::fprintf(stderr, "klusvel: script of %s does not compile: %s (script line %d)\n",
                     qPrintable(describeElement(e, where)), qPrintable(fn.toString()),
                     fn.property(QStringLiteral("lineNumber")).toInt());
        throw Error(QStringLiteral("Het script van %1 bevat een fout en kan niet worden uitgevoerd. Pas het aan in de "
                                   "rapportontwerper.")
                        .arg(describeElement(e, where)));
    }
    m_compiled.insert(&e, fn);
    m_elementNames.insert(&e, describeElement(e, where));
}

void ReportScript::setScope(const Totals *scope) { m_bridge->scope = scope; }

void ReportScript::setFields(const SectionRun &run, const std::vector<QVariant> &row)
{
    QJSValue global = m_js.globalObject();
    for (const SectionRun::ScriptField &f : run.scriptFields) {
        const auto c = static_cast<std::size_t>(f.column);
        const QVariant v = c < row.size() ? row[c] : QVariant();
        global.setProperty(f.name, m_js.toScriptValue(v.isNull() ? f.empty : v));
    }
}

void ReportScript::setPage(int page) { m_js.globalObject().setProperty(QStringLiteral("Page"), page); }

void ReportScript::setPageCount(int count) { m_js.globalObject().setProperty(QStringLiteral("PageCount"), count); }

QString ReportScript::evaluate(const Element &e)
{
    const QJSValue v = call(e);
    if (m_stopped.contains(&e))
        return kScriptStopped;
    if (v.isError())
        return QStringLiteral("#") + v.toString();
    if (v.isNumber())
        return formatValue(v.toNumber(), e.format);
    return formatValue(v.toVariant(), e.format);
}

QJSValue ReportScript::call(const Element &e)
{
    // One that was interrupted once is not run again.
    if (m_stopped.contains(&e))
        return {};
    // Once the scripts together have used the run's time, a script gets only a moment: many scripts
    // that each stay under their own limit must not hold the report either, while the quick ones
    // (totals, page numbers) still print.
    QElapsedTimer clock;
    clock.start();
    if (m_spent.count() > m_runBudgetMs)
        m_watchdog->start(kAfterBudget);
    else
        m_watchdog->start();
    QJSValue v = m_compiled.value(&e).call();
    const bool interrupted = m_watchdog->stop();
    m_spent += std::chrono::nanoseconds(clock.nsecsElapsed());
    if (interrupted) {
        m_stopped.insert(&e);
        m_stoppedNames << m_elementNames.value(&e);
        if (m_afterStop)
            m_afterStop();
        return {};
    }
    return v;
}

} // namespace klusvel::rpt

#include "reportscript.moc"
