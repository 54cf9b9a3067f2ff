#include "widgets/focusinview.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollArea>

namespace klusvel {

void keepFocusInView(QScrollArea *area)
{
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget *, QWidget *now) {
        QWidget *content = area->widget();
        if (!now || !content || !content->isAncestorOf(now))
            return;
        // The box as a whole when the focus is in the line edit inside it.
        QWidget *parent = now->parentWidget();
        if (parent != content && (qobject_cast<QAbstractSpinBox *>(parent) || qobject_cast<QComboBox *>(parent)))
            now = parent;
        const QRect shown(now->mapTo(content, QPoint(0, 0)), now->size());
        area->ensureVisible(shown.center().x(), shown.center().y(), shown.width() / 2 + 8, shown.height() / 2 + 4);
    });
}

} // namespace klusvel
