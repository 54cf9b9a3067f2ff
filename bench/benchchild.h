#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace klusvel::bench {

/// The child of `parent` (at any depth) named `name`, of type T: the controls of a window, found by
/// their names. A benchmark without the control it measures stops at once.
template <typename T>
T *child(const QObject &parent, const QString &name)
{
    T *found = parent.findChild<T *>(name);
    if (!found)
        qFatal("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return found;
}

template <typename T>
T *child(const QObject &parent, const char *name)
{
    return child<T>(parent, QString::fromLatin1(name));
}

} // namespace klusvel::bench
