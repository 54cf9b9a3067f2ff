/*
 * Makes a one-line QLabel whose text is wider than its contents paint that text elided at the
 * right and show the whole text as tooltip. elideWhenCut installs one event-filter object per
 * window, found again by its object name, which takes over only the paint and tooltip events of
 * labels that are cut at that moment.
 */
#include "widgets/elidedcaption.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace klusvel {

namespace {

/// Paints a cut caption elided and shows its whole text as tooltip; one watcher serves every
/// caption of its parent window.
class CaptionElider final : public QObject {
public:
    using QObject::QObject;

protected:
    // The cut check runs on each event, so a caption switches between elided and normal painting
    // by itself as its width or text changes.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *label = qobject_cast<QLabel *>(watched);
        if (!label || !isCaptionCut(*label))
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::Paint) {
            paintElided(*label);
            return true;
        }
        if (event->type() == QEvent::ToolTip) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), label->text(), label);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Replaces QLabel's own painting, drawing the text cut to the contents width with an ellipsis
    // at the right.
    static void paintElided(QLabel &label)
    {
        QPainter painter(&label);
        const QRect room = label.contentsRect();
        const QString shown = label.fontMetrics().elidedText(label.text(), Qt::ElideRight, room.width());
        label.style()->drawItemText(&painter, room, static_cast<int>(label.alignment()), label.palette(),
                                    label.isEnabled(), shown, label.foregroundRole());
    }
};

} // namespace

void elideWhenCut(QLabel &label)
{
    constexpr char kElider[] = "klusvelCaptionElider";
    // The filter is a direct child of the label's window, so it lives as long as the window and is
    // shared by that window's labels.
    QObject *owner = label.window();
    auto *elider = owner->findChild<CaptionElider *>(QLatin1String(kElider), Qt::FindDirectChildrenOnly);
    if (!elider) {
        elider = new CaptionElider(owner);
        elider->setObjectName(QLatin1String(kElider));
    }
    label.installEventFilter(elider);
}

bool isCaptionCut(const QLabel &label)
{
    // A word-wrapped label never counts as cut.
    return !label.wordWrap() && label.fontMetrics().horizontalAdvance(label.text()) > label.contentsRect().width();
}

} // namespace klusvel
