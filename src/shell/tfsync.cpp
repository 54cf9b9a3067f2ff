/*
 * Builds the device list dialog as a column of rows 0 to kMaxDevices, each a number label, a name
 * edit and an active check box placed by hand, and moves those rows to and from
 * syncState().SyncDevs. The open dialog is held in startup().FSync; Toon_Sync and Assign_Sync do
 * nothing while it is null, and both FormClose and the destructor clear it when it points at this
 * dialog. Each non-spontaneous show refills the rows through Toon_Sync, while OK and Apply copy
 * them back with Assign_Sync before Save_Sync writes them.
 */
#include "shell/tfsync.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

#include "data/globals.h"
#include "shell/application.h"
#include "shell/klusvel.h"
#include "sync/sync.h"
#include "widgets/modelessdialog.h"
#include "widgets/standarderror.h"

namespace klusvel {

namespace {

// Rows start 16 pixels into the group box and stand 24 pixels apart; row i's top is 16 + 24 * i,
// so row 3 starts at 88.
constexpr int kRowTop = 16;
constexpr int kRowStep = 24;

} // namespace

TFSync::TFSync(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FSync"));
    setWindowTitle(QStringLiteral("Sync"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    resize(305, 344);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // The height holds kMaxDevices + 1 rows, since row 0 counts too, plus an 8-pixel margin below
    // the last row.
    GroupBox1->setGeometry(8, 8, 289, kRowTop + (kMaxDevices + 1) * kRowStep + 8);
    // The rows are found again by object name, so "Label", "EditSync" and "CheckBox" followed by i
    // must stay the same as in rowLabel, rowEdit and rowCheckBox.
    for (int i = 0; i <= kMaxDevices; ++i) {
        const int top = kRowTop + i * kRowStep;
        auto *label = new QLabel(QString::number(i), GroupBox1);
        label->setObjectName(QStringLiteral("Label%1").arg(i));
        label->setGeometry(12, top + 3, 24, 16);
        auto *edit = new QLineEdit(GroupBox1);
        edit->setObjectName(QStringLiteral("EditSync%1").arg(i));
        edit->setGeometry(40, top, 201, 21);
        auto *check = new QCheckBox(GroupBox1);
        check->setObjectName(QStringLiteral("CheckBox%1").arg(i));
        check->setGeometry(252, top + 2, 20, 17);
    }

    // The buttons sit 10 pixels below the group box, so they move down with the number of rows.
    const int buttonTop = GroupBox1->geometry().bottom() + 10;
    BitBtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    BitBtnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    BitBtnCancel->setGeometry(8, buttonTop, 89, 25);
    BitBtnApply = new QPushButton(QStringLiteral("Toepassen"), this);
    BitBtnApply->setObjectName(QStringLiteral("BitBtnApply"));
    BitBtnApply->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BitBtnApply->setGeometry(108, buttonTop, 89, 25);
    BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BitBtnOK->setGeometry(208, buttonTop, 89, 25);
    BitBtnOK->setDefault(true);

    // Errors of the handlers (a settings file that can't be written) go to the standard error box.
    connect(BitBtnOK, &QPushButton::clicked, this, guard(this, &TFSync::BitBtnOKClick));
    connect(BitBtnApply, &QPushButton::clicked, this, guard(this, &TFSync::BitBtnApplyClick));
    connect(BitBtnCancel, &QPushButton::clicked, this, guard(this, &TFSync::BitBtnCancelClick));
    // Every way of closing (the buttons, Escape, the close box) ends in finished().
    connect(this, &QDialog::finished, this, guard([this]() { FormClose(); }));
}

TFSync::~TFSync()
{
    // Cleared here as well as in FormClose, so that startup().FSync does not point at this dialog
    // after it is destroyed without passing through finished().
    if (startup().FSync == this)
        startup().FSync = nullptr;
}

// findChild gives null for an index without a row; the callers below ask only for 0 to
// kMaxDevices, the rows the constructor made.
QLabel *TFSync::rowLabel(int i) const { return GroupBox1->findChild<QLabel *>(QStringLiteral("Label%1").arg(i)); }

QLineEdit *TFSync::rowEdit(int i) const
{
    return GroupBox1->findChild<QLineEdit *>(QStringLiteral("EditSync%1").arg(i));
}

QCheckBox *TFSync::rowCheckBox(int i) const
{
    return GroupBox1->findChild<QCheckBox *>(QStringLiteral("CheckBox%1").arg(i));
}

void TFSync::BitBtnOKClick()
{
    // The dialog stays open when the save fails, so nothing typed is lost.
    Assign_Sync();
    Save_Sync();
    accept();
}

void TFSync::BitBtnApplyClick()
{
    Assign_Sync();
    // Saves without closing; the rows keep what was typed, because only a new show refills them.
    Save_Sync();
}

// reject() emits finished(), so FormClose runs here as for every other way out.
void TFSync::BitBtnCancelClick() { reject(); }

void TFSync::FormShow() { Toon_Sync(); }

void TFSync::FormClose()
{
    // WA_DeleteOnClose frees the dialog; the next Toon_FSync makes a fresh one.
    if (startup().FSync == this)
        startup().FSync = nullptr;
}

void TFSync::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Refilled each time the dialog is opened, not when the window system merely re-shows it.
    if (!event->spontaneous())
        FormShow();
}

void Toon_FSync() { showModeless(startup().FSync); }

void Toon_Sync()
{
    // Without an open dialog there are no rows to fill.
    if (!startup().FSync)
        return;
    // The device list has ten devices, whatever number the server reports.
    const int shown = std::clamp(syncState().MaxSyncDev, 0, kMaxDevices);
    // With MaxSyncDev 3, rows 0 to 3 show and the rest are hidden; a negative value still shows
    // row 0, and one above kMaxDevices shows every row.
    for (int i = 0; i <= kMaxDevices; ++i) {
        const bool visible = i <= shown;
        startup().FSync->rowLabel(i)->setVisible(visible);
        startup().FSync->rowEdit(i)->setVisible(visible);
        startup().FSync->rowCheckBox(i)->setVisible(visible);
    }
    // Every row is filled, hidden ones included, so that Assign_Sync writes back for a hidden row
    // what SyncDevs already held.
    for (int i = 0; i <= kMaxDevices; ++i) {
        startup().FSync->rowEdit(i)->setText(syncState().SyncDevs[i].naam);
        startup().FSync->rowCheckBox(i)->setChecked(syncState().SyncDevs[i].actief);
    }
}

void Assign_Sync()
{
    if (!startup().FSync)
        return;
    // Reads all rows whether shown or not; SyncDevs needs at least kMaxDevices + 1 entries.
    for (int i = 0; i <= kMaxDevices; ++i)
        syncState().SyncDevs[i].naam = startup().FSync->rowEdit(i)->text();
    for (int i = 0; i <= kMaxDevices; ++i)
        syncState().SyncDevs[i].actief = startup().FSync->rowCheckBox(i)->isChecked();
}

} // namespace klusvel
