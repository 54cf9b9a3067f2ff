#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/screencentre.h"

namespace klusvel {

/// Lays out an edit window of the work-order page: its group box of fields, and under it Cancel on
/// the left (Escape presses it) and OK on the right (the default button, pressed by Enter).
/// Cancel rejects the window; what OK does is the caller's.
inline void bewerkVenster(QDialog &dialog, QGroupBox *velden, QPushButton *&cancel, QPushButton *&ok, const QSize &size)
{
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    cancel->setObjectName(QStringLiteral("BitBtnCancel"));
    ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setObjectName(QStringLiteral("BitBtnOK"));
    ok->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(ok);
    auto *main = new QVBoxLayout(&dialog);
    main->addWidget(velden);
    main->addLayout(buttons);
    dialog.setFixedSize(size);
}

/// Shows the window modally in the middle of the screen, on its first field with OK as the button
/// that Enter presses, however it was left the last time; returns its result.
inline int toonGecentreerd(QDialog &dialog, QWidget *eersteVeld, QPushButton *ok)
{
    // A window that was closed with Cancel would otherwise open on Cancel, and Enter would throw the
    // next change away.
    eersteVeld->setFocus(Qt::OtherFocusReason);
    ok->setDefault(true);
    centreOnScreen(dialog);
    return dialog.exec();
}

} // namespace klusvel
