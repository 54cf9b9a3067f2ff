#pragma once

#include <QDialog>

class QLabel;
class QTimer;

namespace klusvel {

class ClickableLabel;

/// The welcome window of start-up: a picture with three lines telling how the server login went.
/// Made once at start-up and kept until the program ends; shown modally only once.
class TFWelkom final : public QDialog {
    Q_OBJECT

public:
    explicit TFWelkom(QWidget *parent = nullptr);
    ~TFWelkom() override;

    /// Fills the three lines with the result of the server login.
    void Toon_Resultaat(bool verbonden, int aantalDevices);

    /// Closes the window when it is shown; a hidden window is left alone.
    void Image1Click();
    void Timer1Timer();

    ClickableLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QTimer *Timer1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void closeWhenShown();
};

/// Writes the login result into FWelkom and shows it modally; returns when it has closed.
void Toon_FWelkom(bool verbonden, int aantalDevices);

/// The start-up login: loginCloud, then the welcome window shows the result modally.
void Initialiseer_Cloud();

} // namespace klusvel
