#pragma once

#include <vector>

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <QStringList>

#include "data/errors.h"

namespace klusvel::rpt {

/*
 * Report layouts are stored as XML, version 1 (file extension ".QR2"/".qr2"):
 *
 *   <klusvel-layout version="1">
 *     <page size="A4" orientation="portrait|landscape" left="42" top="42" right="42" bottom="42"/>
 *     <band type="title" height="60"> elements </band>
 *     <band type="page-header" height="20"> ... </band>
 *     <section source="BonSource" sort="opdrachtgever;datum">
 *       <band type="group-header" field="monteur" height="18"> ... </band>
 *       <band type="detail" height="14"> ... </band>
 *       <band type="group-footer" field="monteur" height="18"> ... </band>
 *     </section>
 *     <band type="summary" height="30"> ... </band>
 *     <band type="page-footer" height="20"> ... </band>
 *   </klusvel-layout>
 *
 * Lengths are points (1/72 inch); element positions count from the top left of their band. Page
 * sizes are the names Qt's QPageSize knows by key ("A4", "A3", "Letter", ...).
 *
 * A section prints the rows of one data source (`BonSource`, `OpdrachtgeverSource`,
 * `OnderdeelSource`, `DagSource`, `TabSource`) in the source's own filter and order, or sorted by
 * the fields its optional attribute sort="field;field" names (ascending, the first outermost).
 * Instead of a source's rows a section can print those of its own query="SELECT ..." over the
 * local database: one reading statement, run on a read-only connection within a time limit, its
 * columns the section's fields. Sections print one after the other. Group bands break on a change
 * of their field's value; the order of the group headers is the nesting of the groups (first =
 * outermost).
 *
 * Elements:
 *   <label      x y w h [font attributes]>text</label>
 *   <field      x y w h [format] [aggregate="sum|count"] [font attributes]>field name</field>
 *   <expression x y w h [format] [font attributes]>JavaScript expression</expression>
 *   <image      x y w h [name="ImageLogo"] [file="path"]/>
 *   <line       x y w h [pen="0.5"]/>          (from the top left to the bottom right corner)
 *   <rectangle  x y w h [pen="0.5"]/>
 *   <checkbox   x y w h>field name</checkbox>  (ticked when the value is true or non-zero)
 * Font attributes: font="DejaVu Sans" size="9" bold="1" italic="1"
 *   align="left|center|right" (vertically always centred).
 * Formats: "" (as stored), "number:N" (Dutch "1.234,56" with N decimals), "integer", "date"
 *   ("YYYY-MM-DD" shown as "DD-MM-YYYY"), "hours" (decimal hours as hours:minutes).
 * Expressions see the fields of their section by name, the criteria labels (`RapportLabelMonteur`,
 * ...), `Page`, `PageCount`, and `sum("field")` and `count()` over the current group (in a group
 * footer) or over the whole report (elsewhere).
 */

inline constexpr int kLayoutVersion = 1;

/// The criteria labels that expressions can read by name.
inline constexpr const char *kCriteriaLabels[] = {
    "RapportLabeljaar",       "RapportLabelMaand",   "RapportLabelWeek",        "RapportLabelDatumVan",
    "RapportLabelDatumTot",   "RapportLabelMonteur", "RapportLabelProjectnr",   "RapportLabelOpdrachtgever",
    "RapportLabelOpdrachtNr", "RapportLabelCode",    "RapportLabelWerklocatie",
};

enum class BandKind { Title, PageHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };
enum class ElementKind { Label, Field, Expression, Image, Line, Rectangle, CheckBox };

QString bandKindName(BandKind kind);
QString elementKindName(ElementKind kind);

struct Element {
    ElementKind kind = ElementKind::Label;
    QString name;
    QRectF rect;
    QString text; ///< label text, field name or expression
    QString file; ///< picture of an image element
    QString format;
    QString aggregate;
    QString fontFamily = QStringLiteral("DejaVu Sans");
    double fontSize = 9;
    bool bold = false;
    bool italic = false;
    Qt::Alignment align = Qt::AlignLeft;
    double pen = 0.5;

    friend bool operator==(const Element &, const Element &) = default;
};

struct Band {
    BandKind kind = BandKind::Detail;
    double height = 14;
    QString field; ///< group bands: the field the group breaks on
    std::vector<Element> elements;

    friend bool operator==(const Band &, const Band &) = default;
};

struct Section {
    QString source = QStringLiteral("BonSource");
    std::vector<Band> bands; ///< group headers, detail, group footers
    /// The fields the rows are sorted by, outermost first, separated by ";" ("opdrachtgever;datum");
    /// empty: the source's own order. Rows that sort alike keep the source's order.
    QString sort;
    /// A query of the section's own over the local database (one SELECT, run read-only); when
    /// set, the section prints its rows instead of the source's.
    QString query;

    friend bool operator==(const Section &, const Section &) = default;
};

struct Layout {
    QPageSize::PageSizeId pageSize = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{42, 42, 42, 42};
    std::vector<Band> bands; ///< title, page header, summary, page footer
    std::vector<Section> sections;

    /// Page size in points, turned as the orientation says.
    QSizeF pageSizePoints() const;
    const Band *band(BandKind kind) const;
    Band *band(BandKind kind);

    friend bool operator==(const Layout &, const Layout &) = default;
};

/// The largest layout file read, and the most bands and elements a layout may hold: a layout is a
/// document users exchange, and one far beyond what anyone designs would only freeze the program.
inline constexpr qint64 kMaxLayoutBytes = 8 * 1024 * 1024;
inline constexpr int kMaxLayoutParts = 100000;
/// The most sections a layout may have: each reads its rows, so many would hold the program long.
inline constexpr int kMaxLayoutSections = 1000;

/// Reads a layout; throws Error with the reason when the file is missing, unreadable, too large,
/// not a layout or of a later version.
Layout loadLayout(const QString &path);

/// The error that says a layout cannot be used, in the user's words, with the reason `cause` gives.
Error unusableLayout(const QString &path, const Error &cause);

/// Reads a layout that is about to be used (run or edited); one that cannot be used throws
/// unusableLayout's error.
Layout loadUsableLayout(const QString &path);
Layout parseLayout(const QByteArray &xml);
QByteArray layoutXml(const Layout &layout);
/// Writes through a QSaveFile, so a failed write leaves the former file as it was.
void saveLayout(const Layout &layout, const QString &path);

/// The box an image of `picture` pixels gets inside `box`: the full width and the picture's
/// height with the top at the band's top, or, for a picture that is relatively taller, the full
/// height and the picture's width centred horizontally. Sizes round halves to even. An empty
/// picture leaves the box as it is.
QRectF fitLogo(const QRectF &box, const QSizeF &picture);

} // namespace klusvel::rpt
