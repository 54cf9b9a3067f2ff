#pragma once

#include <QDialog>

namespace klusvel {

/// The terms window; one instance lives from start-up to the end of the program.
class TFJargon final : public QDialog {
    Q_OBJECT

public:
    explicit TFJargon(QWidget *parent = nullptr) : QDialog(parent) { setObjectName(QStringLiteral("FJargon")); }
};

inline TFJargon *FJargon = nullptr;

} // namespace klusvel
