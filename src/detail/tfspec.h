#pragma once

#include <QDialog>

namespace klusvel {

/// The day window; one instance lives from start-up to the end of the program.
class TFSpec final : public QDialog {
    Q_OBJECT

public:
    explicit TFSpec(QWidget *parent = nullptr) : QDialog(parent) { setObjectName(QStringLiteral("FSpec")); }
};

inline TFSpec *FSpec = nullptr;

} // namespace klusvel
