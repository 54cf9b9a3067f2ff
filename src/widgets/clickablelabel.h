#pragma once

#include <QLabel>

namespace klusvel {

/// A label that reports a click of the left mouse button, for pictures and texts that act as links.
class ClickableLabel final : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace klusvel
