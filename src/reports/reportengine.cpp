#include "reports/reportengine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

#include <QJSEngine>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "data/conversies.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/savefile.h"
#include "reports/reporttext.h"
#include "reports/scriptwatchdog.h"
#include "reports/sectionquery.h"

namespace klusvel::rpt {

namespace {

const QLocale &dutch()
{
    static const QLocale l(QLocale::Dutch, QLocale::Netherlands);
    return l;
}

bool referencesPageCount(const Element &e)
{
    static const QRegularExpression re(QStringLiteral("\\bPageCount\\b"));
    return e.kind == ElementKind::Expression && re.match(e.text).hasMatch();
}

/// Sums and count over one scope (a group or the whole report), by the report's summed fields.
struct Totals {
    std::vector<double> sums;
    qint64 count = 0;
    void reset(std::size_t n)
    {
        sums.assign(n, 0.0);
        count = 0;
    }
};

/// Sorts rows held one after the other (`width` values each) by the given columns, keeping the order
/// of rows that sort alike.
void sortRows(std::vector<QVariant> &values, std::size_t width, const std::vector<int> &columns)
{
    if (columns.empty() || width == 0 || values.size() <= width)
        return;
    const std::size_t n = values.size() / width;
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        for (int c : columns) {
            const QVariant &x = values[a * width + static_cast<std::size_t>(c)];
            const QVariant &y = values[b * width + static_cast<std::size_t>(c)];
            const QPartialOrdering o = QVariant::compare(x, y);
            if (o == QPartialOrdering::Less)
                return true;
            if (o == QPartialOrdering::Greater)
                return false;
        }
        return false;
    });
    std::vector<QVariant> sorted;
    sorted.reserve(values.size());
    for (std::size_t i : order)
        for (std::size_t c = 0; c < width; ++c)
            sorted.push_back(std::move(values[i * width + c]));
    values = std::move(sorted);
}

} // namespace

namespace {

/// Names an element for a message: by its name, or by its band and the start of its text.
QString describeElement(const Element &e, const QString &band)
{
    if (!e.name.isEmpty())
        return QStringLiteral("element \"%1\"").arg(e.name);
    QString text = e.text.simplified();
    if (text.size() > 40)
        text = text.left(39) + u'…';
    return QStringLiteral("element \"%1\" in band %2").arg(text, band);
}

} // namespace

QString formatValue(const QVariant &value, const QString &format)
{
    if (format.isEmpty()) {
        if (value.typeId() == QMetaType::Double)
            return dutch().toString(value.toDouble(), 'g', 12);
        return value.toString();
    }
    if (format.startsWith(u"number")) {
        const int decimals = format.section(u':', 1).toInt();
        return dutch().toString(value.toDouble(), 'f', decimals);
    }
    if (format == u"integer")
        return dutch().toString(static_cast<qlonglong>(std::llround(value.toDouble())));
    if (format == u"date") {
        static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
        const QString t = value.toString();
        const auto m = iso.match(t);
        return m.hasMatch() ? m.captured(3) + u'-' + m.captured(2) + u'-' + m.captured(1) : t;
    }
    if (format == u"hours") {
        const double h = value.toDouble();
        return h < 0 ? u'-' + ExtFormatDateTime(-h) : ExtFormatDateTime(h);
    }
    return value.toString();
}

// --- the run's working state --------------------------------------------------------------------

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

struct SectionRun {
    const Section *section = nullptr;
    Dataset *table = nullptr;
    QStringList columns;               // what the query reads
    QHash<QString, int> columnOf;      // lower-case name -> column
    std::vector<const Band *> headers; // outermost first
    std::vector<const Band *> footers; // by level; null when the group has no footer
    std::vector<int> groupColumn;
    const Band *detail = nullptr;
    std::vector<int> summedColumn; // per summed field, -1 when this source lacks it
    std::vector<int> sortColumns;  // the section's own sort, outermost first
    struct ScriptField {
        QString name;
        int column = -1;
        QVariant empty; // what an empty value reads as: "" for a text, 0 for a number
    };
    std::vector<ScriptField> scriptFields; // fields that expressions read
};

struct Report::Impl {
    std::vector<std::unique_ptr<SectionQuery>> queries; // the rows of the sections' own queries
    TextPainter texts;
    QJSEngine js;
    std::unique_ptr<ScriptWatchdog> watchdog;     // after the engine it watches
    QHash<const Element *, QString> elementNames; // how a message names an expression
    QSet<const Element *> stopped;                // scripts interrupted once are not run again
    QStringList stoppedNames;
    TotalsBridge bridge;
    QHash<const Element *, QJSValue> compiled;
    QHash<QString, int> summed; // lower-case field -> index into Totals::sums
    std::vector<SectionRun> sections;

    // Where the run stands.
    enum class Stage { Start, Rows, Summary, Done } stage = Stage::Start;
    std::size_t sectionNo = 0;
    // Every section's rows, read when the run starts, one row after the other: the pages show the
    // tables as they were then, whatever a download does to them while the later pages follow.
    // An SQLite table is copied into the connection's temporary store, which SQLite fills in one
    // statement several times faster than the rows come through one value at a time; the pages
    // then read the copy as they go. Other databases' rows come into memory.
    struct Rows {
        std::vector<QVariant> values; // row after row, a section's columns each
        std::size_t count = 0;
        QString copy; // the temporary table, when there is one
        QSqlDatabase db;
        std::optional<QSqlQuery> reader;
        void drop()
        {
            reader.reset();
            if (!copy.isEmpty() && db.isOpen())
                QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS temp.") +
                                   copy); // gone with the connection anyway
            copy.clear();
        }
    };
    std::vector<Rows> data;
    ~Impl()
    {
        for (Rows &r : data)
            r.drop();
    }
    std::size_t next = 0; // the section's next row
    bool sectionStarted = false;
    std::vector<QVariant> row, previous;
    bool haveRow = false;
    std::vector<Totals> groupTotals;
    Totals reportTotals;
    double y = 0;
    bool pageOpen = false;
    bool bodyOnPage = false;
    int pageNo = 0;
    bool direct = false;  // rows read as the pages go, not copied first
    qint64 rowsTotal = 0; // of every section, known once the rows are read
    qint64 rowsDone = 0;

    // The pages: finished ones packed, one after the other, and the one being laid out.
    std::vector<QByteArray> stored;
    Page open;
    std::vector<const Element *> elements; // every element of the layout, by its packed number
    QHash<const Element *, quint32> elementNo;
    double left = 0; // where every element's x counts from

    QByteArray pack(const Page &page) const;
    Page unpack(const QByteArray &packed) const;

    /// The text of an expression in its format; an error shows as its message.
    QString evaluate(const Element &e)
    {
        const QJSValue v = call(e);
        if (stopped.contains(&e))
            return kScriptStopped;
        if (v.isError())
            return QStringLiteral("#") + v.toString();
        if (v.isNumber())
            return formatValue(v.toNumber(), e.format);
        return formatValue(v.toVariant(), e.format);
    }

    /// Runs the script of an expression under the watch; one that was interrupted once is not
    /// run again.
    QJSValue call(const Element &e)
    {
        if (stopped.contains(&e))
            return {};
        watchdog->start();
        QJSValue v = compiled.value(&e).call();
        if (watchdog->stop()) {
            stopped.insert(&e);
            stoppedNames << elementNames.value(&e);
            return {};
        }
        return v;
    }
};

Report::Report(Layout layout, Environment env) : m_layout(std::move(layout)), d(std::make_unique<Impl>())
{
    Impl &s = *d;
    // Fields to sum: those of aggregate elements and of sum("...") in expressions.
    static const QRegularExpression sumCall(QStringLiteral("\\bsum\\s*\\(\\s*[\"']([A-Za-z_][A-Za-z0-9_]*)[\"']"));
    static const QRegularExpression identifier(QStringLiteral("\\b[A-Za-z_][A-Za-z0-9_]*\\b"));
    QSet<QString> identifiers;
    auto scan = [&](const Band &b) {
        for (const Element &e : b.elements) {
            if (e.kind == ElementKind::Field && e.aggregate == u"sum" && !s.summed.contains(e.text.toLower()))
                s.summed.insert(e.text.toLower(), static_cast<int>(s.summed.size()));
            if (e.kind != ElementKind::Expression)
                continue;
            for (auto it = sumCall.globalMatch(e.text); it.hasNext();) {
                const QString f = it.next().captured(1).toLower();
                if (!s.summed.contains(f))
                    s.summed.insert(f, static_cast<int>(s.summed.size()));
            }
            for (auto it = identifier.globalMatch(e.text); it.hasNext();)
                identifiers.insert(it.next().captured(0).toLower());
        }
    };
    for (const Band &b : m_layout.bands)
        scan(b);
    for (const Section &sec : m_layout.sections)
        for (const Band &b : sec.bands)
            scan(b);

    for (const Section &sec : m_layout.sections) {
        SectionRun run;
        run.section = &sec;
        const auto src = env.sources.find(sec.source);
        if (!sec.query.trimmed().isEmpty()) {
            s.queries.push_back(std::make_unique<SectionQuery>(localDatabaseFile(env.sources), sec.query));
            run.table = &s.queries.back()->table();
        } else if (src == env.sources.end() || !src->second) {
            throw Error(QStringLiteral("Unknown data source '%1'").arg(sec.source));
        } else {
            run.table = src->second;
        }
        if (!run.table->isActive())
            run.table->open();
        auto need = [&](const QString &field) {
            const int idx = run.table->checkedFieldIndex(field);
            const QString name = run.table->fieldDef(idx).name;
            if (!run.columnOf.contains(name.toLower())) {
                run.columnOf.insert(name.toLower(), static_cast<int>(run.columns.size()));
                run.columns << name;
            }
            return run.columnOf.value(name.toLower());
        };
        for (const Band &b : sec.bands) {
            if (b.kind == BandKind::GroupHeader) {
                run.headers.push_back(&b);
                run.groupColumn.push_back(need(b.field));
            } else if (b.kind == BandKind::Detail) {
                run.detail = &b;
            }
        }
        for (const Band *h : run.headers) {
            const Band *footer = nullptr;
            for (const Band &b : sec.bands)
                if (b.kind == BandKind::GroupFooter && b.field.compare(h->field, Qt::CaseInsensitive) == 0)
                    footer = &b;
            run.footers.push_back(footer);
        }
        // Fields that elements of the section show; fields of the page bands bind to the first
        // section that has them.
        auto bindFields = [&](const Band &b, bool required) {
            for (const Element &e : b.elements)
                if ((e.kind == ElementKind::Field || e.kind == ElementKind::CheckBox) && e.aggregate != u"count" &&
                    (required || run.table->hasField(e.text)))
                    need(e.text);
        };
        for (const Band &b : sec.bands)
            bindFields(b, true);
        for (const QString &field : sec.sort.split(u';', Qt::SkipEmptyParts))
            if (!field.trimmed().isEmpty())
                run.sortColumns.push_back(need(field.trimmed()));
        for (const Band &b : m_layout.bands)
            bindFields(b, false);
        run.summedColumn.assign(s.summed.size(), -1);
        for (auto it = s.summed.cbegin(); it != s.summed.cend(); ++it)
            if (run.table->hasField(it.key()))
                run.summedColumn[static_cast<std::size_t>(it.value())] = need(it.key());
        for (const QString &id : std::as_const(identifiers))
            if (run.table->hasField(id)) {
                const int column = need(id);
                const FieldDef &def = run.table->fieldDef(run.table->fieldIndex(id));
                const bool text = def.type == FieldType::Text || def.type == FieldType::Memo;
                run.scriptFields.push_back({def.name, column, text ? QVariant(QString()) : QVariant(0)});
            }
        s.sections.push_back(std::move(run));
    }

    // The script environment: criteria labels, page variables, sum() and count().
    QJSValue global = s.js.globalObject();
    for (const char *name : kCriteriaLabels)
        global.setProperty(QString::fromLatin1(name), QString());
    for (auto it = env.labels.cbegin(); it != env.labels.cend(); ++it)
        global.setProperty(it.key(), it.value());
    global.setProperty(QStringLiteral("Page"), 1);
    global.setProperty(QStringLiteral("PageCount"), QStringLiteral("…"));
    s.bridge.summed = &s.summed;
    global.setProperty(QStringLiteral("__totals"), s.js.newQObject(&s.bridge));
    s.js.evaluate(QStringLiteral("function sum(f) { return __totals.sum(f); }\n"
                                 "function count() { return __totals.count(); }"));
    QJSEngine::setObjectOwnership(&s.bridge, QJSEngine::CppOwnership);
    for (const QString &id : std::as_const(identifiers))
        for (const SectionRun &run : s.sections)
            if (run.table->hasField(id))
                global.setProperty(run.table->fieldDef(run.table->fieldIndex(id)).name, QJSValue());

    s.watchdog = std::make_unique<ScriptWatchdog>(s.js, std::chrono::milliseconds(std::max(1, env.scriptLimitMs)));
    auto prepare = [&](Band &b, const QString &where) {
        for (Element &e : b.elements) {
            if (e.kind == ElementKind::Expression) {
                // The value comes back as a number, a text, a truth value, a date or nothing: a
                // symbol or an object is made a text by the script itself, where a failure is the
                // script's error and not the program's.
                s.watchdog->start();
                QJSValue fn = s.js.evaluate(
                    QStringLiteral("(function() { var v = (") + e.text +
                    QStringLiteral("\n); switch (typeof v) { case 'number': case 'string': case 'boolean': "
                                   "case 'undefined': return v; case 'symbol': return v.toString(); } "
                                   "return v === null || v instanceof Date ? v : String(v); })"));
                if (s.watchdog->stop())
                    throw Error(QStringLiteral("Het script van %1 loopt te lang en is afgebroken.")
                                    .arg(describeElement(e, where)));
                if (fn.isError() || !fn.isCallable())
                    throw Error(QStringLiteral("Expression '%1': %2").arg(e.text, fn.toString()));
                s.compiled.insert(&e, fn);
                s.elementNames.insert(&e, describeElement(e, where));
            } else if (e.kind == ElementKind::Image) {
                // The company logo replaces the picture of the element named for it; any trouble
                // with the logo leaves the element as the layout has it.
                QImage img;
                if (e.name == u"ImageLogo" && !env.logoPath.isEmpty() && img.load(env.logoPath) && !img.isNull()) {
                    e.rect = fitLogo(e.rect, img.size());
                } else if (!e.file.isEmpty()) {
                    img.load(e.file);
                }
                if (!img.isNull()) {
                    m_images.push_back(img);
                    e.file = QString::number(m_images.size() - 1); // index into the run's pictures
                } else {
                    e.file.clear();
                }
            }
        }
    };
    for (Band &b : m_layout.bands)
        prepare(b, bandKindName(b.kind));
    for (Section &sec : m_layout.sections)
        for (Band &b : sec.bands)
            prepare(b, bandKindName(b.kind) + QStringLiteral(" (") + sec.source + u')');
    s.reportTotals.reset(s.summed.size());
    auto number = [&](const Band &b) {
        for (const Element &e : b.elements) {
            s.elementNo.insert(&e, static_cast<quint32>(s.elements.size()));
            s.elements.push_back(&e);
        }
    };
    for (const Band &b : m_layout.bands)
        number(b);
    for (const Section &sec : m_layout.sections)
        for (const Band &b : sec.bands)
            number(b);
    s.left = m_layout.margins.left();
}

int Report::pageCount() const { return static_cast<int>(d->stored.size()) + (d->pageOpen ? 1 : 0); }

Page Report::page(int index) const
{
    if (index < 0 || index >= pageCount())
        throw std::out_of_range("page");
    if (static_cast<std::size_t>(index) == d->stored.size())
        return d->open;
    Page page = d->unpack(d->stored[static_cast<std::size_t>(index)]);
    if (isDone()) {
        d->js.globalObject().setProperty(QStringLiteral("Page"), index + 1);
        for (PageItem &item : page.items)
            if (item.deferred) {
                item.text = d->evaluate(*item.element);
                item.deferred = false;
            }
    }
    return page;
}

// A packed page: per item the element's number, the top of its band, flags and, for what the
// element does not say itself, the text in UTF-8.
namespace {
enum PackFlag : quint8 { kChecked = 1, kDeferred = 2, kText = 4 };

template <typename T>
void put(QByteArray &out, T v)
{
    out.append(reinterpret_cast<const char *>(&v), sizeof v);
}
template <typename T>
T take(const char *&at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    at += sizeof v;
    return v;
}
} // namespace

QByteArray Report::Impl::pack(const Page &page) const
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(page.items.size()) * 24);
    for (const PageItem &item : page.items) {
        const Element &e = *item.element;
        const bool text = e.kind == ElementKind::Field || e.kind == ElementKind::Expression;
        put<quint32>(out, elementNo.value(&e));
        put<double>(out, item.rect.y() - e.rect.y());
        put<quint8>(out, static_cast<quint8>((item.checked ? kChecked : 0) | (item.deferred ? kDeferred : 0) |
                                             (text ? kText : 0)));
        if (text) {
            const QByteArray utf8 = item.text.toUtf8();
            put<quint32>(out, static_cast<quint32>(utf8.size()));
            out.append(utf8);
        }
    }
    // Compressed: a page repeats its elements and much of its text, and a long report keeps
    // thousands of pages.
    return qCompress(out, 1);
}

Page Report::Impl::unpack(const QByteArray &compressed) const
{
    Page page;
    const QByteArray packed = qUncompress(compressed);
    const char *at = packed.constData();
    const char *end = at + packed.size();
    while (at < end) {
        PageItem item;
        const Element &e = *elements[take<quint32>(at)];
        item.element = &e;
        item.rect = e.rect.translated(left, take<double>(at));
        const auto flags = take<quint8>(at);
        item.checked = flags & kChecked;
        item.deferred = flags & kDeferred;
        if (flags & kText) {
            const auto n = take<quint32>(at);
            item.text = QString::fromUtf8(at, n);
            at += n;
        } else if (e.kind == ElementKind::Label) {
            item.text = e.text;
        }
        if (e.kind == ElementKind::Image)
            item.image = e.file.isEmpty() ? -1 : e.file.toInt();
        page.items.push_back(std::move(item));
    }
    return page;
}

Report::~Report() = default;

bool Report::isDone() const { return d->stage == Impl::Stage::Done; }

qint64 Report::rowsLaidOut() const { return d->rowsDone; }

qint64 Report::rowCount() const { return d->rowsTotal; }

void Report::layOut()
{
    while (!layOutSome(5000)) {
    }
}

bool Report::layOutSome(int rows)
{
    Impl &s = *d;
    const QSizeF size = m_layout.pageSizePoints();
    const Band *title = m_layout.band(BandKind::Title);
    const Band *pageHeader = m_layout.band(BandKind::PageHeader);
    const Band *pageFooter = m_layout.band(BandKind::PageFooter);
    const double bottom = size.height() - m_layout.margins.bottom() - (pageFooter ? pageFooter->height : 0);
    SectionRun *run = s.sectionNo < s.sections.size() ? &s.sections[s.sectionNo] : nullptr;

    auto value = [&](const std::vector<QVariant> &r, const QString &field) -> QVariant {
        if (!run)
            return {};
        const int c = run->columnOf.value(field.toLower(), -1);
        return c >= 0 && static_cast<std::size_t>(c) < r.size() ? r[static_cast<std::size_t>(c)] : QVariant();
    };
    auto place = [&](const Band &b, const std::vector<QVariant> &r, const Totals *scope) {
        s.bridge.scope = scope;
        const double x0 = m_layout.margins.left();
        const double y0 = s.y;
        Page &page = s.open;
        QJSValue global = s.js.globalObject();
        bool fieldsSet = false;
        for (const Element &e : b.elements) {
            PageItem item;
            item.element = &e;
            item.rect = e.rect.translated(x0, y0);
            switch (e.kind) {
            case ElementKind::Label:
                item.text = e.text;
                break;
            case ElementKind::Field:
                if (e.aggregate == u"count") {
                    item.text = formatValue(scope ? scope->count : 0, e.format);
                } else if (e.aggregate == u"sum") {
                    const int i = s.summed.value(e.text.toLower(), -1);
                    item.text = formatValue(scope && i >= 0 ? scope->sums[static_cast<std::size_t>(i)] : 0.0, e.format);
                } else {
                    item.text = formatValue(value(r, e.text), e.format);
                }
                break;
            case ElementKind::CheckBox: {
                const QVariant v = value(r, e.text);
                item.checked = v.typeId() == QMetaType::QString ? (v.toString() == u"1" || v.toString() == u"true")
                                                                : v.toDouble() != 0;
                break;
            }
            case ElementKind::Expression:
                // The fields go to the script once per band, not once per expression.
                if (run && !fieldsSet) {
                    for (const SectionRun::ScriptField &f : run->scriptFields) {
                        const auto c = static_cast<std::size_t>(f.column);
                        const QVariant v = c < r.size() ? r[c] : QVariant();
                        global.setProperty(f.name, s.js.toScriptValue(v.isNull() ? f.empty : v));
                    }
                    fieldsSet = true;
                }
                item.text = s.evaluate(e);
                item.deferred = referencesPageCount(e);
                break;
            case ElementKind::Image:
                item.image = e.file.isEmpty() ? -1 : e.file.toInt();
                break;
            case ElementKind::Line:
            case ElementKind::Rectangle:
                break;
            }
            page.items.push_back(std::move(item));
        }
        s.y += b.height;
    };
    auto openPage = [&] {
        s.open.items.clear();
        ++s.pageNo;
        s.js.globalObject().setProperty(QStringLiteral("Page"), s.pageNo);
        s.y = m_layout.margins.top();
        s.pageOpen = true;
        s.bodyOnPage = false;
        if (s.pageNo == 1 && title)
            place(*title, s.row, &s.reportTotals);
        if (pageHeader)
            place(*pageHeader, s.row, &s.reportTotals);
    };
    auto closePage = [&] {
        if (pageFooter) {
            s.y = size.height() - m_layout.margins.bottom() - pageFooter->height;
            place(*pageFooter, s.previous, &s.reportTotals);
        }
        s.stored.push_back(s.pack(s.open));
        s.open.items.clear();
        s.pageOpen = false;
    };
    // A band goes on the current page when it fits, else on a new one (a band taller than a page
    // is cut off rather than moving on forever).
    auto body = [&](const Band *b, const std::vector<QVariant> &r, const Totals *scope) {
        if (!b)
            return;
        if (!s.pageOpen)
            openPage();
        if (s.y + b->height > bottom + 1e-9 && s.bodyOnPage) {
            closePage();
            openPage();
        }
        place(*b, r, scope);
        s.bodyOnPage = true;
    };
    // Footers show the last row of their group.
    auto footersFrom = [&](std::size_t level, const std::vector<QVariant> &last) {
        for (std::size_t l = run->headers.size(); l-- > level;)
            body(run->footers[l], last, &s.groupTotals[l]);
    };

    while (rows > 0 || s.stage == Impl::Stage::Start) {
        switch (s.stage) {
        case Impl::Stage::Start:
            for (SectionRun &sec : s.sections) {
                sec.table->checkBrowseMode();
                QSqlQuery q = sec.table->selectList(sec.columns);
                const int n = static_cast<int>(sec.columns.size());
                Impl::Rows &data = s.data.emplace_back();
                if (s.direct && sec.sortColumns.empty()) {
                    // Written in one go, with nothing else running meanwhile: read as it goes. A
                    // section with its own sort goes through the sorted copy below.
                    data.count = static_cast<std::size_t>(sec.table->recordCount());
                    s.rowsTotal += static_cast<qint64>(data.count);
                    data.reader.emplace(std::move(q));
                    continue;
                }
                if (sec.table->database().driverName() == u"QSQLITE") {
                    static std::atomic<int> copies{0};
                    data.db = sec.table->database();
                    const QString name = QStringLiteral("klusvel_report_rows_%1").arg(++copies);
                    QSqlQuery copy(data.db);
                    const bool prepared = copy.prepare(QStringLiteral("CREATE TEMP TABLE ") + name +
                                                       QStringLiteral(" AS ") + q.lastQuery());
                    const QVariantList binds = q.boundValues();
                    q.finish();
                    for (const QVariant &v : binds)
                        copy.addBindValue(v);
                    if (!prepared || !copy.exec())
                        throw Error(QStringLiteral("Cannot read table %1. %2")
                                        .arg(sec.table->tableName(), copy.lastError().text()));
                    data.copy = name;
                    QSqlQuery count(data.db);
                    if (count.exec(QStringLiteral("SELECT count(*) FROM temp.") + name) && count.next())
                        data.count = static_cast<std::size_t>(count.value(0).toLongLong());
                    s.rowsTotal += static_cast<qint64>(data.count);
                    continue;
                }
                while (q.next()) {
                    for (int c = 0; c < n; ++c)
                        data.values.push_back(q.value(c));
                    ++data.count;
                }
                // A damaged page shows only as an early end of the rows, with the error kept aside.
                if (q.lastError().isValid())
                    throw Error(
                        QStringLiteral("Cannot read table %1. %2").arg(sec.table->tableName(), q.lastError().text()));
                sortRows(data.values, n, sec.sortColumns);
                data.values.shrink_to_fit();
                s.rowsTotal += static_cast<qint64>(data.count);
            }
            openPage();
            s.stage = Impl::Stage::Rows;
            break;
        case Impl::Stage::Rows: {
            if (!run) {
                s.stage = Impl::Stage::Summary;
                break;
            }
            Impl::Rows &data = s.data[s.sectionNo];
            const std::size_t n = static_cast<std::size_t>(run->columns.size());
            if (!s.sectionStarted) {
                s.sectionStarted = true;
                s.next = 0;
                s.haveRow = false;
                s.groupTotals.assign(run->headers.size(), Totals{});
                for (Totals &t : s.groupTotals)
                    t.reset(s.summed.size());
            }
            bool more = s.next < data.count;
            if (!data.copy.isEmpty() || data.reader) {
                if (!data.reader) {
                    data.reader.emplace(data.db);
                    data.reader->setForwardOnly(true);
                    // The section's sort by column number; rowid keeps the source's order among equals.
                    QString order;
                    for (int c : run->sortColumns)
                        order += QString::number(c + 1) + u',';
                    if (!data.reader->exec(QStringLiteral("SELECT * FROM temp.") + data.copy +
                                           QStringLiteral(" ORDER BY ") + order + QStringLiteral("rowid")))
                        throw Error(QStringLiteral("Cannot read table %1. %2")
                                        .arg(run->table->tableName(), data.reader->lastError().text()));
                }
                more = data.reader->next();
                if (!more && data.reader->lastError().isValid())
                    throw Error(QStringLiteral("Cannot read table %1. %2")
                                    .arg(run->table->tableName(), data.reader->lastError().text()));
            }
            if (!more) {
                if (s.haveRow)
                    footersFrom(0, s.row);
                s.sectionStarted = false;
                s.data[s.sectionNo].drop();
                s.data[s.sectionNo].values = {}; // done with: give the memory back
                ++s.sectionNo;
                run = s.sectionNo < s.sections.size() ? &s.sections[s.sectionNo] : nullptr;
                break;
            }
            --rows;
            ++s.rowsDone;
            s.previous.swap(s.row);
            if (data.reader) {
                s.row.resize(n);
                for (std::size_t c = 0; c < n; ++c)
                    s.row[c] = data.reader->value(static_cast<int>(c));
            } else {
                const auto first = data.values.begin() + static_cast<std::ptrdiff_t>(s.next * n);
                s.row.assign(first, first + static_cast<std::ptrdiff_t>(n));
            }
            ++s.next;
            std::size_t changed = 0;
            if (s.haveRow) {
                changed = run->headers.size();
                for (std::size_t l = 0; l < run->headers.size(); ++l) {
                    const auto c = static_cast<std::size_t>(run->groupColumn[l]);
                    if (s.row[c] != s.previous[c]) {
                        changed = l;
                        break;
                    }
                }
                footersFrom(changed, s.previous);
            }
            for (std::size_t l = changed; l < run->headers.size(); ++l) {
                s.groupTotals[l].reset(s.summed.size());
                body(run->headers[l], s.row, &s.groupTotals[l]);
            }
            s.haveRow = true;
            auto add = [&](Totals &t) {
                ++t.count;
                for (std::size_t i = 0; i < run->summedColumn.size(); ++i)
                    if (run->summedColumn[i] >= 0)
                        t.sums[i] += s.row[static_cast<std::size_t>(run->summedColumn[i])].toDouble();
            };
            add(s.reportTotals);
            for (Totals &t : s.groupTotals)
                add(t);
            body(run->detail, s.row, &s.reportTotals);
            break;
        }
        case Impl::Stage::Summary:
            if (!s.pageOpen)
                openPage();
            body(m_layout.band(BandKind::Summary), s.row, &s.reportTotals);
            closePage();
            s.stage = Impl::Stage::Done;
            break;
        case Impl::Stage::Done:
            // The page count is known now; the elements that show it get their text as their
            // page is unpacked.
            s.js.globalObject().setProperty(QStringLiteral("PageCount"), pageCount());
            return true;
        }
        if (s.stage == Impl::Stage::Done)
            rows = std::max(rows, 1);
    }
    return false;
}

namespace {

/// A line at least one pixel wide: a preview at a small zoom would otherwise draw the thin lines of
/// a layout as a faint trace or not at all.
QPen linePen(double width) { return QPen(Qt::black, std::max(1.0, width)); }

} // namespace

void Report::paint(QPainter &p, int pageIndex, double k) const
{
    const Page pg = page(pageIndex);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (const PageItem &item : pg.items) {
        const Element &e = *item.element;
        const QRectF r(item.rect.x() * k, item.rect.y() * k, item.rect.width() * k, item.rect.height() * k);
        switch (e.kind) {
        case ElementKind::Label:
        case ElementKind::Field:
        case ElementKind::Expression:
            if (!item.text.isEmpty())
                d->texts.draw(p, r, e, item.text, pageIndex);
            break;
        case ElementKind::Image:
            if (item.image >= 0)
                p.drawImage(r, m_images[static_cast<std::size_t>(item.image)]);
            break;
        case ElementKind::Line:
            p.setPen(linePen(e.pen * k));
            p.drawLine(r.topLeft(), r.bottomRight());
            break;
        case ElementKind::Rectangle:
            p.setPen(linePen(e.pen * k));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
            break;
        case ElementKind::CheckBox: {
            const double side = std::min(r.width(), r.height());
            const QRectF box(r.left(), r.center().y() - side / 2, side, side);
            p.setPen(linePen(0.5 * k));
            p.setBrush(Qt::NoBrush);
            p.drawRect(box);
            if (item.checked) {
                p.drawLine(QPointF(box.left() + side * 0.2, box.top() + side * 0.55),
                           QPointF(box.left() + side * 0.42, box.bottom() - side * 0.2));
                p.drawLine(QPointF(box.left() + side * 0.42, box.bottom() - side * 0.2),
                           QPointF(box.right() - side * 0.15, box.top() + side * 0.2));
            }
            break;
        }
        }
        if (e.kind == ElementKind::Line || e.kind == ElementKind::Rectangle || e.kind == ElementKind::CheckBox)
            p.setPen(Qt::black);
    }
    p.restore();
}

void Report::writePdf(const QString &path, const Progress &progress)
{
    // Laying out is the first half of the work, writing the pages the second.
    constexpr qint64 kHalf = 1000;
    auto tell = [&](qint64 done) {
        if (progress && !progress(done, 2 * kHalf))
            throw SilentAbort();
    };
    tell(0);
    // A PDF is written in one go, while the program waits for it (the progress dialog is modal):
    // the tables cannot change under the run, so their rows need no copy of their own.
    if (d->stage == Impl::Stage::Start) {
        d->direct = true;
        layOutSome(0); // starts the reads
    }
    while (!layOutSome(2000))
        tell(d->rowsTotal > 0 ? std::min(kHalf, d->rowsDone * kHalf / d->rowsTotal) : 0);
    tell(kHalf);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    {
        constexpr int kResolution = 600;
        QPdfWriter writer(&file);
        writer.setResolution(kResolution);
        writer.setCreator(QStringLiteral("Klusvel DeskTop"));
        writer.setPageLayout(QPageLayout(QPageSize(m_layout.pageSize), m_layout.orientation, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer))
            throw Error(QStringLiteral("Cannot write \"%1\"").arg(path));
        const int pages = pageCount();
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                writer.newPage();
            paint(painter, i, kResolution / 72.0);
            if (i % 16 == 15)
                tell(kHalf + static_cast<qint64>(i) * kHalf / pages);
        }
        painter.end();
    }
    if (!commitComplete(file))
        throw Error(QStringLiteral("Cannot write \"%1\". %2").arg(path, file.errorString()));
}

QStringList Report::stoppedScripts() const { return d->stoppedNames; }

QStringList Report::clippedTexts() const { return d->texts.clipped; }

qint64 Report::clippedCount() const { return d->texts.clippedCount; }

QString Report::dump() const
{
    QString out;
    out += QStringLiteral("pages %1\n").arg(pageCount());
    auto n = [](double v) { return QString::number(v, 'f', 1); };
    for (int p = 0; p < pageCount(); ++p) {
        const Page unpacked = page(p); // one page at a time
        for (const PageItem &item : unpacked.items) {
            const Element &e = *item.element;
            QString text = item.text;
            if (e.kind == ElementKind::CheckBox)
                text = item.checked ? QStringLiteral("[x]") : QStringLiteral("[ ]");
            else if (e.kind == ElementKind::Image)
                text = item.image >= 0 ? QStringLiteral("picture") : QStringLiteral("no picture");
            out += QStringLiteral("%1 %2%3 %4,%5 %6x%7 %8\n")
                       .arg(p + 1)
                       .arg(elementKindName(e.kind), e.name.isEmpty() ? QString() : u':' + e.name, n(item.rect.x()),
                            n(item.rect.y()), n(item.rect.width()), n(item.rect.height()), text);
        }
    }
    return out;
}

} // namespace klusvel::rpt

#include "reportengine.moc"
