#pragma once

#include <QDialog>

namespace klusvel {

/// The calendar window; one instance lives from start-up to the end of the program.
class TFKalender final : public QDialog {
    Q_OBJECT

public:
    explicit TFKalender(QWidget *parent = nullptr) : QDialog(parent) { setObjectName(QStringLiteral("FKalender")); }
};

inline TFKalender *FKalender = nullptr;

} // namespace klusvel
