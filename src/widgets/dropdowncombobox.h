#pragma once

#include <QComboBox>

namespace klusvel {

/// A combo box that announces its list opening, so the list can be filled just before it shows.
class DropDownComboBox final : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;

    void showPopup() override
    {
        emit dropDown();
        QComboBox::showPopup();
    }

signals:
    void dropDown();
};

} // namespace klusvel
