#pragma once

#include <optional>
#include <vector>

#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "reports/layout.h"
#include "reports/layoutdocument.h"
#include "reports/reporttext.h"

class QPainter;

namespace klusvel {

namespace designer {

inline constexpr double kScale = 1.3; // screen pixels per point
inline constexpr int kGutter = 110;   // room for the band captions
inline constexpr int kCaption = 16;   // the caption strip above each band
inline const QString kFieldMime = QStringLiteral("application/x-klusvel-field");
inline const QString kFormulaMime = QStringLiteral("application/x-klusvel-formula");

} // namespace designer

/// The drawing of the bands and their elements, and what the mouse does on it: every edit goes
/// to the layout document, and the drawing follows the document's signals.
class DesignerCanvas final : public QWidget {
public:
    DesignerCanvas(LayoutDocument *doc, QWidget *parent);

    std::optional<rpt::ElementKind> tool;

    /// The top of a band's drawing area (under its caption strip), in pixels.
    double bandTop(int band) const { return m_tops.at(static_cast<std::size_t>(band)) + designer::kCaption; }

    /// The band under a point, with the point in band coordinates (points). A band owns its
    /// caption strip and its area.
    int bandAtPoint(QPointF p, QPointF *inBand = nullptr) const;

    QRectF screenRect(int band, const QRectF &r) const;
    /// Where a press grabs the resize handle of an element drawn at `r`.
    static QRectF handleArea(const QRectF &r);

    ElementRef elementAt(QPointF p) const;

    /// The band whose bottom edge lies under a point, or -1: dragging that edge sets its height.
    int bandEdgeAt(QPointF p) const;

    QSize sizeHint() const override;

    /// Follows a changed layout: the bands' places, once for all of them.
    void relayout();

    /// Opens an editor over an element for its text, as a newly placed element is opened.
    void editText(ElementRef ref);
    /// The company logo that the element named "ImageLogo" shows, as the report shows it.
    void setLogo(const QString &path) { m_logo = path; }
    /// Takes the text of an open editor into its element and closes the editor.
    void finishEditing();

protected:
    void paintEvent(QPaintEvent *event) override;

    void paintElement(QPainter &p, ElementRef ref);

    void mousePressEvent(QMouseEvent *event) override;

    void mouseMoveEvent(QMouseEvent *event) override;

    void mouseReleaseEvent(QMouseEvent *) override;

    void mouseDoubleClickEvent(QMouseEvent *event) override;

    void keyPressEvent(QKeyEvent *event) override;

    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    /// Draws the text of a text, field, formula or check box element as the report sets it.
    void drawText(QPainter &p, const QRectF &r, const rpt::Element &el, const QString &text);
    /// The picture of an image element, read once: the company logo for the logo's element, as the
    /// report has it (`logo` says so); a null image when it has none or it cannot be read.
    const QImage &pictureOf(const rpt::Element &el, bool *logo);
    const QImage &pictureFile(const QString &path);

    static constexpr double kEdge = 3;        // how near the bottom edge of a band a press grabs it
    static constexpr int kPictureSide = 1600; // how near the bottom edge of a band a press grabs it

    LayoutDocument *m_d;
    std::vector<double> m_tops{0.0};
    bool m_dragging = false;
    bool m_resizing = false;
    int m_bandDrag = -1;
    double m_bandHeight = 0;
    ElementRef m_grabbed;
    QPointF m_pressed;
    QRectF m_dragRect, m_startRect;
    QPointer<QLineEdit> m_editor;
    rpt::TextPainter m_texts;
    QHash<QString, QImage> m_pictures;
    QString m_logo;
    ElementRef m_edited;
};

} // namespace klusvel
