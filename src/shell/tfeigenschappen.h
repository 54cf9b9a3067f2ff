#pragma once

#include <QByteArray>
#include <QDialog>
#include <QGroupBox>
#include <QImage>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace klusvel {

/// A captioned group of radio buttons whose selection is an item index (-1: none selected).
class RadioGroup final : public QGroupBox {
    Q_OBJECT

public:
    RadioGroup(const QString &caption, const QStringList &items, QWidget *parent = nullptr);
    int itemIndex() const;
    void setItemIndex(int index);
    /// The radio button of an item.
    QWidget *item(int index) const;

private:
    QButtonGroup *m_buttons = nullptr;
};

/// The settings dialog: database file, server account and automatic synchronisation, report
/// footers and logo, mail texts, and the work-order numbering. Modeless; it frees itself when closed
/// in any way, and is filled anew from the settings each time it is created.
class TFEigenschappen final : public QDialog {
    Q_OBJECT

public:
    explicit TFEigenschappen(QWidget *parent = nullptr);
    ~TFEigenschappen() override;

    QLineEdit *EditDB = nullptr;
    QLineEdit *EditGebruiker = nullptr;
    QLineEdit *EditWachtwoord = nullptr;
    QLineEdit *EditServer = nullptr;
    QCheckBox *CBAutoSyncDown = nullptr;
    QCheckBox *CBAutoSyncUp = nullptr;
    QPushButton *ButtonVerbinden = nullptr;
    QLineEdit *EditFooter1 = nullptr;
    QLineEdit *EditFooter2 = nullptr;
    QLineEdit *EditFooter3 = nullptr;
    QLabel *ImageLogo = nullptr;
    QLineEdit *EditOnderwerp = nullptr;
    QLineEdit *EditAanhef = nullptr;
    QLineEdit *EditRegel = nullptr;
    QLineEdit *EditAfsluiting = nullptr;
    RadioGroup *RadioGroupActie = nullptr;
    RadioGroup *RadioGroupOpslag = nullptr;
    RadioGroup *RadioGroupBonnrMth = nullptr;
    QLineEdit *EditBonnrPrefix = nullptr;
    QCheckBox *CheckBoxBonnrLengte = nullptr;
    QCheckBox *CheckBoxBonnrVul = nullptr;
    QPushButton *BitBtnCancel = nullptr;
    QPushButton *BitBtnOK = nullptr;

    void BitBtnOKClick();
    void BitBtnCancelClick();
    void FormShow();
    void FormClose();
    void EditDBDblClick();
    void ImageLogoDblClick();
    void ButtonVerbindenClick();

    /// Loads a picture file into ImageLogo; throws Error with the loader's text when it can't.
    void loadLogo(const QString &fileName);
    /// Writes the picture that ImageLogo shows, in the format it was read in; nothing when it
    /// shows none. Throws Error("Unable to write to <path>") when the file can't be written.
    void saveLogo(const QString &fileName) const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The dialog's parts, built in this order (which is also the order of the Tab key).
    /// Database, server account, footers and the logo.
    QVBoxLayout *buildLeftColumn(QFrame *frame);
    /// Mail and work-order numbering.
    QVBoxLayout *buildRightColumn(QFrame *frame);
    /// Cancel and OK.
    QHBoxLayout *buildButtons();
    void showLogo();

    QImage m_logo;
    /// The picture file's own bytes, so that writing it keeps its format and quality.
    QByteArray m_logoBytes;
};

/// Opens the settings dialog, creating it when it is not open; an open one only comes to the front.
void Toon_FEigenschappen();
/// Fills the open dialog from the settings.
void Toon_Eigenschappen();
/// Takes the open dialog back into the settings; switches to another database file when its path
/// changed, and writes a newly chosen logo into the report folder.
void Assign_Eigenschappen();
/// The "Verbinden" button: testConnectCloud with the texts of EditGebruiker and EditWachtwoord of
/// the open dialog, its message shown with Toon_Melding. Nothing happens when the dialog is not
/// open.
void Test_Connect_Cloud();

} // namespace klusvel
