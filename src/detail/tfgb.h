#pragma once

#include <QDialog>

namespace klusvel {

/// The parts window; one instance lives from start-up to the end of the program.
class TFGB final : public QDialog {
    Q_OBJECT

public:
    explicit TFGB(QWidget *parent = nullptr) : QDialog(parent) { setObjectName(QStringLiteral("FGB")); }
};

inline TFGB *FGB = nullptr;

} // namespace klusvel
