#pragma once

#include <QDialog>
#include <QPointer>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace klusvel {

/// The terms window: stores the user's own word for one of the main window's renamable labels.
/// One instance lives from start-up to the end of the program.
class TFJargon final : public QDialog {
    Q_OBJECT

public:
    explicit TFJargon(QWidget *parent = nullptr);

    /// Stores the typed term for the label the dialog was opened for and applies all terms. When
    /// the file can't be written the error travels on and the dialog stays open.
    void BitBtnOKClick();
    void BitBtnCancelClick();

    /// The label whose term is being edited.
    QPointer<QLabel> aanroeper;

    QGroupBox *GroupBox1 = nullptr;
    QLabel *LabelOrigin = nullptr;
    QLineEdit *EditJargon = nullptr;
    QPushButton *BitBtnCancel = nullptr;
    QPushButton *BitBtnOK = nullptr;
};

/// Opens FJargon modally for `sender`, showing its current caption above an empty edit.
void Toon_FJargon(QLabel *sender);

} // namespace klusvel
