#pragma once

#include <climits>

#include <QSpinBox>

namespace klusvel {

/// A whole-number field with up and down arrows and no bounds. A text that is no number (an emptied
/// field) stands for 0 instead of springing back to the value before.
class SpinEdit final : public QSpinBox {
public:
    explicit SpinEdit(QWidget *parent = nullptr) : QSpinBox(parent) { setRange(INT_MIN, INT_MAX); }

    /// The text read as a whole number; 0 when it is none.
    int waarde() const
    {
        bool ok = false;
        const int v = cleanText().toInt(&ok);
        return ok ? v : 0;
    }

protected:
    void fixup(QString &input) const override
    {
        bool ok = false;
        input.trimmed().toInt(&ok);
        if (!ok)
            input = QStringLiteral("0");
    }
};

} // namespace klusvel
