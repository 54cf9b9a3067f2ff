#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include "reports/layout.h"

class QPainter;

namespace klusvel {
class Dataset;
}

namespace klusvel::rpt {

/// What a layout can bind to: the data sources by name, the criteria labels' captions by name and
/// the company logo for an image element named "ImageLogo".
struct Environment {
    std::map<QString, Dataset *> sources;
    QHash<QString, QString> labels;
    QString logoPath;
    /// How long one script of the layout may run before it is interrupted: short enough that the
    /// window is never kept waiting long.
    int scriptLimitMs = 400;
    /// How long the scripts of one run may take together; after that none runs any more.
    int scriptRunBudgetMs = 5000;
    /// How long the layout's own queries may take together.
    int queryRunBudgetMs = 20000;
    /// Asked every few milliseconds while the layout's own queries run, beside the window: false
    /// stops the report with SilentAbort ("Annuleren" of its progress dialog).
    std::function<bool()> keepGoing;
};

/// One element as placed on a page; lengths in points from the page's top left.
struct PageItem {
    const Element *element = nullptr;
    QRectF rect;
    QString text;
    bool checked = false;
    int image = -1;
    bool deferred = false; ///< shows the page count, filled in when the last page is known
};

struct Page {
    std::vector<PageItem> items;
};

/// One run of a layout: reads the rows of its sections through read-only queries of their own
/// (the shown tables' cursors do not move), lays out the pages, and paints or dumps them.
/// Expressions are compiled once when the run is made.
class Report final {
public:
    /// Throws Error when the layout names an unknown data source or field, or holds an expression
    /// that does not compile.
    Report(Layout layout, Environment env);
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    /// Lays out every page.
    void layOut();
    /// Lays out about `rows` more rows; returns true when the last page is done.
    bool layOutSome(int rows);
    /// Asked after each script that had to be stopped, while set: false stops the run with
    /// SilentAbort, so that a layout of many stuck scripts can be cancelled between them. Unset
    /// (an empty function) wherever no one can catch that, such as a timer's slot.
    void setKeepGoing(std::function<bool()> keepGoing);
    bool isDone() const;
    /// The rows laid out so far, of how many (known once the rows are read; 0 before).
    qint64 rowsLaidOut() const;
    qint64 rowCount() const;

    /// The pages laid out so far, the one being laid out included.
    int pageCount() const;
    /// One page as laid out. Finished pages are kept packed and unpacked here, so that a report of
    /// many thousands of pages holds little memory; the page count shows once it is known.
    Page page(int index) const;
    QSizeF pageSize() const { return m_layout.pageSizePoints(); }
    const Layout &layout() const { return m_layout; }

    /// Paints a page onto a painter whose device has `dotsPerPoint` pixels per point.
    void paint(QPainter &painter, int page, double dotsPerPoint) const;
    /// How far long work is (done of total); false stops it.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    /// Lays out what is left and writes every page; throws Error when the file cannot be written
    /// and SilentAbort when `progress` says stop (a former file of that name stays as it was in
    /// both cases).
    void writePdf(const QString &path, const Progress &progress = {});
    /// The laid-out pages as text, one line per element: page, element, rectangle, text.
    QString dump() const;

    /// The elements whose script ran too long and was interrupted, each named once, in the order
    /// met; they show kScriptStopped wherever they print.
    QStringList stoppedScripts() const;

    /// Texts found wider than their element while pages were painted (they print cut off at the
    /// element's edges): the first few described, and how many there were.
    QStringList clippedTexts() const;
    qint64 clippedCount() const;

private:
    struct Impl;
    Layout m_layout;
    std::vector<QImage> m_images;
    std::unique_ptr<Impl> d;
};

/// What an element whose script was interrupted shows.
inline const QString kScriptStopped = QStringLiteral("#Script afgebroken");

/// The text of a value in one of the layout's formats, in the program's Dutch notation.
QString formatValue(const QVariant &value, const QString &format);

} // namespace klusvel::rpt
