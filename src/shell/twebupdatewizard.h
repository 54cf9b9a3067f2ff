#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace klusvel {

class TWebUpdate;

/// The update wizard: checks the update server for a newer version, shows what it found and
/// downloads it into the program's folder, or, when that folder is not the program's to change,
/// into the user's download folder, saying where. Runs modally.
class TWebUpdateWizard final : public QDialog {
    Q_OBJECT

public:
    /// The engine starts with the server from the settings file and the program's own version;
    /// callers may change both through WebUpdate1 before the wizard runs.
    explicit TWebUpdateWizard(QWidget *parent = nullptr);
    ~TWebUpdateWizard() override;

    TWebUpdate *WebUpdate1 = nullptr;

    // The pages, in the order in which they come.
    QWidget *PageWelkom = nullptr;
    QWidget *PageGevonden = nullptr;
    QWidget *PageComponenten = nullptr;
    QWidget *PageDownload = nullptr;
    QWidget *PageKlaar = nullptr;
    QWidget *PageMelding = nullptr; ///< no new version, or what went wrong

    QLabel *LabelMelding = nullptr;
    QLabel *LabelVersies = nullptr;
    QPlainTextEdit *MemoNieuw = nullptr;
    QLabel *LabelComponenten = nullptr;
    QProgressBar *ProgressBestand = nullptr;
    QProgressBar *ProgressTotaal = nullptr;
    QLabel *LabelKlaar = nullptr;

    QPushButton *ButtonVolgende = nullptr; ///< "Start", "Volgende" or "Update", depending on the page
    QPushButton *ButtonAnnuleer = nullptr; ///< "Annuleer" or, on the last pages, "Verlaten"

    QWidget *currentPage() const;

private:
    /// The wizard's six pages, in the order they come.
    void buildPages();
    /// What the update reports moves the wizard on.
    void connectUpdate();
    void volgendeClick();
    void showMelding(const QString &text);
    void showPage(QWidget *page);

    QStackedWidget *m_pages = nullptr;
};

} // namespace klusvel
