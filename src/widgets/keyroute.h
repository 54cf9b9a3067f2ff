#pragma once

#include <functional>
#include <utility>

#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

#include "widgets/standarderror.h"

namespace klusvel {

/// The keys that open a picker from its field, for keyboard users: Space, Enter and F4.
inline bool isPickerKey(const QKeyEvent &key)
{
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (key.key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F4:
        return true;
    default:
        return false;
    }
}

/// The keyboard's way to what a click or double-click on a widget does: runs `work` when a key
/// that `accepts` takes is pressed in the widget; the key is used up when `work` returns true.
class KeyRoute final : public QObject {
public:
    KeyRoute(QWidget *widget, std::function<bool(const QKeyEvent &)> accepts, std::function<bool()> work)
        : QObject(widget), m_accepts(std::move(accepts)), m_work(std::move(work))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && m_accepts(*static_cast<QKeyEvent *>(event))) {
            // What the work throws stops here; the key it failed on goes no further.
            bool used = true;
            runGuarded([&] { used = m_work(); });
            if (used)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(const QKeyEvent &)> m_accepts;
    std::function<bool()> m_work;
};

// Runs `pick` on a click on a read-only picker field; Space, Enter and F4 do the same for keyboard
// users.
class PickerClick final : public QObject {
public:
    PickerClick(QWidget *field, std::function<void()> pick) : QObject(field), m_pick(std::move(pick))
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool click = event->type() == QEvent::MouseButtonRelease &&
                           static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        const bool key = event->type() == QEvent::KeyPress && isPickerKey(*static_cast<QKeyEvent *>(event));
        if (click || key) {
            runGuarded(m_pick);
            return key;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_pick;
};

/// Enter (either key) without Ctrl or Alt.
inline bool isEnterKey(const QKeyEvent &key)
{
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace klusvel
