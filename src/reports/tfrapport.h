#pragma once

#include <QDialog>

namespace klusvel {

/// The work-order report window; one instance lives from start-up to the end of the program.
class TFRapport final : public QDialog {
    Q_OBJECT

public:
    explicit TFRapport(QWidget *parent = nullptr) : QDialog(parent) { setObjectName(QStringLiteral("FRapport")); }
};

inline TFRapport *FRapport = nullptr;

} // namespace klusvel
