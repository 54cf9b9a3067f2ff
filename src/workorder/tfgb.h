#pragma once

#include <optional>

#include <QDialog>

#include "data/dataset.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace klusvel {

class SpinEdit;
struct TOnderdeel;

/// Captions of the parts window for list 1 and list 2; element 0 is empty.
inline const QString GBNaam[3] = {QString(), QStringLiteral("Gebruikt"), QStringLiteral("Benodigd")};

/// Shown when OK finds a price that is not a number; the dialog stays open.
inline const QString kGeenPrijs = QStringLiteral("De prijs is geen getal. Vul een prijs in, bijvoorbeeld 12,50.");

/// The parts window: order number, description, count and price of one part line of the current
/// work order. It shows a copy of the line; only OK writes it back, so Cancel, Escape and the close
/// box leave everything as it was. One instance lives from start-up to the end of the program.
class TFGB final : public QDialog {
    Q_OBJECT

public:
    explicit TFGB(QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr;
    QLineEdit *EditBestelnr = nullptr;
    QLineEdit *EditOmschr = nullptr;
    SpinEdit *SpinEditAantal = nullptr;
    QLineEdit *EditPrijs = nullptr;
    QPushButton *BitBtnCancel = nullptr;
    QPushButton *BitBtnOK = nullptr;

    /// Fills the dialog with row `index` of list `soort` and shows it modally; on OK the line goes
    /// into the list and the current work order of `bon`, which is posted. Refused with a message
    /// when there is no current work order; nothing happens for a row past the list.
    void Toon_FGB(Dataset &bon, int soort, int index);

    /// What the controls hold as a part line; nothing when the price is not a number.
    std::optional<TOnderdeel> invoer() const;

    /// OK: closes the dialog unless the price is not a number, which it says and stays open.
    void BitBtnOKClick();

private:
    int GBSoort = 1;
    int GBInd = 1;
};

} // namespace klusvel
