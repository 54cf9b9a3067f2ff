#include "reports/designercanvas.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QFileInfo>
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
    connect(doc, &LayoutDocument::layoutChanged, this, &DesignerCanvas::relayout);
    connect(doc, &LayoutDocument::selectionChanged, this, qOverload<>(&QWidget::update));
    setObjectName(QStringLiteral("DesignerCanvas"));
    setAcceptDrops(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

int DesignerCanvas::bandAtPoint(QPointF p, QPointF *inBand) const
{
    // m_tops holds where each band's strip starts and, last, where the last band ends.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), p.y());
    const int band = static_cast<int>(it - m_tops.begin()) - 1;
    if (p.y() < 0 || band < 0 || band >= m_d->bandCount())
        return -1;
    if (inBand)
        *inBand = QPointF((p.x() - kGutter) / kScale, std::max(0.0, (p.y() - bandTop(band)) / kScale));
    return band;
}

QRectF DesignerCanvas::screenRect(int band, const QRectF &r) const
{
    return QRectF(kGutter + r.x() * kScale, bandTop(band) + r.y() * kScale, r.width() * kScale, r.height() * kScale);
}

ElementRef DesignerCanvas::elementAt(QPointF p) const
{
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
    return QSize(kGutter + static_cast<int>(width * kScale) + 20, static_cast<int>(m_tops.back()) + 40);
}

void DesignerCanvas::relayout()
{
    m_tops.assign(1, 0.0);
    m_tops.reserve(static_cast<std::size_t>(m_d->bandCount()) + 1);
    for (int i = 0; i < m_d->bandCount(); ++i)
        m_tops.push_back(m_tops.back() + kCaption + m_d->bandAt(i).height * kScale);
    resize(sizeHint());
    update();
}

void DesignerCanvas::editText(ElementRef ref)
{
    if (!ref.isValid())
        return;
    const Element &e = m_d->bandAt(ref.band).elements[static_cast<std::size_t>(ref.element)];
    if (e.kind != ElementKind::Label && e.kind != ElementKind::Expression && e.kind != ElementKind::Field)
        return;
    finishEditing();
    auto *edit = new QLineEdit(e.text, this);
    edit->setObjectName(QStringLiteral("InlineEditor"));
    edit->setGeometry(screenRect(ref.band, e.rect).toRect().adjusted(0, 0, 40, 4));
    edit->selectAll();
    edit->show();
    edit->setFocus();
    m_editor = edit;
    m_edited = ref;
    connect(edit, &QLineEdit::editingFinished, this, &DesignerCanvas::finishEditing);
}

void DesignerCanvas::finishEditing()
{
    QLineEdit *edit = m_editor;
    if (!edit)
        return;
    m_editor = nullptr;
    edit->hide();
    edit->deleteLater();
    // The element may have gone meanwhile (an undo); then the text has nowhere to go.
    const ElementRef ref = m_edited;
    if (ref.band >= m_d->bandCount() || ref.element >= static_cast<int>(m_d->bandAt(ref.band).elements.size()))
        return;
    Element changed = m_d->elementAt(ref);
    if (changed.text != edit->text()) {
        changed.text = edit->text();
        m_d->setElement(ref, changed, QStringLiteral("Tekst"));
    }
}

void DesignerCanvas::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(event->rect(), palette().base());
    const double width =
        m_d->layout().pageSizePoints().width() - m_d->layout().margins.left() - m_d->layout().margins.right();
    // Only the bands in view: a long layout costs no more to draw than a short one.
    int first = bandAtPoint(QPointF(0, event->rect().top()));
    if (first < 0)
        first = event->rect().top() < 0 ? 0 : m_d->bandCount();
    int last = bandAtPoint(QPointF(0, event->rect().bottom()));
    if (last < 0)
        last = m_d->bandCount() - 1;
    // Elements taller than their band reach into the bands under it.
    int from = first;
    while (from > 0 && first - from < 50)
        --from;
    for (int b = from; b <= last; ++b) {
        const Band &band = m_d->bandAt(b);
        const double top = bandTop(b);
        const QRectF area(kGutter, top, width * kScale, band.height * kScale);
        if (b >= first) {
            p.fillRect(QRectF(0, top - kCaption, kGutter + area.width(), kCaption),
                       b == m_d->currentBand() ? QColor(190, 205, 235) : QColor(225, 230, 240));
            p.setPen(Qt::darkGray);
            // The caption in the window's own font, whatever the band above last drew with.
            p.setFont(font());
            QString caption = bandCaption(band);
            const int section = m_d->sectionOf(b);
            if (section >= 0 && band.kind == BandKind::Detail) {
                const rpt::Section &sec = m_d->layout().sections[static_cast<std::size_t>(section)];
                caption += QStringLiteral(" (") + (sec.query.isEmpty() ? sec.source : QStringLiteral("SQL")) + u')';
            }
            p.drawText(QRectF(4, top - kCaption, kGutter + area.width(), kCaption), Qt::AlignVCenter, caption);
            // The grid.
            p.setPen(QColor(220, 220, 220));
            for (double x = 0; x < width; x += kGrid * 4)
                p.drawLine(QPointF(area.left() + x * kScale, area.top()),
                           QPointF(area.left() + x * kScale, area.bottom()));
            p.setPen(Qt::gray);
            p.drawRect(area);
        }
        for (int e = 0; e < static_cast<int>(band.elements.size()); ++e)
            paintElement(p, ElementRef{b, e});
    }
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
    if (m_dragging && m_resizing && ref == m_d->selection())
        r = screenRect(ref.band, m_dragRect);
    else if (m_dragging && selected && !m_resizing)
        r = screenRect(ref.band, el.rect.translated(m_dragRect.topLeft() - m_startRect.topLeft()));
    p.setPen(selected ? QPen(Qt::blue, 2) : QPen(QColor(150, 150, 190), 1, Qt::DotLine));
    p.drawRect(r);
    QFont f(el.fontFamily);
    f.setPointSizeF(el.fontSize * kScale * 0.75);
    f.setBold(el.bold);
    f.setItalic(el.italic);
    p.setFont(f);
    p.setPen(Qt::black);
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
        p.drawLine(r.topLeft(), r.bottomRight());
    } else if (el.kind == ElementKind::Rectangle) {
        p.setPen(QPen(Qt::black, std::max(1.0, el.pen * kScale)));
        p.drawRect(r);
    } else {
        p.drawText(r, static_cast<int>(el.align | Qt::AlignVCenter), text);
    }
    if (ref == m_d->selection())
        p.fillRect(QRectF(r.right() - 4, r.bottom() - 4, 8, 8), Qt::blue);
}

void DesignerCanvas::mousePressEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    QPointF inBand;
    const int band = bandAtPoint(pos, &inBand);
    if (tool && band >= 0) {
        const ElementKind kind = *tool;
        tool.reset();
        const ElementRef ref = m_d->addElement(band, kind, inBand);
        editText(ref);
        return;
    }
    const ElementRef hit = elementAt(pos);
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
        m_d->selectBand(band);
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        m_d->toggleSelected(hit);
        return;
    }
    const QRectF r = screenRect(hit.band, m_d->bandAt(hit.band).elements[static_cast<std::size_t>(hit.element)].rect);
    m_resizing = QRectF(r.right() - 6, r.bottom() - 6, 12, 12).contains(pos);
    // A press on one of several selected elements drags them all; a resize is of one.
    if (m_resizing || !m_d->isSelected(hit) || m_d->selectedElements().size() < 2)
        m_d->select(hit);
    m_dragging = true;
    m_grabbed = hit;
    m_pressed = pos;
    m_dragRect = m_d->bandAt(hit.band).elements[static_cast<std::size_t>(hit.element)].rect;
    m_startRect = m_dragRect;
}

void DesignerCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF delta = (event->position() - m_pressed) / kScale;
    if (m_bandDrag >= 0) {
        m_bandHeight = std::max(0.0, snap(m_d->bandAt(m_bandDrag).height + delta.y()));
        update();
        return;
    }
    if (!m_dragging) {
        setCursor(bandEdgeAt(event->position()) >= 0 && !elementAt(event->position()).isValid() ? Qt::SizeVerCursor
                                                                                                : Qt::ArrowCursor);
        return;
    }
    if (m_resizing) {
        m_dragRect.setWidth(std::max(kGrid, snap(m_startRect.width() + delta.x())));
        m_dragRect.setHeight(std::max(0.0, snap(m_startRect.height() + delta.y())));
    } else {
        m_dragRect.moveTo(std::max(0.0, snap(m_startRect.x() + delta.x())),
                          std::max(0.0, snap(m_startRect.y() + delta.y())));
    }
    update();
}

void DesignerCanvas::mouseReleaseEvent(QMouseEvent *)
{
    if (m_bandDrag >= 0) {
        const int band = std::exchange(m_bandDrag, -1);
        m_d->setBandHeight(band, m_bandHeight);
        update();
        return;
    }
    if (!m_dragging)
        return;
    m_dragging = false;
    const ElementRef ref = m_d->selection();
    if (!m_resizing && m_d->selectedElements().size() > 1) {
        if (m_dragRect == m_startRect)
            m_d->select(m_grabbed); // a click without a move picks the one element
        else
            m_d->moveSelected(m_dragRect.topLeft() - m_startRect.topLeft());
    } else if (ref.isValid() && m_dragRect != m_startRect) {
        Element e = m_d->bandAt(ref.band).elements[static_cast<std::size_t>(ref.element)];
        e.rect = m_dragRect;
        m_d->setElement(ref, e, m_resizing ? QStringLiteral("Grootte") : QStringLiteral("Verplaatsen"));
    }
    update();
}

void DesignerCanvas::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete)
        m_d->removeSelected();
    else
        QWidget::keyPressEvent(event);
}

void DesignerCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(kFieldMime) || event->mimeData()->hasFormat(kFormulaMime))
        event->acceptProposedAction();
}

void DesignerCanvas::dragMoveEvent(QDragMoveEvent *event)
{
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
        m_d->dropField(band, inBand, dropped.section(u'.', 0, 0), dropped.section(u'.', 1));
    }
    event->acceptProposedAction();
}

void DesignerCanvas::mouseDoubleClickEvent(QMouseEvent *event) { editText(elementAt(event->position())); }

} // namespace klusvel
