#pragma once

#include <QDialog>

#include "data/dataset.h"

class QDateEdit;
class QGroupBox;
class QPushButton;
class QTimeEdit;
class QToolButton;

namespace klusvel {

class SpinEdit;
struct DagInvoer;

/// The day window: the date, the hours of work, overtime and travel and the kilometres of one day
/// of the current work order's week. It shows a copy of the day; only OK writes it back, so Cancel,
/// Escape and the close box leave everything as it was. One instance lives from start-up to the end
/// of the program.
class TFSpec final : public QDialog {
    Q_OBJECT

public:
    explicit TFSpec(QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QTimeEdit *TimePicker1 = nullptr;
    QTimeEdit *TimePicker2 = nullptr;
    QTimeEdit *TimePicker3 = nullptr;
    QToolButton *SBMin1 = nullptr;
    QToolButton *SBMin2 = nullptr;
    QToolButton *SBMin3 = nullptr;
    QToolButton *SBPlus1 = nullptr;
    QToolButton *SBPlus2 = nullptr;
    QToolButton *SBPlus3 = nullptr;
    SpinEdit *SpinEditKM = nullptr;
    QPushButton *BitBtnCancel = nullptr;
    QPushButton *BitBtnOK = nullptr;

    /// Fills the dialog with day `dag` of the in-memory week (1 = Monday) and shows it modally; on
    /// OK the day goes into the week and the current work order of `bon`, which is posted. Refused
    /// with a message when there is no current work order. A day whose hours no time of day can
    /// show throws before anything is shown or changed.
    void Toon_FSpec(Dataset &bon, int dag);

    /// What the controls hold, as the day to write back.
    DagInvoer invoer() const;

    void SBMinClick(QTimeEdit *picker);
    void SBPlusClick(QTimeEdit *picker);

private:
    void vul(int dag);

    int DagInd = 1;
};

} // namespace klusvel
