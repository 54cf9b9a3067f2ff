#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace klusvel {

/// The device list dialog: one row per device (number, name, active), row 0 being this desktop.
/// Modeless; it frees itself when closed in any way.
class TFSync final : public QDialog {
    Q_OBJECT

public:
    explicit TFSync(QWidget *parent = nullptr);
    ~TFSync() override;

    QGroupBox *GroupBox1 = nullptr;
    QPushButton *BitBtnCancel = nullptr;
    QPushButton *BitBtnApply = nullptr;
    QPushButton *BitBtnOK = nullptr;

    /// Row i's controls ("Label", "EditSync" and "CheckBox" followed by i), i = 0 to 10.
    QLabel *rowLabel(int i) const;
    QLineEdit *rowEdit(int i) const;
    QCheckBox *rowCheckBox(int i) const;

    void BitBtnOKClick();
    void BitBtnApplyClick();
    void BitBtnCancelClick();
    void FormShow();
    void FormClose();

protected:
    void showEvent(QShowEvent *event) override;
};

/// Opens the device dialog, creating it when it is not open; an open one only comes to the front.
void Toon_FSync();
/// Fills the open dialog from SyncDevs and shows rows 0 to MaxSyncDev (at most 10).
void Toon_Sync();
/// Copies the dialog's 11 names and 11 check boxes into SyncDevs, hidden rows included.
void Assign_Sync();

} // namespace klusvel
