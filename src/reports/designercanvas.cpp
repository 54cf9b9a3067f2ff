/*
 * Draws a report layout held by a LayoutDocument as a column of band strips, and turns mouse,
 * keyboard and drag-and-drop input into edits of that document. relayout rebuilds m_tops, the
 * vertical offsets of the strips, whenever the document reports a layout change. bandAtPoint,
 * bandEdgeAt and elementAt map screen points back to bands and elements through m_tops, and
 * screenRect maps element rectangles in points to the screen. A press starts one of three
 * gestures: placing the chosen tool, dragging a band's bottom edge, or moving or resizing
 * elements. That state lives in m_bandDrag, m_dragging and m_resizing until the release commits it
 * to the document. Texts are edited in a temporary QLineEdit that finishEditing writes back.
 */
#include "reports/designercanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace klusvel {

using rpt::Band;
using rpt::BandKind;
using rpt::Element;
using rpt::ElementKind;
using namespace designer;

DesignerCanvas::DesignerCanvas(LayoutDocument *doc, QWidget *parent) : QWidget(parent), m_d(doc)
{
    // Every layout change rebuilds the strip offsets and the size; a selection change only needs a
    // repaint, since no geometry moves.
    connect(doc, &LayoutDocument::layoutChanged, this, &DesignerCanvas::relayout);
    connect(doc, &LayoutDocument::selectionChanged, this, qOverload<>(&QWidget::update));
    setObjectName(QStringLiteral("DesignerCanvas"));
    setAcceptDrops(true);
    // Mouse tracking delivers moves with no button held, which mouseMoveEvent uses to change the
    // cursor over handles and band edges.
    setMouseTracking(true);
    // StrongFocus lets the canvas take the focus by click or by tab, so it receives Delete, Enter
    // and the arrows.
    setFocusPolicy(Qt::StrongFocus);
}

int DesignerCanvas::bandAtPoint(QPointF p, QPointF *inBand) const
{
    // m_tops holds where each band's strip starts and, last, where the last band ends.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), p.y());
    // upper_bound finds the first strip start above y, so the band is the one before it. With tops
    // {0, 50, 120}, y 60 gives band 1; y 130 gives 2, which is past the last band and so returns
    // -1.
    const int band = static_cast<int>(it - m_tops.begin()) - 1;
    if (p.y() < 0 || band < 0 || band >= m_d->bandCount())
        return -1;
    // The result is in layout points relative to the band's area. A point on the caption above
    // bandTop clamps to y 0; x is not clamped and is negative in the gutter.
    if (inBand)
        *inBand = QPointF((p.x() - kGutter) / kScale, std::max(0.0, (p.y() - bandTop(band)) / kScale));
    return band;
}

// A 12-pixel square centred on the bottom-right corner: two pixels wider on each side than the
// 8-pixel handle paintElement draws, so the handle is easier to hit.
QRectF DesignerCanvas::handleArea(const QRectF &r) { return QRectF(r.right() - 6, r.bottom() - 6, 12, 12); }

QRectF DesignerCanvas::screenRect(int band, const QRectF &r) const
{
    return QRectF(kGutter + r.x() * kScale, bandTop(band) + r.y() * kScale, r.width() * kScale, r.height() * kScale);
}

ElementRef DesignerCanvas::elementAt(QPointF p) const
{
    // The search runs from the last band and element back, the reverse of paint order, so the
    // element drawn on top is the one hit. The 3-pixel margin lets thin lines be caught.
    for (int b = m_d->bandCount(); b-- > 0;) {
        const auto &els = m_d->bandAt(b).elements;
        for (int e = static_cast<int>(els.size()); e-- > 0;)
            if (screenRect(b, els[static_cast<std::size_t>(e)].rect).adjusted(-3, -3, 3, 3).contains(p))
                return {b, e};
    }
    return {};
}

int DesignerCanvas::bandEdgeAt(QPointF p) const
{
    if (p.x() < kGutter)
        return -1;
    // The band kEdge pixels higher is checked too, so a point just below a band's bottom, already
    // in the next strip's caption, still finds that edge.
    for (int b : {bandAtPoint(p), bandAtPoint(p - QPointF(0, kEdge))}) {
        if (b < 0)
            continue;
        const double bottom = bandTop(b) + m_d->bandAt(b).height * kScale;
        if (std::abs(p.y() - bottom) <= kEdge)
            return b;
    }
    return -1;
}

QSize DesignerCanvas::sizeHint() const
{
    const double width =
        m_d->layout().pageSizePoints().width() - m_d->layout().margins.left() - m_d->layout().margins.right();
    // The width is the printable width (page width minus both margins) scaled, plus the gutter and
    // 20 pixels; the height is the end of the last strip plus 40.
    return QSize(kGutter + static_cast<int>(width * kScale) + 20, static_cast<int>(m_tops.back()) + 40);
}

void DesignerCanvas::relayout()
{
    // Each strip is the caption plus the band's height times kScale. Bands of 20 and 30 points
    // give {0, kCaption + 20*kScale, 2*kCaption + 50*kScale}.
    m_tops.assign(1, 0.0);
    m_tops.reserve(static_cast<std::size_t>(m_d->bandCount()) + 1);
    for (int i = 0; i < m_d->bandCount(); ++i)
        m_tops.push_back(m_tops.back() + kCaption + m_d->bandAt(i).height * kScale);
    // Resizing to the new hint keeps the widget's own size in step with the layout after every
    // change.
    resize(sizeHint());
    update();
}

void DesignerCanvas::editText(ElementRef ref)
{
    if (!ref.isValid())
        return;
    const Element &e = m_d->bandAt(ref.band).elements[static_cast<std::size_t>(ref.element)];
    // Only kinds whose shown text is what the user types get an editor; lines, rectangles,
    // pictures and check boxes are passed over.
    if (e.kind != ElementKind::Label && e.kind != ElementKind::Expression && e.kind != ElementKind::Field)
        return;
    // Any editor still open is committed first, so at most one inline editor exists at a time.
    finishEditing();
    auto *edit = new QLineEdit(e.text, this);
    edit->setObjectName(QStringLiteral("InlineEditor"));
    // The editor sits over the element on screen, 40 pixels wider and 4 taller, so a short box
    // still leaves room to type.
    edit->setGeometry(screenRect(ref.band, e.rect).toRect().adjusted(0, 0, 40, 4));
    edit->selectAll();
    edit->show();
    edit->setFocus();
    m_editor = edit;
    m_edited = ref;
    // editingFinished comes on Return or when the editor loses focus, and both commit through
    // finishEditing.
    connect(edit, &QLineEdit::editingFinished, this, &DesignerCanvas::finishEditing);
}

void DesignerCanvas::finishEditing()
{
    QLineEdit *edit = m_editor;
    if (!edit)
        return;
    // m_editor is cleared before hiding, because hiding can take the focus away and emit
    // editingFinished again; that second call then returns at once.
    m_editor = nullptr;
    edit->hide();
    // deleteLater keeps the editor alive for the text read below and for the rest of the signal
    // that called this.
    edit->deleteLater();
    // The element may have gone meanwhile (an undo); then the text has nowhere to go.
    const ElementRef ref = m_edited;
    if (ref.band >= m_d->bandCount() || ref.element >= static_cast<int>(m_d->bandAt(ref.band).elements.size()))
        return;
    Element changed = m_d->elementAt(ref);
    if (changed.text != edit->text()) {
        changed.text = edit->text();
        // The element is written only when its text differs, so a commit without a change leaves
        // the document alone.
        m_d->setElement(ref, changed, QStringLiteral("Tekst"));
    }
}

void DesignerCanvas::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // The page is paper: white under any desktop theme, as the preview draws it, with the
    // elements' fixed dark ink on it.
    p.fillRect(event->rect(), Qt::white);
    const double width =
        m_d->layout().pageSizePoints().width() - m_d->layout().margins.left() - m_d->layout().margins.right();
    // Only the bands in view: a long layout costs no more to draw than a short one.
    int first = bandAtPoint(QPointF(0, event->rect().top()));
    // With no band at the exposed top, a point above the canvas means starting at band 0; a point
    // below every strip means drawing no captions at all.
    if (first < 0)
        first = event->rect().top() < 0 ? 0 : m_d->bandCount();
    int last = bandAtPoint(QPointF(0, event->rect().bottom()));
    // With no band at the exposed bottom, the area reaches past the last strip, so drawing runs to
    // the last band.
    if (last < 0)
        last = m_d->bandCount() - 1;
    // Elements taller than their band reach into the bands under it.
    int from = first;
    // Up to 50 bands above the first visible one are walked as well, but only their elements are
    // drawn.
    while (from > 0 && first - from < 50)
        --from;
    for (int b = from; b <= last; ++b) {
        const Band &band = m_d->bandAt(b);
        const double top = bandTop(b);
        const QRectF area(kGutter, top, width * kScale, band.height * kScale);
        if (b >= first) {
            p.fillRect(QRectF(0, top - kCaption, kGutter + area.width(), kCaption),
                       b == m_d->currentBand() ? QColor(190, 205, 235) : QColor(225, 230, 240));
            p.setPen(Qt::black);
            // The caption in the window's own font, whatever the band above last drew with.
            p.setFont(font());
            QString caption = bandCaption(band);
            const int section = m_d->sectionOf(b);
            // A Detail band of a section names its data in the caption: the section's source, or
            // SQL when the section has its own query.
            if (section >= 0 && band.kind == BandKind::Detail) {
                const rpt::Section &sec = m_d->layout().sections[static_cast<std::size_t>(section)];
                caption += QStringLiteral(" (") + (sec.query.isEmpty() ? sec.source : QStringLiteral("SQL")) + u')';
            }
            p.drawText(QRectF(4, top - kCaption, kGutter + area.width(), kCaption), Qt::AlignVCenter, caption);
            // The grid.
            p.setPen(QColor(220, 220, 220));
            // A vertical grid line is drawn every four grid steps across the printable width.
            for (double x = 0; x < width; x += kGrid * 4)
                p.drawLine(QPointF(area.left() + x * kScale, area.top()),
                           QPointF(area.left() + x * kScale, area.bottom()));
            p.setPen(Qt::gray);
            p.drawRect(area);
        }
        for (int e = 0; e < static_cast<int>(band.elements.size()); ++e)
            paintElement(p, ElementRef{b, e});
    }
    // While a band edge is dragged, a dashed line marks the height the band will get on release.
    if (m_bandDrag >= 0) {
        const double bottom = bandTop(m_bandDrag) + m_bandHeight * kScale;
        p.setPen(QPen(Qt::blue, 1, Qt::DashLine));
        p.drawLine(QPointF(kGutter, bottom), QPointF(kGutter + width * kScale, bottom));
    }
}

void DesignerCanvas::paintElement(QPainter &p, ElementRef ref)
{
    const Element &el = m_d->bandAt(ref.band).elements[static_cast<std::size_t>(ref.element)];
    QRectF r = screenRect(ref.band, el.rect);
    const bool selected = m_d->isSelected(ref);
    // During a resize only the primary selection follows m_dragRect. During a move every selected
    // element is shifted by the drag's offset from its start, so a group drag shows as one.
    if (m_dragging && m_resizing && ref == m_d->selection())
        r = screenRect(ref.band, m_dragRect);
    else if (m_dragging && selected && !m_resizing)
        r = screenRect(ref.band, el.rect.translated(m_dragRect.topLeft() - m_startRect.topLeft()));
    // This text is shown when no picture is drawn: fields in brackets, expressions in braces, and
    // an image by its name, its file's name or "(afbeelding)".
    QString text = el.text;
    if (el.kind == ElementKind::Field)
        text = u'[' + el.text + u']';
    else if (el.kind == ElementKind::Expression)
        text = u'{' + el.text + u'}'; // marks an element that carries a script
    else if (el.kind == ElementKind::Image)
        text = el.name.isEmpty() ? (el.file.isEmpty() ? QStringLiteral("(afbeelding)") : QFileInfo(el.file).fileName())
                                 : el.name;
    else if (el.kind == ElementKind::CheckBox)
        text = QStringLiteral("☐ ") + el.text;
    if (el.kind == ElementKind::Line) {
        p.setPen(QPen(Qt::black, std::max(1.0, el.pen * kScale)));
        // A line runs along the rect's diagonal from top-left to bottom-right; its pen, like a
        // rectangle's, is never thinner than one pixel.
        p.drawLine(r.topLeft(), r.bottomRight());
    } else if (el.kind == ElementKind::Rectangle) {
        p.setPen(QPen(Qt::black, std::max(1.0, el.pen * kScale)));
        p.drawRect(r);
    } else {
        bool logo = false;
        const QImage &picture = pictureOf(el, &logo);
        // A picture stretched over its box, as the report prints it; the logo fitted into its box.
        if (!picture.isNull())
            p.drawImage(logo ? rpt::fitLogo(r, picture.size()) : r, picture);
        else
            drawText(p, r, el, text);
    }
    // The outline over a picture, so that a selected one shows as selected.
    p.setPen(selected ? QPen(Qt::blue, 2) : QPen(QColor(150, 150, 190), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    // The filled square marks only the primary selection, the element a resize acts on.
    if (ref == m_d->selection())
        p.fillRect(QRectF(r.right() - 4, r.bottom() - 4, 8, 8), Qt::blue);
}

void DesignerCanvas::drawText(QPainter &p, const QRectF &r, const Element &el, const QString &text)
{
    // Through the report's own text painter, scaled to the designer's points: a text is set and
    // cut off at the element's edges as the preview and the PDF do it.
    const double s = kScale * 72.0 / logicalDpiY();
    // save and restore keep the scale and pen from reaching the outline that paintElement draws
    // next.
    p.save();
    p.setPen(Qt::black);
    p.scale(s, s);
    m_texts.draw(p, QRectF(r.topLeft() / s, r.size() / s), el, text, 0);
    p.restore();
}

const QImage &DesignerCanvas::pictureOf(const Element &el, bool *logo)
{
    // For a non-image, the returned reference points at this one null image.
    static const QImage none;
    *logo = false;
    if (el.kind != ElementKind::Image)
        return none;
    // An element named ImageLogo shows the file m_logo when that is set, fitted rather than
    // stretched. If that file gives no picture, the element's own file is tried instead.
    if (el.name == u"ImageLogo" && !m_logo.isEmpty()) {
        const QImage &picture = pictureFile(m_logo);
        *logo = !picture.isNull();
        if (*logo)
            return picture;
    }
    return el.file.isEmpty() ? none : pictureFile(el.file);
}

const QImage &DesignerCanvas::pictureFile(const QString &path)
{
    // Pictures are cached per path, failures included, so a file that cannot be read is tried and
    // reported once rather than on every paint.
    auto it = m_pictures.find(path);
    if (it == m_pictures.end()) {
        // A picture of any size from anywhere: read no larger than the designer can show, and one
        // that cannot be read shows the file's name.
        QImageReader reader(path);
        // Auto-transform applies the orientation stored in the file before the size is taken.
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // Only an image larger than kPictureSide on either side is scaled down, keeping its
        // proportions. reader.size() comes from the header, before any pixels are decoded.
        if (size.isValid() && (size.width() > kPictureSide || size.height() > kPictureSide))
            reader.setScaledSize(size.scaled(kPictureSide, kPictureSide, Qt::KeepAspectRatio));
        QImage picture = reader.read();
        if (picture.isNull())
            std::fprintf(stderr, "klusvel: picture of a layout not shown: %s: %s\n", qPrintable(path),
                         qPrintable(reader.errorString()));
        it = m_pictures.insert(path, picture);
    }
    return *it;
}

void DesignerCanvas::mousePressEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    QPointF inBand;
    const int band = bandAtPoint(pos, &inBand);
    // With a tool chosen, a press inside a band places one element there and the tool is cleared;
    // a text element opens straight into editing.
    if (tool && band >= 0) {
        const ElementKind kind = *tool;
        tool.reset();
        const ElementRef ref = m_d->addElement(band, kind, inBand);
        editText(ref);
        return;
    }
    // The selected element's handle wins over a neighbour lying under it.
    const ElementRef selected = m_d->selection();
    // The handle is tested against the selection first, because its square reaches past the
    // element into space a neighbour may occupy.
    const bool onHandle =
        selected.isValid() && handleArea(screenRect(selected.band, m_d->elementAt(selected).rect)).contains(pos);
    const ElementRef hit = onHandle ? selected : elementAt(pos);
    if (!hit.isValid()) {
        const int edge = bandEdgeAt(pos);
        if (edge >= 0) {
            // The band's bottom edge: dragged, it sets the band's height, empty or not.
            m_d->selectBand(edge);
            m_bandDrag = edge;
            m_bandHeight = m_d->bandAt(edge).height;
            m_pressed = pos;
            return;
        }
        // A press on empty space selects the band under it; band may be -1 here, for a point
        // outside every strip.
        m_d->selectBand(band);
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl adds the hit element to the selection or removes it, without starting a drag.
        m_d->toggleSelected(hit);
        return;
    }
    m_resizing = onHandle || handleArea(screenRect(hit.band, m_d->elementAt(hit).rect)).contains(pos);
    // A press on one of several selected elements drags them all; a resize is of one.
    if (m_resizing || !m_d->isSelected(hit) || m_d->selectedElements().size() < 2)
        m_d->select(hit);
    // m_startRect keeps the rect at press time, and every move recomputes m_dragRect from it and
    // the total offset.
    m_dragging = true;
    m_grabbed = hit;
    m_pressed = pos;
    m_dragRect = m_d->bandAt(hit.band).elements[static_cast<std::size_t>(hit.element)].rect;
    m_startRect = m_dragRect;
}

void DesignerCanvas::mouseMoveEvent(QMouseEvent *event)
{
    // The offset is in layout points from the press, not from the previous move, so snapping never
    // adds up errors.
    const QPointF delta = (event->position() - m_pressed) / kScale;
    if (m_bandDrag >= 0) {
        // The new height is the stored height plus the total offset, snapped and kept at 0 or
        // more.
        m_bandHeight = std::max(0.0, snap(m_d->bandAt(m_bandDrag).height + delta.y()));
        update();
        return;
    }
    // With no gesture under way only the cursor changes: diagonal over the selected element's
    // handle, vertical over a band edge with no element under the pointer.
    if (!m_dragging) {
        const QPointF pos = event->position();
        const ElementRef selected = m_d->selection();
        if (selected.isValid() && handleArea(screenRect(selected.band, m_d->elementAt(selected).rect)).contains(pos))
            setCursor(Qt::SizeFDiagCursor);
        else
            setCursor(bandEdgeAt(pos) >= 0 && !elementAt(pos).isValid() ? Qt::SizeVerCursor : Qt::ArrowCursor);
        return;
    }
    if (m_resizing) {
        // A resize keeps the width at least one grid step and the height at 0 or more, both
        // snapped from the starting size.
        m_dragRect.setWidth(std::max(kGrid, snap(m_startRect.width() + delta.x())));
        m_dragRect.setHeight(std::max(0.0, snap(m_startRect.height() + delta.y())));
    } else {
        // A move snaps the new top-left and keeps it at 0 or more, so nothing passes its band's
        // top or left edge.
        m_dragRect.moveTo(std::max(0.0, snap(m_startRect.x() + delta.x())),
                          std::max(0.0, snap(m_startRect.y() + delta.y())));
    }
    update();
}

void DesignerCanvas::mouseReleaseEvent(QMouseEvent *)
{
    if (m_bandDrag >= 0) {
        // m_bandDrag is reset before the document changes, so the repaint that follows draws no
        // dashed line.
        const int band = std::exchange(m_bandDrag, -1);
        m_d->setBandHeight(band, m_bandHeight);
        update();
        return;
    }
    if (!m_dragging)
        return;
    m_dragging = false;
    const ElementRef ref = m_d->selection();
    // With several elements selected, m_dragRect only carries the grabbed element's offset, which
    // one moveSelected call applies to the whole selection.
    if (!m_resizing && m_d->selectedElements().size() > 1) {
        if (m_dragRect == m_startRect)
            m_d->select(m_grabbed); // a click without a move picks the one element
        else
            m_d->moveSelected(m_dragRect.topLeft() - m_startRect.topLeft());
    } else if (ref.isValid() && m_dragRect != m_startRect) {
        // A single element is written back only when its rect moved or changed size, named Grootte
        // for a resize and Verplaatsen for a move.
        Element e = m_d->bandAt(ref.band).elements[static_cast<std::size_t>(ref.element)];
        e.rect = m_dragRect;
        m_d->setElement(ref, e, m_resizing ? QStringLiteral("Grootte") : QStringLiteral("Verplaatsen"));
    }
    update();
}

void DesignerCanvas::keyPressEvent(QKeyEvent *event)
{
    const ElementRef selected = m_d->selection();
    QPointF step;
    switch (event->key()) {
    case Qt::Key_Delete:
        m_d->removeSelected();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter first places a pending tool's element at freeSpot in the current band; otherwise
        // it opens the selected element's text for editing.
        if (tool && m_d->currentBand() >= 0) {
            // A tool chosen by keyboard places its element in the current band.
            const ElementKind kind = *tool;
            tool.reset();
            editText(m_d->addElement(m_d->currentBand(), kind, m_d->freeSpot(m_d->currentBand())));
        } else if (selected.isValid()) {
            editText(selected);
        }
        return;
    case Qt::Key_Left:
        step = QPointF(-kGrid, 0);
        break;
    case Qt::Key_Right:
        step = QPointF(kGrid, 0);
        break;
    case Qt::Key_Up:
        step = QPointF(0, -kGrid);
        break;
    case Qt::Key_Down:
        step = QPointF(0, kGrid);
        break;
    default:
        break;
    }
    // Keys other than Delete, Enter and the arrows, and arrows with nothing selected, go on to
    // QWidget's handler.
    if (step.isNull() || !selected.isValid()) {
        QWidget::keyPressEvent(event); // the arrows scroll the page when nothing is selected
        return;
    }
    if (event->modifiers() & Qt::ShiftModifier) {
        // Shift and an arrow: the selected element one grid step larger or smaller.
        Element e = m_d->elementAt(selected);
        // The width never drops below one grid step and the height never below 0, so Shift-Left on
        // a one-step-wide element leaves it unchanged.
        e.rect.setWidth(std::max(kGrid, e.rect.width() + step.x()));
        e.rect.setHeight(std::max(0.0, e.rect.height() + step.y()));
        m_d->setElement(selected, e, QStringLiteral("Grootte"));
    } else {
        // Without Shift, the arrows move every selected element by one grid step.
        m_d->moveSelected(step);
    }
}

void DesignerCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    // Only the field and formula formats are accepted; any other dragged data is refused.
    if (event->mimeData()->hasFormat(kFieldMime) || event->mimeData()->hasFormat(kFormulaMime))
        event->acceptProposedAction();
}

void DesignerCanvas::dragMoveEvent(QDragMoveEvent *event)
{
    // The drop is offered only while the pointer is over a band's strip.
    if (bandAtPoint(event->position()) >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void DesignerCanvas::dropEvent(QDropEvent *event)
{
    QPointF inBand;
    const int band = bandAtPoint(event->position(), &inBand);
    if (band < 0)
        return;
    if (event->mimeData()->hasFormat(kFormulaMime)) {
        m_d->addElement(band, ElementKind::Expression, inBand,
                        QString::fromUtf8(event->mimeData()->data(kFormulaMime)));
    } else {
        const QString dropped = QString::fromUtf8(event->mimeData()->data(kFieldMime));
        // The field text is split at its first dot: "Klant.Naam" gives "Klant" and "Naam", "a.b.c"
        // gives "a" and "b.c", and with no dot the second part is empty.
        m_d->dropField(band, inBand, dropped.section(u'.', 0, 0), dropped.section(u'.', 1));
    }
    event->acceptProposedAction();
}

// editText ignores an invalid reference, so a double-click on empty space does nothing.
void DesignerCanvas::mouseDoubleClickEvent(QMouseEvent *event) { editText(elementAt(event->position())); }

} // namespace klusvel
