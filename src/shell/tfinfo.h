#pragma once

#include <QDialog>
#include <QUrl>

class QFrame;
class QLabel;
class QMediaPlayer;
class QPushButton;
class QTimer;

namespace klusvel {

class ClickableLabel;

// The publisher's addresses that the about box links to. The four text links show their
// address in the narrow column beside the picture, so they are kept short.
inline const QString kInfoMail1 = QStringLiteral("info@klusvel.nl");
inline const QString kInfoMail2 = QStringLiteral("hulp@klusvel.nl");
inline const QString kInfoWeb1 = QStringLiteral("https://klusvel.nl");
inline const QString kInfoWeb2 = QStringLiteral("https://klusvel.nl/hulp");
inline const QString kInfoImage1Web = QStringLiteral("https://www.klusvel.nl/app");
inline const QString kInfoImage2Web = QStringLiteral("https://www.klusvel.nl/nieuws");
inline const QString kInfoImage4Web = QStringLiteral("https://www.klusvel.nl/contact");
/// Body of the new message that the e-mail links start.
inline const QString kInfoMailBody = QStringLiteral("Typ hier uw bericht.");

/// The animation file in the data folder.
inline const QString kAnimatieBestand = QStringLiteral("anim32x64.avi");

/// The mail address as a "mailto:" address with the program's title as subject and the
/// placeholder body.
QUrl infoMailUrl(const QString &address);

/// The about box: program name and version, the publisher's addresses and links, an animation
/// and the button that starts the update wizard. Made on first use and freed when closed.
class TFInfo final : public QDialog {
    Q_OBJECT

public:
    explicit TFInfo(QWidget *parent = nullptr);
    ~TFInfo() override;

    /// Plays the animation file, or the box's own little animation when the file is missing or
    /// can't be played.
    void startAnimatie(const QString &bestand);
    /// True while the box's own animation stands in for the file.
    bool eigenAnimatie() const;

    void BitBtn1Click();
    void BitBtn2Click();
    void Label3Click();
    void Label7Click();
    void Label4Click();
    void Label8Click();
    void Image1Click();
    void Image2Click();
    void Image4Click();

    QFrame *Panel1 = nullptr;
    QLabel *ProgramIcon = nullptr;
    QLabel *ProductName = nullptr;
    QLabel *Version = nullptr;
    QLabel *Label1 = nullptr; ///< postal address
    QLabel *Label2 = nullptr; ///< telephone
    ClickableLabel *Label3 = nullptr;
    ClickableLabel *Label7 = nullptr;
    ClickableLabel *Label4 = nullptr;
    ClickableLabel *Label8 = nullptr;
    ClickableLabel *Image1 = nullptr;
    ClickableLabel *Image2 = nullptr;
    ClickableLabel *Image4 = nullptr;
    QLabel *Image3 = nullptr; ///< the large picture
    QWidget *Animate1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    void FormClose();
    void stopAnimatie();

    QMediaPlayer *m_player = nullptr;
    QWidget *m_eigen = nullptr;
};

/// Opens the about box, making it when needed, and brings it to the front.
void Toon_FInfo();

} // namespace klusvel
