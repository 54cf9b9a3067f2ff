#pragma once

#include <array>
#include <memory>

#include <QHash>
#include <QMainWindow>
#include <QString>
#include <QStringList>

class QAction;
class QCheckBox;
class QComboBox;
class QCloseEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolButton;

namespace klusvel {

class Dataset;
class DBCheckBox;
class DBComboBox;
class DBEdit;
class DBImage;
class DBLookupComboBox;
class DBMemo;
class DBNavigator;
class FinancieelPage;
class IniFile;
class InboxPolling;
class ListPanel;
struct RapportBron;
struct UurTermen;
class TCRDBGrid;
class TFGlobals;

/// The program's one working window: three lists (ListPanel: the work orders on the left, the
/// clients top right and the parts bottom right, each with its toolbar, grid, page control and
/// badge) with the tabs of each list's page control (the work order's fields and its Financieel
/// page, the criteria, the client's mailbox); the main menu, a top strip with the exit and trash
/// buttons, and the status bar with the clock and the download's progress. Its two timers run the
/// clock and the inbox polling (on the server thread).
///
/// The class is spread over several files by role: tfmain.cpp (clock, polling, sync buttons, close),
/// tfmain_layout (building the panels), _menu, _criteria, _edit (the work order's fields and
/// dialogs), _marks, _dragdrop, _report (the work-order report and the mailbox), _layoutreports (the
/// list and hour reports), _spreadsheet (export and import), _jargon (the user's terms on the
/// labels) and _glyphs (the toolbar icons). The routines of those files that stand outside the
/// class are its friends; everything else reaches the window through its public functions and the
/// three panels. Each control's name is also its objectName, by which tests find it. Each
/// connected slot that can fail runs through guard(), which shows what it throws in the standard
/// error box at the slot.
///
/// Constructing the window needs no database: the data-aware controls are bound to the data
/// module's tables by bindData(), which the start-up calls once the data module exists (the main
/// window is created before it). installHandlers() then hangs the window's own table handlers on the
/// data module.
class TFMain final : public QMainWindow {
    Q_OBJECT

public:
    explicit TFMain(QWidget *parent = nullptr);
    ~TFMain() override;

    /// Binds the list grids, navigators and data-aware controls to the data module's tables.
    void bindData(TFGlobals &globals);
    /// Registers the window's handlers on the data module's table events.
    void installHandlers(TFGlobals &globals);

    void setPanelText(int panel, const QString &text);
    QString panelText(int panel) const;

    /// Writes the date and the time into status panels 0 and 1.
    void Toon_Datum_Tijd();
    /// Runs before every move through the work orders: the signature pictures of the previous work
    /// order must not linger while the next one loads.
    void BontableBeforeScroll();

    /// The close event's work; false when the window has to stay open (the close question was
    /// answered with Cancel). Once confirmed, the shut-down always runs to its end.
    bool FormClose();
    /// Closes the window as a logout or Ctrl+C asks: the same shut-down, without the question.
    void closeWithoutQuestion();
    /// True once the shut-down has run; the program then ends.
    bool hasShutDown() const { return m_shutDown; }

    /// The three lists: work orders, clients and parts.
    ListPanel &klusvelPanel() const { return *m_klusvel; }
    ListPanel &opdrachtgeverPanel() const { return *m_opdrachtgever; }
    ListPanel &onderdeelPanel() const { return *m_onderdeel; }
    /// The current work order's Financieel page.
    FinancieelPage &financieel() const { return *FinancieelPage1; }
    /// The criteria as the list reports print them, by their labels' names.
    QHash<QString, QString> rapportLabels() const;
    /// The user's terms for the three kinds of hours.
    UurTermen uurTermen() const;

public slots:
    // Menu "Systeem".
    void Backup1Click();
    void Vacuum1Click();
    void Exit1Click();
    // Work orders.
    void Markeer1Click();
    void Verwijder1Click();
    void Rapport5Click();
    void PDF4Click();
    void Excel4Click();
    void Rapport2Click();
    void PDF1Click();
    void Excel1Click();
    void UrenDatumMonteurRapportClick();
    void UrenDatumMonteurPDFClick();
    void UrenMonteurDatumRapportClick();
    void UrenMonteurDatumPDFClick();
    void LijstUORapportClick();
    void LijstUOPdfClick();
    // Clients.
    void Markeer2Click();
    void Verwijder2Click();
    void Importeer2Click();
    void Mailbox1Click();
    void Rapport3Click();
    void PDF2Click();
    void Excel2Click();
    // The client's mailbox tab.
    void FileListMailBoxDblClick();
    void BitBtnAllesClick();
    void BitBtnVerwijderClick();
    void BitBtnEmailClick();
    // Parts.
    void Markeer3Click();
    void Verwijder3Click();
    void Importeer1Click();
    void Rapport4Click();
    void PDF3Click();
    void Excel3Click();
    // Config, reports, help.
    void Eigenschappen1Click();
    void Synchronisatie1Click();
    void Nieuw1Click();
    void Bewerk1Click();
    void Bekijk1Click();
    void QuickStart1Click();
    void Info1Click();
    // Timers.
    void Timer1Timer();
    void Timer2Timer();
    /// Shows a count of waiting rows on a badge (see ListPanel::showBadgeCount).
    static void showBadgeCount(QLabel *badge, int count);
    // Synchronisation buttons.
    void SBDownloadBonClick();
    void SBDownloadOpdrachtgeverClick();
    void SBDownloadOnderdeelClick();
    void SBUploadBonClick();
    void SBUploadOpdrachtgeverClick();
    void SBUploadOnderdeelClick();
    // Criteria and filters.
    void SBFilterKlusvelClick();
    void SBFilterOpdrachtgeverClick();
    void SBFilterOnderdeelClick();
    void SBResetKlusvelClick();
    void SBResetOpdrachtgeverClick();
    void SBResetOnderdeelClick();
    void EditJaarClick();
    void EditJaarChange();
    void EditMaandClick();
    void EditMaandChange();
    void EditWeekClick();
    void EditWeekChange();
    void EditDatumVanClick();
    void EditDatumTotClick();
    void ComboBoxMonteurDropDown();
    /// A client chosen in the criteria moves the client list to it.
    void DBLookupComboBoxOGSelectChose(const QString &naam);
    // User terms.
    /// Double-click on any of the renamable labels.
    void LabelProjectNrDblClick(QLabel *sender);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool postPendingEdits();
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window's own routines in its role files.
    friend void installWorkOrderEditing(TFMain &window, TFGlobals &globals);
    friend void DBEditBonnrDblClick(TFMain &window);
    friend void DBLookupComboBoxOGCloseUp(TFMain &window);
    friend void DBEditDatumClick(TFMain &window);
    friend void DBComboBoxMonteurDropDown(TFMain &window);
    friend void installDragDrop(TFMain &window);
    friend void init_jargon();
    friend void Haal_Jargon(const IniFile &jargonini, QLabel *L);

    void buildMenu();
    /// The member that holds the menu or submenu of this name.
    QMenu *&menuMember(const QString &name);
    void buildStatusBar();
    void buildPanels();
    void buildKlusvelTab();
    /// The nine work types under the work's description from `y` down; returns the next free y.
    int buildWorkTypes(QWidget *t, int y);
    void buildKlusvelFinancieel();
    void buildKlusvelCriteria();
    void buildOpdrachtgeverTabs();
    void buildOpdrachtgeverFinancieel();
    void buildOnderdeelTabs();
    void centreOnScreen();
    static QFont windowFont();

    void connectSyncButtons();
    void connectListCommands();
    void connectCriteria();
    void connectJargon();
    /// The labels that carry the user's terms, in the order of kRenamableTerms.
    std::array<QLabel *, 20> jargonLabels() const;
    /// Every caption that shows a term: the twenty labels and the places that repeat theirs.
    QList<QLabel *> termCaptions() const;

    // Work-order report and client mailbox (tfmain_report.cpp).
    void connectMailbox();
    /// After every move through the clients: shows the new client's mailbox.
    void OpdrachtgeverTableAfterScroll();
    /// What the work-order report reads from this window and the settings.
    RapportBron rapportBron();
    /// The folder the mailbox list shows; empty before the first client was shown.
    QString mailboxMapShown() const;
    QStringList selectedMailboxFiles() const;

    // --- top strip, status bar and panels -------------------------------------------------------
    QFrame *PanelUp = nullptr;
    QToolButton *BBExit = nullptr;
    QToolButton *BBTrash = nullptr;
    QStatusBar *StatusBar0 = nullptr;
    QWidget *PanelAll = nullptr;
    QSplitter *Splitter1 = nullptr;
    QWidget *PanelLeft = nullptr;
    QWidget *PanelRight = nullptr;
    QSplitter *Splitter3 = nullptr;
    QWidget *PanelRightUp = nullptr;
    QWidget *PanelRightDown = nullptr;

    // --- the three lists -----------------------------------------------------------------------
    ListPanel *m_klusvel = nullptr;
    ListPanel *m_opdrachtgever = nullptr;
    ListPanel *m_onderdeel = nullptr;

    // --- work-order tab "KLUSVEL" ----------------------------------------------------------------
    QWidget *TabSheet5 = nullptr;
    QLabel *LabelBonnr = nullptr;
    DBEdit *DBEditBonnr = nullptr;
    QLabel *LabelDatum = nullptr;
    DBEdit *DBEditDatum = nullptr;
    QLabel *LabelMonteur = nullptr;
    DBComboBox *DBComboBoxMonteur = nullptr;
    QLabel *LabelProjectNr = nullptr;
    DBEdit *DBEditProjectNr = nullptr;
    QLabel *LabelOpdrachtgever = nullptr;
    DBLookupComboBox *DBLookupComboBoxOG = nullptr;
    QLabel *LabelOpdrachtNr = nullptr;
    DBEdit *DBEditOpdrachtnr = nullptr;
    QLabel *LabelContact = nullptr;
    DBEdit *DBEdit23 = nullptr;
    QLabel *LabelCode = nullptr;
    DBEdit *DBEditCode = nullptr;
    QLabel *LabelAdres = nullptr;
    DBEdit *DBEdit24 = nullptr;
    QLabel *LabelWerklocatie = nullptr;
    DBEdit *DBEditWerkLocatie = nullptr;
    QLabel *LabelPlaats = nullptr;
    DBEdit *DBEdit25 = nullptr;
    QLabel *LabelWerkzaamheden = nullptr;
    DBMemo *DBMemo1 = nullptr;
    DBCheckBox *DBCheckBox1 = nullptr;
    DBCheckBox *DBCheckBox2 = nullptr;
    DBCheckBox *DBCheckBox3 = nullptr;
    DBCheckBox *DBCheckBox4 = nullptr;
    DBCheckBox *DBCheckBox5 = nullptr;
    DBCheckBox *DBCheckBox6 = nullptr;
    DBCheckBox *DBCheckBox7 = nullptr;
    DBCheckBox *DBCheckBox8 = nullptr;
    DBCheckBox *DBCheckBox9 = nullptr;
    QLabel *LabelRegie = nullptr;
    QLabel *LabelProject = nullptr;
    QLabel *LabelInspectie = nullptr;
    QLabel *LabelMeerwerk = nullptr;
    QLabel *LabelGereed = nullptr;
    QLabel *LabelWaakdienst = nullptr;
    DBEdit *DBText1 = nullptr;
    DBEdit *DBText2 = nullptr;
    DBEdit *DBText3 = nullptr;
    QLabel *LabelOpmerkingen = nullptr;
    DBMemo *DBMemo2 = nullptr;
    QLabel *LabelHandtekening = nullptr;
    DBImage *DBImage1 = nullptr;
    QLabel *LabelMonteur2 = nullptr;
    DBImage *DBImage2 = nullptr;

    // --- work-order tab "Financieel" -----------------------------------------------------------
    QWidget *TabSheetFinancieel = nullptr;
    FinancieelPage *FinancieelPage1 = nullptr;

    // --- work-order tab "Criteria" -------------------------------------------------------------
    QWidget *TabSheet6 = nullptr;
    QLabel *LabelJaar = nullptr;
    QLineEdit *EditJaar = nullptr;
    QLabel *LabelMaand = nullptr;
    QLineEdit *EditMaand = nullptr;
    QLabel *LabelWeek = nullptr;
    QLineEdit *EditWeek = nullptr;
    QLabel *LabelDatum2 = nullptr;
    QLineEdit *EditDatumVan = nullptr;
    QLineEdit *EditDatumTot = nullptr;
    QLabel *LabelMonteur3 = nullptr;
    QComboBox *ComboBoxMonteur = nullptr;
    QLabel *LabelProjectNr2 = nullptr;
    QLineEdit *EditProjectNr = nullptr;
    QLabel *LabelOpdrachtgever2 = nullptr;
    DBLookupComboBox *DBLookupComboBoxOGSelect = nullptr;
    QLabel *LabelOpdrachtNr2 = nullptr;
    QLineEdit *EditOpdrachtNr = nullptr;
    QLabel *LabelCode2 = nullptr;
    QLineEdit *EditCode = nullptr;
    QLabel *LabelWerkLocatie2 = nullptr;
    QLineEdit *EditWerklocatie = nullptr;
    /// Never shown: holds the criteria for the list reports.
    QWidget *PanelRapportLabels = nullptr;
    QLabel *RapportLabeljaar = nullptr;
    QLabel *RapportLabelMaand = nullptr;
    QLabel *RapportLabelWeek = nullptr;
    QLabel *RapportLabelDatumVan = nullptr;
    QLabel *RapportLabelDatumTot = nullptr;
    QLabel *RapportLabelMonteur = nullptr;
    QLabel *RapportLabelProjectnr = nullptr;
    QLabel *RapportLabelOpdrachtgever = nullptr;
    QLabel *RapportLabelOpdrachtNr = nullptr;
    QLabel *RapportLabelCode = nullptr;
    QLabel *RapportLabelWerklocatie = nullptr;

    // --- client tab "OPDRACHTGEVER" ------------------------------------------------------------
    QWidget *TabSheetOG = nullptr;
    QLabel *LabelNaam = nullptr;
    DBEdit *DBEditNaam = nullptr;
    QLabel *LabelContactpers = nullptr;
    DBEdit *DBEditContactpers = nullptr;
    QLabel *LabelEmail = nullptr;
    DBEdit *DBEditEmail = nullptr;
    QLabel *LabelAdres2 = nullptr;
    DBEdit *DBEditAdres = nullptr;
    QLabel *LabelPC = nullptr;
    DBEdit *DBEditPC = nullptr;
    QLabel *LabelPlaats2 = nullptr;
    DBEdit *DBEditPlaats = nullptr;
    QLabel *LabelLand = nullptr;
    DBEdit *DBEditLand = nullptr;
    QLabel *LabelTelnr = nullptr;
    DBEdit *DBEditTelnr = nullptr;
    QLabel *LabelMobnr = nullptr;
    DBEdit *DBEditMobnr = nullptr;

    // --- client tab "Financieel" ---------------------------------------------------------------
    QWidget *TabSheetOGFinancieel = nullptr;
    QLabel *LabelBtwnr = nullptr;
    DBEdit *DBEditBtwnr = nullptr;
    QLabel *LabelDebnr = nullptr;
    DBEdit *DBEditDebnr = nullptr;
    DBCheckBox *DBCheckBoxPrijsInc = nullptr;
    QGroupBox *GroupBoxUurprijzen = nullptr;
    QLabel *LabelWerktijd = nullptr;
    DBEdit *DBEditUurprijsWerk = nullptr;
    QLabel *LabelOverwerk = nullptr;
    DBEdit *DBEditUurprijsOver = nullptr;
    QLabel *LabelReistijd = nullptr;
    DBEdit *DBEditUurprijsReis = nullptr;
    QLabel *LabelKilometerprijs = nullptr;
    DBEdit *DBEditKmprijs = nullptr;
    QLabel *LabelBTW = nullptr;
    DBEdit *DBEditPercob = nullptr;
    QLabel *LabelBerekening = nullptr;
    DBCheckBox *DBCheckBoxAutocomp = nullptr;

    // --- client tab "Mailbox" ------------------------------------------------------------------
    QWidget *TabSheet3 = nullptr;
    QListWidget *FileListMailBox = nullptr;
    QPushButton *BitBtnAlles = nullptr;
    QPushButton *BitBtnEmail = nullptr;
    QPushButton *BitBtnVerwijder = nullptr;

    // --- client tab "Criteria" -----------------------------------------------------------------
    QWidget *TabSheet7 = nullptr;
    QLabel *LabelPC2 = nullptr;
    QLineEdit *EditPCVan = nullptr;
    QLineEdit *EditPCTot = nullptr;
    QLabel *LabelPlaats3 = nullptr;
    QLineEdit *EditPlaats = nullptr;
    QLabel *LabelLand2 = nullptr;
    QLineEdit *EditLand = nullptr;

    // --- part tabs -----------------------------------------------------------------------------
    QWidget *TabSheetOD = nullptr;
    QLabel *LabelBestelnr = nullptr;
    DBEdit *DBEditBestelnr = nullptr;
    QLabel *LabelOmschr = nullptr;
    DBEdit *DBEditOmschr = nullptr;
    QLabel *LabelPrijs = nullptr;
    DBEdit *DBEditPrijs = nullptr;
    QWidget *TabSheet2 = nullptr;
    QLabel *LabelBestelnr2 = nullptr;
    QLineEdit *EditBestelNrVan = nullptr;
    QLineEdit *EditBestelNrTot = nullptr;

    // --- menu ----------------------------------------------------------------------------------
    QMenu *Systeem1 = nullptr;
    QMenu *Klusvel1 = nullptr;
    QMenu *Overzicht1 = nullptr;
    QMenu *DatumMonteur1 = nullptr;
    QMenu *MonteurDatum1 = nullptr;
    QMenu *LijstUO = nullptr;
    QMenu *Opdrachtgever1 = nullptr;
    QMenu *Overzicht2 = nullptr;
    QMenu *Onderdeel1 = nullptr;
    QMenu *Overzicht3 = nullptr;
    QMenu *Config1 = nullptr;
    QMenu *Rapport1 = nullptr;
    QMenu *Help1 = nullptr;

    // --- timers --------------------------------------------------------------------------------
    QTimer *Timer1 = nullptr;
    QTimer *Timer2 = nullptr;

    std::array<QLabel *, 4> m_panels{};
    std::unique_ptr<InboxPolling> m_polling;
    bool m_withoutQuestion = false;
    bool m_asking = false; // the close question is open
    bool m_shutDown = false;
    bool m_focusPlaced = false; // the keyboard was put into the work-order list at the first show
};

} // namespace klusvel
