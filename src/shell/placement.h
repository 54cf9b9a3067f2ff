#pragma once

#include <QString>

namespace klusvel {

/// Names a control and puts it at a fixed place in its parent, as the main window lays them out.
template <typename W>
W *place(W *widget, const QString &name, int x, int y, int w, int h)
{
    widget->setObjectName(name);
    widget->setGeometry(x, y, w, h);
    return widget;
}

} // namespace klusvel
