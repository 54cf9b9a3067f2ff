#pragma once

#include <array>
#include <memory>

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
class InboxPolling;
struct RapportBron;
class TCRDBGrid;
class TFGlobals;

/// The program's one working window: the work-order list on the left, the client list top right and
/// the part list bottom right, each with a toolbar (download and upload buttons with their inbox
/// badges, mark, delete), a list grid and a page of detail tabs (the work order's fields and its
/// Financieel page, the criteria with Filter and Reset, the client's mailbox); the main menu, a top
/// strip with the exit and trash buttons, and the status bar with the clock and the download's
/// progress. Its two timers run the clock and the inbox polling (on the server thread).
///
/// The class is spread over several files by role: tfmain.cpp (clock, polling, sync buttons, close),
/// tfmain_layout (building the panels), _menu, _criteria, _edit (the work order's fields and
/// dialogs), _marks, _dragdrop, _report (the work-order report and the mailbox), _layoutreports (the
/// list and hour reports), _spreadsheet (export and import), _jargon (the user's terms on the
/// labels) and _glyphs (the toolbar icons).
///
/// Other windows, routines and tests read and write these controls directly, so they are public and
/// named as everywhere else in the program (each name is also the control's objectName). Each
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

    // --- toolbars ------------------------------------------------------------------------------
    DBNavigator *DBNavigatorKlusvel = nullptr;
    DBNavigator *DBNavigatorOpdrachtgever = nullptr;
    DBNavigator *DBNavigatorOnderdeel = nullptr;
    QToolButton *SBResetKlusvel = nullptr;
    QToolButton *SBFilterKlusvel = nullptr;
    QToolButton *SBDownloadBon = nullptr;
    QToolButton *SBUploadBon = nullptr;
    QToolButton *SBResetOpdrachtgever = nullptr;
    QToolButton *SBFilterOpdrachtgever = nullptr;
    QToolButton *SBDownloadOpdrachtgever = nullptr;
    QToolButton *SBUploadOpdrachtgever = nullptr;
    QToolButton *SBResetOnderdeel = nullptr;
    QToolButton *SBFilterOnderdeel = nullptr;
    QToolButton *SBDownloadOnderdeel = nullptr;
    QToolButton *SBUploadOnderdeel = nullptr;
    QWidget *Shape1 = nullptr;
    QWidget *Shape2 = nullptr;
    QWidget *Shape3 = nullptr;
    QLabel *BadgeKL = nullptr;
    QLabel *BadgeOG = nullptr;
    QLabel *BadgeOD = nullptr;

    // --- list grids and page controls ----------------------------------------------------------
    TCRDBGrid *CRDBGridKlusvel = nullptr;
    TCRDBGrid *CRDBGridOpdrachtgever = nullptr;
    TCRDBGrid *CRDBGridOnderdeel = nullptr;
    QTabWidget *PageControlKlusvel = nullptr;
    QTabWidget *PageControlOpdrachtgever = nullptr;
    QTabWidget *PageControlOnderdeel = nullptr;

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
    QLabel *Label17 = nullptr;
    QTableWidget *StringGridWeek = nullptr;
    QLabel *LabelGebruikt = nullptr;
    QTableWidget *StringGridGebruikt = nullptr;
    QLabel *LabelBenodigd = nullptr;
    QTableWidget *StringGridBenodigd = nullptr;
    QTableWidget *StringGridTot = nullptr;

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
    /// Shows a count of waiting rows on a badge; the badge widens for a count that needs more
    /// room than its circle, so every digit stays readable.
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
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenu();
    void buildStatusBar();
    void buildPanels();
    QWidget *buildToolbar(QWidget *parent, const QString &list, const QString &transferKind, DBNavigator *&navigator,
                          QToolButton *&reset, QToolButton *&filter, QToolButton *&download, QToolButton *&upload,
                          QWidget *&shape, QLabel *&badge, const QString &shapeName, const QString &badgeName);
    void buildKlusvelTab();
    void buildKlusvelCriteria();
    void buildOpdrachtgeverTabs();
    void buildOnderdeelTabs();
    void centreOnScreen();
    static QFont windowFont();

    void markAll(Dataset &table, TCRDBGrid &grid);
    void deleteMarked(Dataset &table, TCRDBGrid &grid);

    void connectSyncButtons();
    void connectCriteria();
    void connectJargon();

    // Work-order report and client mailbox (tfmain_report.cpp).
    void connectMailbox();
    /// After every move through the clients: shows the new client's mailbox.
    void OpdrachtgeverTableAfterScroll();
    /// What the work-order report reads from this window and the settings.
    RapportBron rapportBron();
    /// The folder the mailbox list shows; empty before the first client was shown.
    QString mailboxMapShown() const;
    QStringList selectedMailboxFiles() const;

    std::array<QLabel *, 4> m_panels{};
    std::unique_ptr<InboxPolling> m_polling;
    bool m_withoutQuestion = false;
    bool m_asking = false; // the close question is open
    bool m_shutDown = false;
};

} // namespace klusvel
