#include "reports/reportengine.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include <QDeadlineTimer>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSqlQuery>

#include "data/conversies.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/savefile.h"
#include "reports/reportpages.h"
#include "reports/reportrows.h"
#include "reports/reportrun.h"
#include "reports/reportscript.h"
#include "reports/reporttext.h"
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

struct Report::Impl {
    explicit Impl(const Layout &layout);
    ~Impl()
    {
        for (SectionRows &r : rows)
            r.drop();
    }

    // Binding the sections to their tables, when the run is made.
    SectionRun bindSection(const Section &sec, const std::map<QString, Dataset *> &sources,
                           const QSet<QString> &identifiers);
    Dataset *sectionTable(const Section &sec, const std::map<QString, Dataset *> &sources);
    void bindBands(SectionRun &run) const;
    void bindScriptFields(SectionRun &run, const QSet<QString> &identifiers) const;

    // The layout pass: the rows, band by band.
    void startRows();
    bool layOutRow();
    void beginSection(const SectionRun &run);
    void endSection(const SectionRun &run);
    void breakGroups(const SectionRun &run);
    void addToTotals(const SectionRun &run);
    void layOutSummary();
    SectionRun *currentSection() { return sectionNo < sections.size() ? &sections[sectionNo] : nullptr; }

    // Pages and bands.
    void openPage();
    void closePage();
    void body(const Band *b, const std::vector<QVariant> &r, const Totals *scope);
    void footersFrom(const SectionRun &run, std::size_t level, const std::vector<QVariant> &last);
    void place(const Band &b, const std::vector<QVariant> &r, const Totals *scope);
    QString fieldText(const Element &e, const std::vector<QVariant> &r, const Totals *scope);
    QVariant value(const std::vector<QVariant> &r, const QString &field);

    const Layout &layout;
    const Band *title = nullptr;
    const Band *pageHeader = nullptr;
    const Band *pageFooter = nullptr;
    double bottom = 0; // where the body of a page ends

    std::vector<std::unique_ptr<SectionQuery>> queries; // the rows of the sections' own queries
    std::function<bool()> keepGoing;                    // asked while the queries run
    QDeadlineTimer queryTime;                           // what is left of the queries' time together
    TextPainter texts;
    QHash<QString, int> summed; // lower-case field -> index into Totals::sums
    ReportScript script;
    std::vector<SectionRun> sections;

    // Where the run stands.
    enum class Stage { Start, Rows, Summary, Done } stage = Stage::Start;
    std::size_t sectionNo = 0;
    std::vector<SectionRows> rows; // by section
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

    // The pages: finished ones packed, and the one being laid out.
    PageStore pages;
    Page open;
};

Report::Impl::Impl(const Layout &layout)
    : layout(layout), title(layout.band(BandKind::Title)), pageHeader(layout.band(BandKind::PageHeader)),
      pageFooter(layout.band(BandKind::PageFooter)),
      bottom(layout.pageSizePoints().height() - layout.margins.bottom() - (pageFooter ? pageFooter->height : 0))
{}

// --- making the run -------------------------------------------------------------------------------

namespace {

/// The fields to sum, those of aggregate elements and of sum("...") in expressions, and the words
/// that expressions use (the fields among them go to the scripts).
struct FieldScan {
    QHash<QString, int> summed; // lower-case field -> index into Totals::sums
    QSet<QString> identifiers;  // lower case

    void scan(const Band &b)
    {
        static const QRegularExpression sumCall(QStringLiteral("\\bsum\\s*\\(\\s*[\"']([A-Za-z_][A-Za-z0-9_]*)[\"']"));
        static const QRegularExpression identifier(QStringLiteral("\\b[A-Za-z_][A-Za-z0-9_]*\\b"));
        for (const Element &e : b.elements) {
            if (e.kind == ElementKind::Field && e.aggregate == u"sum")
                sum(e.text.toLower());
            if (e.kind != ElementKind::Expression)
                continue;
            for (auto it = sumCall.globalMatch(e.text); it.hasNext();)
                sum(it.next().captured(1).toLower());
            for (auto it = identifier.globalMatch(e.text); it.hasNext();)
                identifiers.insert(it.next().captured(0).toLower());
        }
    }

    void sum(const QString &field)
    {
        if (!summed.contains(field))
            summed.insert(field, static_cast<int>(summed.size()));
    }
};

FieldScan scanFields(const Layout &layout)
{
    FieldScan scan;
    for (const Band &b : layout.bands)
        scan.scan(b);
    for (const Section &sec : layout.sections)
        for (const Band &b : sec.bands)
            scan.scan(b);
    return scan;
}

/// The names of the fields that expressions read, as their tables spell them.
QStringList scriptFieldNames(const QSet<QString> &identifiers, const std::vector<SectionRun> &sections)
{
    QStringList names;
    for (const QString &id : identifiers)
        for (const SectionRun &run : sections)
            if (run.table->hasField(id))
                names << run.table->fieldDef(run.table->fieldIndex(id)).name;
    return names;
}

/// The picture of an image element, kept with the run's pictures: the company logo replaces the
/// picture of the element named for it; any trouble with the logo leaves the element as the layout
/// has it.
void loadPicture(Element &e, const QString &logoPath, std::vector<QImage> &images)
{
    QImage img;
    if (e.name == u"ImageLogo" && !logoPath.isEmpty() && img.load(logoPath) && !img.isNull()) {
        e.rect = fitLogo(e.rect, img.size());
    } else if (!e.file.isEmpty()) {
        img.load(e.file);
    }
    if (!img.isNull()) {
        images.push_back(img);
        e.file = QString::number(images.size() - 1); // index into the run's pictures
    } else {
        e.file.clear();
    }
}

/// Compiles the expressions of a band and loads its pictures.
void prepareBand(Band &b, const QString &where, ReportScript &script, const QString &logoPath,
                 std::vector<QImage> &images)
{
    for (Element &e : b.elements) {
        if (e.kind == ElementKind::Expression)
            script.compile(e, where);
        else if (e.kind == ElementKind::Image)
            loadPicture(e, logoPath, images);
    }
}

} // namespace

int SectionRun::need(const QString &field)
{
    const int idx = table->checkedFieldIndex(field);
    const QString name = table->fieldDef(idx).name;
    if (!columnOf.contains(name.toLower())) {
        columnOf.insert(name.toLower(), static_cast<int>(columns.size()));
        columns << name;
    }
    return columnOf.value(name.toLower());
}

Report::Report(Layout layout, Environment env) : m_layout(std::move(layout)), d(std::make_unique<Impl>(m_layout))
{
    Impl &s = *d;
    s.keepGoing = env.keepGoing;
    s.queryTime = QDeadlineTimer(env.queryRunBudgetMs);
    FieldScan scan = scanFields(m_layout);
    s.summed = std::move(scan.summed);
    for (const Section &sec : m_layout.sections)
        s.sections.push_back(s.bindSection(sec, env.sources, scan.identifiers));
    // The script environment: criteria labels, page variables, sum() and count().
    s.script.setUp(env.labels, s.summed, scriptFieldNames(scan.identifiers, s.sections), env.scriptLimitMs,
                   env.scriptRunBudgetMs);
    for (Band &b : m_layout.bands)
        prepareBand(b, bandKindName(b.kind), s.script, env.logoPath, m_images);
    for (Section &sec : m_layout.sections)
        for (Band &b : sec.bands)
            prepareBand(b, bandKindName(b.kind) + QStringLiteral(" (") + sec.source + u')', s.script, env.logoPath,
                        m_images);
    s.reportTotals.reset(s.summed.size());
    s.pages.numberElements(m_layout);
    s.keepGoing = nullptr; // the caller's progress lives only while the run is made
    s.script.setAfterStop([&s] {
        if (s.keepGoing && !s.keepGoing())
            throw SilentAbort();
    });
}

void Report::setKeepGoing(std::function<bool()> keepGoing) { d->keepGoing = std::move(keepGoing); }

Dataset *Report::Impl::sectionTable(const Section &sec, const std::map<QString, Dataset *> &sources)
{
    Dataset *table = nullptr;
    if (!sec.query.trimmed().isEmpty()) {
        const qint64 left = queryTime.remainingTime();
        if (left == 0)
            throw Error(QStringLiteral("De queries van het rapport duren samen te lang. Beperk de queries in de "
                                       "rapportontwerper, bijvoorbeeld met WHERE of LIMIT."));
        queries.push_back(std::make_unique<SectionQuery>(localDatabaseFile(sources), sec.query, keepGoing,
                                                         static_cast<int>(std::min<qint64>(kQueryTimeLimitMs, left))));
        table = &queries.back()->table();
    } else if (const auto src = sources.find(sec.source); src == sources.end() || !src->second) {
        throw Error(QStringLiteral("een sectie leest de gegevensbron \"%1\", die het programma niet kent (het kent "
                                   "BonSource, OpdrachtgeverSource, OnderdeelSource, DagSource en TabSource). Kies "
                                   "een andere bron in de rapportontwerper.")
                        .arg(sec.source));
    } else {
        table = src->second;
    }
    if (!table->isActive())
        table->open();
    return table;
}

SectionRun Report::Impl::bindSection(const Section &sec, const std::map<QString, Dataset *> &sources,
                                     const QSet<QString> &identifiers)
{
    SectionRun run;
    run.section = &sec;
    run.table = sectionTable(sec, sources);
    bindBands(run);
    run.summedColumn.assign(summed.size(), -1);
    for (auto it = summed.cbegin(); it != summed.cend(); ++it)
        if (run.table->hasField(it.key()))
            run.summedColumn[static_cast<std::size_t>(it.value())] = run.need(it.key());
    bindScriptFields(run, identifiers);
    return run;
}

/// The groups of a section and the fields that its elements show; fields of the page bands bind
/// to the first section that has them.
void Report::Impl::bindBands(SectionRun &run) const
{
    const Section &sec = *run.section;
    for (const Band &b : sec.bands) {
        if (b.kind == BandKind::GroupHeader) {
            run.headers.push_back(&b);
            run.groupColumn.push_back(run.need(b.field));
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
    auto bindFields = [&](const Band &b, bool required) {
        for (const Element &e : b.elements)
            if ((e.kind == ElementKind::Field || e.kind == ElementKind::CheckBox) && e.aggregate != u"count" &&
                (required || run.table->hasField(e.text)))
                run.need(e.text);
    };
    for (const Band &b : sec.bands)
        bindFields(b, true);
    for (const QString &field : sec.sort.split(u';', Qt::SkipEmptyParts))
        if (!field.trimmed().isEmpty())
            run.sortColumns.push_back(run.need(field.trimmed()));
    for (const Band &b : layout.bands)
        bindFields(b, false);
}

void Report::Impl::bindScriptFields(SectionRun &run, const QSet<QString> &identifiers) const
{
    for (const QString &id : identifiers)
        if (run.table->hasField(id)) {
            const int column = run.need(id);
            const FieldDef &def = run.table->fieldDef(run.table->fieldIndex(id));
            const bool text = def.type == FieldType::Text || def.type == FieldType::Memo;
            run.scriptFields.push_back({def.name, column, text ? QVariant(QString()) : QVariant(0)});
        }
}

// --- the pages ----------------------------------------------------------------------------------

int Report::pageCount() const { return static_cast<int>(d->pages.size()) + (d->pageOpen ? 1 : 0); }

Page Report::page(int index) const
{
    if (index < 0 || index >= pageCount())
        throw std::out_of_range("page");
    if (static_cast<std::size_t>(index) == d->pages.size())
        return d->open;
    Page page = d->pages.page(static_cast<std::size_t>(index));
    if (isDone()) {
        d->script.setPage(index + 1);
        for (PageItem &item : page.items)
            if (item.deferred) {
                item.text = d->script.evaluate(*item.element);
                item.deferred = false;
            }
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
    while (rows > 0 || s.stage == Impl::Stage::Start) {
        switch (s.stage) {
        case Impl::Stage::Start:
            s.startRows();
            s.openPage();
            s.stage = Impl::Stage::Rows;
            break;
        case Impl::Stage::Rows:
            if (s.layOutRow())
                --rows;
            break;
        case Impl::Stage::Summary:
            s.layOutSummary();
            s.stage = Impl::Stage::Done;
            break;
        case Impl::Stage::Done:
            // The page count is known now; the elements that show it get their text as their
            // page is unpacked.
            s.script.setPageCount(pageCount());
            return true;
        }
        if (s.stage == Impl::Stage::Done)
            rows = std::max(rows, 1);
    }
    return false;
}

// --- the layout pass ------------------------------------------------------------------------------

void Report::Impl::startRows()
{
    for (const SectionRun &run : sections) {
        run.table->checkBrowseMode();
        QSqlQuery q = run.table->selectList(run.columns);
        SectionRows &data = rows.emplace_back();
        data.start(run, q, direct);
        rowsTotal += static_cast<qint64>(data.count);
    }
}

/// Lays out the next row of the current section; false when there was none to lay out (the
/// section ended, or every section had).
bool Report::Impl::layOutRow()
{
    const SectionRun *run = currentSection();
    if (!run) {
        stage = Stage::Summary;
        return false;
    }
    SectionRows &data = rows[sectionNo];
    if (!sectionStarted)
        beginSection(*run);
    if (!data.advance(*run)) {
        endSection(*run);
        return false;
    }
    ++rowsDone;
    previous.swap(row);
    data.read(row, static_cast<std::size_t>(run->columns.size()));
    breakGroups(*run);
    addToTotals(*run);
    body(run->detail, row, &reportTotals);
    return true;
}

void Report::Impl::beginSection(const SectionRun &run)
{
    sectionStarted = true;
    haveRow = false;
    groupTotals.assign(run.headers.size(), Totals{});
    for (Totals &t : groupTotals)
        t.reset(summed.size());
}

void Report::Impl::endSection(const SectionRun &run)
{
    if (haveRow)
        footersFrom(run, 0, row);
    sectionStarted = false;
    rows[sectionNo].drop();
    rows[sectionNo].values = {}; // done with: give the memory back
    ++sectionNo;
}

/// The footers of the groups that the new row leaves and the headers of those it starts: from the
/// outermost group whose field changed inwards.
void Report::Impl::breakGroups(const SectionRun &run)
{
    std::size_t changed = 0;
    if (haveRow) {
        changed = run.headers.size();
        for (std::size_t l = 0; l < run.headers.size(); ++l) {
            const auto c = static_cast<std::size_t>(run.groupColumn[l]);
            if (row[c] != previous[c]) {
                changed = l;
                break;
            }
        }
        footersFrom(run, changed, previous);
    }
    for (std::size_t l = changed; l < run.headers.size(); ++l) {
        groupTotals[l].reset(summed.size());
        body(run.headers[l], row, &groupTotals[l]);
    }
    haveRow = true;
}

void Report::Impl::addToTotals(const SectionRun &run)
{
    auto add = [&](Totals &t) {
        ++t.count;
        for (std::size_t i = 0; i < run.summedColumn.size(); ++i)
            if (run.summedColumn[i] >= 0)
                t.sums[i] += row[static_cast<std::size_t>(run.summedColumn[i])].toDouble();
    };
    add(reportTotals);
    for (Totals &t : groupTotals)
        add(t);
}

void Report::Impl::layOutSummary()
{
    if (!pageOpen)
        openPage();
    body(layout.band(BandKind::Summary), row, &reportTotals);
    closePage();
}

void Report::Impl::openPage()
{
    open.items.clear();
    ++pageNo;
    script.setPage(pageNo);
    y = layout.margins.top();
    pageOpen = true;
    bodyOnPage = false;
    if (pageNo == 1 && title)
        place(*title, row, &reportTotals);
    if (pageHeader)
        place(*pageHeader, row, &reportTotals);
}

void Report::Impl::closePage()
{
    if (pageFooter) {
        y = layout.pageSizePoints().height() - layout.margins.bottom() - pageFooter->height;
        place(*pageFooter, previous, &reportTotals);
    }
    pages.store(open);
    open.items.clear();
    pageOpen = false;
}

/// A band goes on the current page when it fits, else on a new one (a band taller than a page is
/// cut off rather than moving on forever).
void Report::Impl::body(const Band *b, const std::vector<QVariant> &r, const Totals *scope)
{
    if (!b)
        return;
    if (!pageOpen)
        openPage();
    if (y + b->height > bottom + 1e-9 && bodyOnPage) {
        closePage();
        openPage();
    }
    place(*b, r, scope);
    bodyOnPage = true;
}

/// Footers show the last row of their group.
void Report::Impl::footersFrom(const SectionRun &run, std::size_t level, const std::vector<QVariant> &last)
{
    for (std::size_t l = run.headers.size(); l-- > level;)
        body(run.footers[l], last, &groupTotals[l]);
}

/// Puts the elements of a band on the open page, at the height reached, with the values of row `r`
/// and the totals of `scope`.
void Report::Impl::place(const Band &b, const std::vector<QVariant> &r, const Totals *scope)
{
    script.setScope(scope);
    const double x0 = layout.margins.left();
    const SectionRun *run = currentSection();
    bool fieldsSet = false;
    for (const Element &e : b.elements) {
        PageItem item;
        item.element = &e;
        item.rect = e.rect.translated(x0, y);
        switch (e.kind) {
        case ElementKind::Label:
            item.text = e.text;
            break;
        case ElementKind::Field:
            item.text = fieldText(e, r, scope);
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
                script.setFields(*run, r);
                fieldsSet = true;
            }
            item.text = script.evaluate(e);
            item.deferred = referencesPageCount(e);
            break;
        case ElementKind::Image:
            item.image = e.file.isEmpty() ? -1 : e.file.toInt();
            break;
        case ElementKind::Line:
        case ElementKind::Rectangle:
            break;
        }
        open.items.push_back(std::move(item));
    }
    y += b.height;
}

QString Report::Impl::fieldText(const Element &e, const std::vector<QVariant> &r, const Totals *scope)
{
    if (e.aggregate == u"count")
        return formatValue(scope ? scope->count : 0, e.format);
    if (e.aggregate == u"sum") {
        const int i = summed.value(e.text.toLower(), -1);
        return formatValue(scope && i >= 0 ? scope->sums[static_cast<std::size_t>(i)] : 0.0, e.format);
    }
    return formatValue(value(r, e.text), e.format);
}

/// A field's value in row `r` of the current section; nothing once the sections are done.
QVariant Report::Impl::value(const std::vector<QVariant> &r, const QString &field)
{
    const SectionRun *run = currentSection();
    if (!run)
        return {};
    const int c = run->columnOf.value(field.toLower(), -1);
    return c >= 0 && static_cast<std::size_t>(c) < r.size() ? r[static_cast<std::size_t>(c)] : QVariant();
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
    // Between stuck scripts as well; no longer once the PDF is written.
    setKeepGoing(
        [&] { return !progress || progress(d->rowsTotal > 0 ? d->rowsDone * kHalf / d->rowsTotal : 0, 2 * kHalf); });
    const std::shared_ptr<void> unset(nullptr, [this](void *) { setKeepGoing({}); });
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

QStringList Report::stoppedScripts() const { return d->script.stoppedNames(); }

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
