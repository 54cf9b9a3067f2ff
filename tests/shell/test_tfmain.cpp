/*
 * Checks the main window TFMain end to end: its menu tree, named controls, captions, hints, status
 * bar and clock, marking and deleting in each of the three lists, data binding and the signature
 * pictures, the Systeem commands and every path of closing, and the sizing of the count badges.
 * MainWindowTest points the program paths at a fresh base folder and builds the window in SetUp. A
 * test that needs data writes its rows with base.execSql first and only then calls openDatabase,
 * which creates the globals, opens the tables and binds the window. Message boxes are answered by
 * answerBox, which is set up before the command that raises the box. MarkAndDelete runs one set of
 * tests over all three lists, driven by a ListCase of names and a member pointer.
 */
#include "shell/tfmain.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "data/globals.h"
#include "shell/application.h"
#include "shell/klusvel.h"
#include "shell/listpanel.h"
#include "shell/tfeigenschappen.h"
#include "shell/tfinfo.h"
#include "shell/tfsync.h"
#include "testsupport.h"
#include "widgets/dbcontrols.h"
#include "widgets/tcrdbgrid.h"
#include "workorder/financieelpage.h"
#include "workorder/handlers.h"

using namespace Qt::StringLiterals;

namespace klusvel {
namespace {

// --- fixture --------------------------------------------------------------------------------------

/// A main window on a real database in a fresh base folder, bound and with its handlers in place.
class MainWindowTest : public klusvel::test::ProgramTest {
protected:
    // The paths are set before the window is built, so the window and its shut-down work in this
    // test's own base folder. LogInConnect starts false, so closing asks no question unless a test
    // turns it on.
    void SetUp() override
    {
        paths().Datapad = base.dataPath();
        paths().ResultDB = base.dbPath();
        syncState().LogInConnect = false;
        window = std::make_unique<TFMain>();
        startup().FMain = window.get();
    }

    // Tears down in dependency order: the login flag is cleared, the window goes before the
    // globals it was bound to, and FGlobals is nulled before the object behind it is destroyed.
    // The error sink is emptied last, in case a test replaced it.
    void TearDown() override
    {
        syncState().LogInConnect = false;
        window.reset();
        FGlobals = nullptr;
        globals.reset();
        setStandardErrorSink({});
    }

    /// Opens the database (after the rows a test put in) and binds the window to it.
    void openDatabase()
    {
        // FGlobals points at the new object before Initialiseer_DB runs. The window is bound to
        // the opened tables before its handlers are installed, and both happen only after any rows
        // a test wrote with execSql are already in the file.
        globals = std::make_unique<TFGlobals>();
        FGlobals = globals.get();
        globals->Initialiseer_DB();
        window->bindData(*globals);
        window->installHandlers(*globals);
    }

    // Counts rows straight in the database file through the local connection, so dataset filters
    // play no part. The table name is pasted into the SQL as text, so callers pass a plain table
    // name. Returns -1 when the query yields no row.
    int countRows(const QString &table) const
    {
        QSqlQuery q(QSqlDatabase::database(kLocalConnection));
        EXPECT_TRUE(q.exec(u"SELECT count(*) FROM "_s + table));
        return q.next() ? q.value(0).toInt() : -1;
    }

    // Declared first, so it is destroyed after globals and window, which both work on its files.
    test::BaseFolder base;
    std::unique_ptr<TFGlobals> globals;
    std::unique_ptr<TFMain> window;
};

/// What a message box showed, and the button that answered it.
struct SeenBox {
    QString title;
    QString text;
    // Stays false when no modal opened, which lets a test tell a command that asked from one that
    // showed nothing.
    bool shown = false;
};

// Shows nothing itself. It arms a handler for the next modal window; the command triggered
// afterwards opens the box, and the handler records the box's title and text and clicks the given
// button, which answers the box and lets the command go on. Call it before the command, and keep
// seen alive until the box has been answered.
void answerBox(SeenBox &seen, QMessageBox::StandardButton answer)
{
    test::whenModalOpens([&seen, answer](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        // A failed assertion here returns only from this handler, so the box is left unanswered.
        ASSERT_NE(box, nullptr);
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        QTest::mouseClick(box->button(answer), Qt::LeftButton);
    });
}

// Searches all descendants of the window by objectName and returns null when none matches.
QAction *findAction(const TFMain &w, const QString &name) { return w.findChild<QAction *>(name); }

// --- menu -------------------------------------------------------------------------------------------

struct MenuEntry {
    QString caption;
    QString name; // action or submenu; empty for a rule
    // Empty for a plain command. When filled, the entry is a submenu, and name is the objectName
    // of its QMenu.
    std::vector<MenuEntry> sub = {};
};

// One entry on the menu bar: the caption shown on the bar, the objectName of the QMenu it opens,
// and its items in order.
struct TopMenu {
    QString caption;
    QString name;
    std::vector<MenuEntry> entries;
};

// The complete menu tree in display order. An entry of {{}, {}} stands for a separator, because
// expectEntries treats an empty name as a rule. Three top menus share the caption Overzicht and
// differ only in their objectNames, Overzicht1 to Overzicht3.
const std::vector<TopMenu> &expectedMenu()
{
    // A function-local static: it is built on first use and shared by reference across all tests.
    static const std::vector<TopMenu> menu{
        {u"Systeem"_s,
         u"Systeem1"_s,
         {{u"Backup"_s, u"Backup1"_s}, {u"Vacuum"_s, u"Vacuum1"_s}, {{}, {}}, {u"Exit"_s, u"Exit1"_s}}},
        {u"Klusvel"_s,
         u"Klusvel1"_s,
         {{u"Markeer"_s, u"Markeer1"_s},
          {u"Verwijder"_s, u"Verwijder1"_s},
          {u"Rapport"_s, u"Rapport5"_s},
          {u"PDF"_s, u"PDF4"_s},
          {u"Excel"_s, u"Excel4"_s}}},
        {u"Overzicht"_s,
         u"Overzicht1"_s,
         {{u"Rapport"_s, u"Rapport2"_s},
          {u"PDF"_s, u"PDF1"_s},
          {u"Excel"_s, u"Excel1"_s},
          {{}, {}},
          {u"Uren Datum/Monteur"_s,
           u"DatumMonteur1"_s,
           {{u"Rapport"_s, u"UrenDatumMonteurRapport"_s}, {u"PDF"_s, u"UrenDatumMonteurPDF"_s}}},
          {u"Uren Monteur/Datum"_s,
           u"MonteurDatum1"_s,
           {{u"Rapport"_s, u"UrenMonteurDatumRapport"_s}, {u"PDF"_s, u"UrenMonteurDatumPDF"_s}}},
          {u"Lijst Uren/Onderdelen"_s,
           u"LijstUO"_s,
           {{u"Rapport"_s, u"LijstUORapport"_s}, {u"PDF"_s, u"LijstUOPdf"_s}}}}},
        {u"Opdrachtgever"_s,
         u"Opdrachtgever1"_s,
         {{u"Markeer"_s, u"Markeer2"_s},
          {u"Verwijder"_s, u"Verwijder2"_s},
          {u"Importeer"_s, u"Importeer2"_s},
          {u"Mailbox"_s, u"Mailbox1"_s}}},
        {u"Overzicht"_s,
         u"Overzicht2"_s,
         {{u"Rapport"_s, u"Rapport3"_s}, {u"PDF"_s, u"PDF2"_s}, {u"Excel"_s, u"Excel2"_s}}},
        {u"Onderdeel"_s,
         u"Onderdeel1"_s,
         {{u"Markeer"_s, u"Markeer3"_s}, {u"Verwijder"_s, u"Verwijder3"_s}, {u"Importeer"_s, u"Importeer1"_s}}},
        {u"Overzicht"_s,
         u"Overzicht3"_s,
         {{u"Rapport"_s, u"Rapport4"_s}, {u"PDF"_s, u"PDF3"_s}, {u"Excel"_s, u"Excel3"_s}}},
        {u"Config"_s,
         u"Config1"_s,
         {{u"Eigenschappen"_s, u"Eigenschappen1"_s}, {u"Synchronisatie"_s, u"Synchronisatie1"_s}}},
        {u"Rapport"_s,
         u"Rapport1"_s,
         {{u"Nieuw"_s, u"Nieuw1"_s}, {u"Bewerk"_s, u"Bewerk1"_s}, {u"Bekijk"_s, u"Bekijk1"_s}}},
        {u"Help"_s, u"Help1"_s, {{u"Quick Start"_s, u"QuickStart1"_s}, {u"Info"_s, u"Info1"_s}}},
    };
    return menu;
}

// Compares a menu's actions with the expected list position by position, and recurses into each
// submenu with the same window, so commands at any depth are checked. A command must have its
// caption, no shortcut and no menu. It must also have a slot on the window named after it;
// Backup1, for example, needs Backup1Click().
void expectEntries(const TFMain &w, const QMenu &menu, const std::vector<MenuEntry> &entries)
{
    const QList<QAction *> actions = menu.actions();
    // Inside a void helper, ASSERT returns from this call only; a count mismatch stops the check
    // of this menu before at() could index past its end.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(entries.size())) << menu.objectName().toStdString();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MenuEntry &e = entries[i];
        QAction *a = actions.at(static_cast<qsizetype>(i));
        // Labels every failure with the menu and the position, e.g. "Klusvel1 entry 3", since
        // captions such as PDF repeat across menus.
        SCOPED_TRACE(menu.objectName().toStdString() + " entry " + std::to_string(i));
        if (e.name.isEmpty()) {
            EXPECT_TRUE(a->isSeparator());
            continue;
        }
        EXPECT_EQ(a->text(), e.caption);
        EXPECT_TRUE(a->shortcut().isEmpty());
        if (e.sub.empty()) {
            EXPECT_EQ(a->objectName(), e.name);
            EXPECT_EQ(a->menu(), nullptr);
            // Every command has its handler on the window, named after the item.
            EXPECT_GE(w.metaObject()->indexOfSlot(QString(e.name + u"Click()"_s).toLatin1().constData()), 0);
        } else {
            // For a submenu the action's own objectName is not checked; the expected name belongs
            // to the QMenu it opens.
            ASSERT_NE(a->menu(), nullptr);
            EXPECT_EQ(a->menu()->objectName(), e.name);
            expectEntries(w, *a->menu(), e.sub);
        }
    }
}

// Walks the menu bar left to right against expectedMenu. The bar must hold exactly as many menus
// as expected, so an extra menu fails as well as a missing one.
TEST_F(MainWindowTest, MenuHasEveryItemWithItsCaptionInOrder)
{
    const QList<QAction *> top = window->menuBar()->actions();
    const auto &menus = expectedMenu();
    ASSERT_EQ(top.size(), static_cast<qsizetype>(menus.size()));
    for (std::size_t i = 0; i < menus.size(); ++i) {
        QAction *a = top.at(static_cast<qsizetype>(i));
        EXPECT_EQ(a->text(), menus[i].caption);
        ASSERT_NE(a->menu(), nullptr);
        EXPECT_EQ(a->menu()->objectName(), menus[i].name);
        expectEntries(*window, *a->menu(), menus[i].entries);
    }
    // test::child and findChild return the same object, and a submenu's title is its caption as
    // listed above.
    EXPECT_EQ(test::child<QMenu>(*window, "Opdrachtgever1"), window->findChild<QMenu *>(u"Opdrachtgever1"_s));
    EXPECT_EQ(test::child<QMenu>(*window, "DatumMonteur1")->title(), u"Uren Datum/Monteur"_s);
}

// --- layout ------------------------------------------------------------------------------------------

TEST_F(MainWindowTest, WindowHasItsCaptionAndDesignSize)
{
    EXPECT_EQ(window->windowTitle(), u"Klusvel DeskTop"_s);
    // The width is compared as it stands. The height check below subtracts the menu bar's size
    // hint, so a platform with a taller menu bar still passes.
    EXPECT_EQ(window->width(), 1204);
    // The design height is the area below the menu bar.
    EXPECT_EQ(window->height() - window->menuBar()->sizeHint().height(), 709);
    // The top panel and the status bar keep fixed heights of 49 and 19.
    EXPECT_EQ(test::child<QFrame>(*window, "PanelUp")->height(), 49);
    EXPECT_EQ(test::child<QStatusBar>(*window, "StatusBar0")->height(), 19);
}

// Each name must match exactly one descendant of any QObject type, so a name used twice fails just
// as surely as a name that is missing.
TEST_F(MainWindowTest, ControlsExistByName)
{
    const QStringList names{
        u"PanelUp"_s, u"BBExit"_s, u"BBTrash"_s, u"StatusBar0"_s, u"PanelAll"_s, u"PanelLeft"_s, u"Splitter1"_s,
        u"PanelRight"_s, u"PanelRightUp"_s, u"Splitter3"_s, u"PanelRightDown"_s, u"DBNavigatorKlusvel"_s,
        u"DBNavigatorOpdrachtgever"_s, u"DBNavigatorOnderdeel"_s, u"SBResetKlusvel"_s, u"SBFilterKlusvel"_s,
        u"SBDownloadBon"_s, u"SBUploadBon"_s, u"SBResetOpdrachtgever"_s, u"SBFilterOpdrachtgever"_s,
        u"SBDownloadOpdrachtgever"_s, u"SBUploadOpdrachtgever"_s, u"SBResetOnderdeel"_s, u"SBFilterOnderdeel"_s,
        u"SBDownloadOnderdeel"_s, u"SBUploadOnderdeel"_s, u"Shape1"_s, u"Shape2"_s, u"Shape3"_s, u"BadgeKL"_s,
        u"BadgeOG"_s, u"BadgeOD"_s, u"CRDBGridKlusvel"_s, u"CRDBGridOpdrachtgever"_s, u"CRDBGridOnderdeel"_s,
        u"PageControlKlusvel"_s, u"PageControlOpdrachtgever"_s, u"PageControlOnderdeel"_s,
        // work order
        u"TabSheet5"_s, u"DBEditBonnr"_s, u"DBEditDatum"_s, u"DBComboBoxMonteur"_s, u"LabelMonteur"_s,
        u"LabelProjectNr"_s, u"DBEditProjectNr"_s, u"LabelOpdrachtgever"_s, u"DBLookupComboBoxOG"_s,
        u"LabelOpdrachtNr"_s, u"DBEditOpdrachtnr"_s, u"LabelContact"_s, u"DBEdit23"_s, u"LabelCode"_s, u"DBEditCode"_s,
        u"DBEdit24"_s, u"LabelWerklocatie"_s, u"DBEditWerkLocatie"_s, u"DBEdit25"_s, u"LabelWerkzaamheden"_s,
        u"DBMemo1"_s, u"DBCheckBox1"_s, u"DBCheckBox5"_s, u"DBCheckBox9"_s, u"LabelRegie"_s, u"LabelProject"_s,
        u"LabelInspectie"_s, u"LabelMeerwerk"_s, u"LabelGereed"_s, u"LabelWaakdienst"_s, u"DBText1"_s, u"DBText2"_s,
        u"DBText3"_s, u"DBMemo2"_s, u"LabelHandtekening"_s, u"DBImage1"_s, u"LabelMonteur2"_s, u"DBImage2"_s,
        u"StringGridWeek"_s, u"StringGridGebruikt"_s, u"StringGridBenodigd"_s, u"StringGridTot"_s, u"LabelGebruikt"_s,
        u"LabelBenodigd"_s, u"Label17"_s,
        // work-order criteria
        u"TabSheet6"_s, u"EditJaar"_s, u"EditMaand"_s, u"EditWeek"_s, u"EditDatumVan"_s, u"EditDatumTot"_s,
        u"LabelMonteur3"_s, u"ComboBoxMonteur"_s, u"LabelProjectNr2"_s, u"EditProjectNr"_s, u"LabelOpdrachtgever2"_s,
        u"DBLookupComboBoxOGSelect"_s, u"LabelOpdrachtNr2"_s, u"EditOpdrachtNr"_s, u"LabelCode2"_s, u"EditCode"_s,
        u"LabelWerkLocatie2"_s, u"EditWerklocatie"_s, u"RapportLabeljaar"_s, u"RapportLabelMaand"_s,
        u"RapportLabelWeek"_s, u"RapportLabelDatumVan"_s, u"RapportLabelDatumTot"_s, u"RapportLabelMonteur"_s,
        u"RapportLabelProjectnr"_s, u"RapportLabelOpdrachtgever"_s, u"RapportLabelOpdrachtNr"_s, u"RapportLabelCode"_s,
        u"RapportLabelWerklocatie"_s,
        // clients
        u"TabSheetOG"_s, u"LabelWerktijd"_s, u"LabelOverwerk"_s, u"LabelReistijd"_s, u"LabelBTW"_s, u"TabSheet3"_s,
        u"FileListMailBox"_s, u"BitBtnAlles"_s, u"BitBtnEmail"_s, u"BitBtnVerwijder"_s, u"TabSheet7"_s, u"EditPCVan"_s,
        u"EditPCTot"_s, u"EditPlaats"_s, u"EditLand"_s,
        // parts
        u"TabSheet2"_s, u"EditBestelNrVan"_s, u"EditBestelNrTot"_s};
    // findChildren searches recursively through every level, so controls nested deep inside tab
    // pages and panels are counted.
    for (const QString &name : names) {
        const QList<QObject *> found = window->findChildren<QObject *>(name);
        EXPECT_EQ(found.size(), 1) << name.toStdString();
    }
    // The Financieel tab's grids are the ones the work-order page fills.
    EXPECT_EQ(test::child<QTableWidget>(*window, "StringGridWeek"),
              test::child<FinancieelPage>(*window, "FinancieelPage1")->StringGridWeek);
    // Pointer equality shows that the grid found by name is the very member FinancieelPage
    // exposes, not a second widget that carries the same name.
    EXPECT_EQ(test::child<QTableWidget>(*window, "StringGridTot"),
              test::child<FinancieelPage>(*window, "FinancieelPage1")->StringGridTot);
    // isAncestorOf holds whatever widgets lie between the tab page and the grid.
    EXPECT_TRUE(test::child<QWidget>(*window, "TabSheetFinancieel")
                    ->isAncestorOf(test::child<QTableWidget>(*window, "StringGridWeek")));
    // The report labels are never on screen.
    window->show();
    // isVisible only means something once the window has been shown. The visible Bonnr edit is the
    // control case against which the hidden report label is judged.
    EXPECT_FALSE(test::child<QLabel>(*window, "RapportLabelCode")->isVisible());
    EXPECT_TRUE(test::child<DBEdit>(*window, "DBEditBonnr")->isVisible());
}

// Runs each failing lookup under a fake reporter that swallows its failure, so this test can pass
// while checking what test::child does on a miss: it records exactly one nonfatal failure, whose
// message names the missing part, and then throws std::runtime_error.
TEST_F(MainWindowTest, AControlMissingUnderItsNameFailsTheTestAndNamesIt)
{
    struct Case {
        const char *name;
        // A plain function pointer is enough, because the case lambdas capture nothing and so
        // convert to it.
        bool (*lookUp)(const TFMain &);
        const char *said; // what the failure names
    };
    // In the second case the name exists, but as a QTableWidget. The failure is expected to name
    // the type that was asked for, QLineEdit.
    const Case cases[] = {
        {"unknown name", [](const TFMain &w) { return test::child<QLabel>(w, "LabelNergens") != nullptr; },
         "LabelNergens"},
        // A control of another type under the name is not taken for the one asked.
        {"other type", [](const TFMain &w) { return test::child<QLineEdit>(w, "StringGridWeek") != nullptr; },
         "QLineEdit"},
    };
    for (const Case &c : cases) {
        ::testing::TestPartResultArray failures;
        bool thrown = false;
        {
            // The reporter intercepts only while it is alive, so this block limits it to the
            // lookup, and the EXPECTs below report normally. Results from other threads are not
            // intercepted.
            const ::testing::ScopedFakeTestPartResultReporter intercept(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            try {
                c.lookUp(*window);
            } catch (const std::runtime_error &) {
                thrown = true;
            }
        }
        EXPECT_TRUE(thrown) << c.name;
        // Exactly one failure: the lookup neither stays silent nor reports twice before it throws.
        ASSERT_EQ(failures.size(), 1) << c.name;
        EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed()) << c.name;
        EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find(c.said), std::string::npos) << c.name;
    }
    // Found under its name, a control is the window's own.
    EXPECT_EQ(test::child<TCRDBGrid>(*window, "CRDBGridKlusvel"), &window->klusvelPanel().grid());
}

TEST_F(MainWindowTest, TabsToolbarsAndBadgesCarryTheirTexts)
{
    // Collects the tab captions in index order, so any change in order shows up as a mismatch.
    auto captions = [](const QTabWidget *pages) {
        QStringList texts;
        for (int i = 0; i < pages->count(); ++i)
            texts << pages->tabText(i);
        return texts;
    };
    EXPECT_EQ(captions(test::child<QTabWidget>(*window, "PageControlKlusvel")),
              (QStringList{u"KLUSVEL"_s, u"Financieel"_s, u"Criteria"_s}));
    EXPECT_EQ(captions(test::child<QTabWidget>(*window, "PageControlOpdrachtgever")),
              (QStringList{u"OPDRACHTGEVER"_s, u"Financieel"_s, u"Mailbox"_s, u"Criteria"_s}));
    EXPECT_EQ(captions(test::child<QTabWidget>(*window, "PageControlOnderdeel")),
              (QStringList{u"ONDERDEEL"_s, u"Criteria"_s}));
    EXPECT_EQ(test::child<QTabWidget>(*window, "PageControlOpdrachtgever")->widget(0),
              test::child<QWidget>(*window, "TabSheetOG"));
    EXPECT_EQ(test::child<QTabWidget>(*window, "PageControlOpdrachtgever")->widget(2),
              test::child<QWidget>(*window, "TabSheet3"));
    // Every page control starts on its first tab.
    for (QTabWidget *pages : {test::child<QTabWidget>(*window, "PageControlKlusvel"),
                              test::child<QTabWidget>(*window, "PageControlOpdrachtgever"),
                              test::child<QTabWidget>(*window, "PageControlOnderdeel")})
        EXPECT_EQ(pages->currentIndex(), 0);

    // x is the expected left position of the button within its parent. Reset, Filter, Download and
    // Upload sit at 256, 280, 312 and 336 in every list, so the Onderdeel and Opdrachtgever rows
    // are checked against the same positions.
    struct Button {
        QToolButton *button;
        QString hint;
        int x;
    };
    const Button buttons[] = {
        {test::child<QToolButton>(*window, "SBResetKlusvel"), u"Reset"_s, 256},
        {test::child<QToolButton>(*window, "SBFilterKlusvel"), u"Filter"_s, 280},
        {test::child<QToolButton>(*window, "SBDownloadBon"), u"Download"_s, 312},
        {test::child<QToolButton>(*window, "SBUploadBon"), u"Upload"_s, 336},
        {test::child<QToolButton>(*window, "SBResetOnderdeel"), u"Reset"_s, 256},
        {test::child<QToolButton>(*window, "SBUploadOpdrachtgever"), u"Upload"_s, 336},
    };
    for (const Button &b : buttons) {
        EXPECT_EQ(b.button->toolTip(), b.hint) << b.button->objectName().toStdString();
        EXPECT_EQ(b.button->x(), b.x) << b.button->objectName().toStdString();
    }
    const QStringList hints{u"Begin"_s,       u"Vorige"_s,    u"Volgende"_s, u"Eind"_s,      u"Toevoegen"_s,
                            u"Verwijderen"_s, u"Aanpassen"_s, u"Opslaan"_s,  u"Annuleren"_s, u"Refresh"_s};
    // The hints are listed in the order of the DBNavigator::Button values. kButtonCount must not
    // exceed the ten hints, or at() runs past the list.
    for (int i = 0; i < DBNavigator::kButtonCount; ++i)
        EXPECT_EQ(test::child<DBNavigator>(*window, "DBNavigatorOnderdeel")
                      ->button(static_cast<DBNavigator::Button>(i))
                      ->toolTip(),
                  hints.at(i));

    // Each badge starts at a count of 0, in bold and centred horizontally.
    for (QLabel *badge : {test::child<QLabel>(*window, "BadgeKL"), test::child<QLabel>(*window, "BadgeOG"),
                          test::child<QLabel>(*window, "BadgeOD")}) {
        EXPECT_EQ(badge->text(), u"0"_s);
        EXPECT_TRUE(badge->font().bold());
        EXPECT_TRUE(badge->alignment().testFlag(Qt::AlignHCenter));
    }
    // The badge is a child of its Shape1 frame, which keeps a fixed size of 25 by 33.
    EXPECT_EQ(test::child<QLabel>(*window, "BadgeKL")->parentWidget(), test::child<QWidget>(*window, "Shape1"));
    EXPECT_EQ(test::child<QWidget>(*window, "Shape1")->size(), QSize(25, 33));
    EXPECT_EQ(test::child<DBEdit>(*window, "DBEditBonnr")->toolTip(), u"Dubbelklik voor automatisch bonnummer"_s);
    EXPECT_TRUE(test::child<DBEdit>(*window, "DBEditDatum")->isReadOnly());
    EXPECT_EQ(test::child<QLabel>(*window, "LabelHandtekening")->text(), u"Handtekening opdrachtgever"_s);
    EXPECT_EQ(test::child<QLabel>(*window, "LabelBTW")->text(), u"BTW %"_s);
}

// Hints are triggered by sending a QEvent::ToolTip straight to each widget rather than by hovering
// the mouse, so no pointer movement and no hover delay come into play.
TEST_F(MainWindowTest, ButtonsAndTheNumberFieldShowTheirHintsLabelsNone)
{
    window->show();
    test::child<QTabWidget>(*window, "PageControlKlusvel")->setCurrentIndex(0);
    // A label keeps its default term in its hint, as the terms dialog stores it.
    test::child<QLabel>(*window, "LabelProjectNr")->setToolTip(u"Projectnr"_s);
    test::child<QLabel>(*window, "LabelGebruikt")->setToolTip(u"Gebruikte onderdelen"_s);
    struct Case {
        QWidget *widget;
        QString hint; // empty: none shows
    };
    const Case cases[] = {
        {test::child<QLabel>(*window, "LabelProjectNr"), {}},
        {test::child<QToolButton>(*window, "SBFilterKlusvel"), u"Filter"_s},
        {test::child<QToolButton>(*window, "SBDownloadOnderdeel"), u"Download"_s},
        {test::child<DBNavigator>(*window, "DBNavigatorOpdrachtgever")->button(DBNavigator::Refresh), u"Refresh"_s},
        {test::child<DBEdit>(*window, "DBEditBonnr"), u"Dubbelklik voor automatisch bonnummer"_s},
        {test::child<QLabel>(*window, "LabelGebruikt"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.widget->objectName().toStdString());
        QToolTip::hideText(); // hides after a short delay
        // Polls until the previous tip is gone, so a tip left over from the case before cannot
        // count for this one.
        QTRY_VERIFY(!QToolTip::isVisible());
        // Carries a point 5 pixels inside the widget, both in widget coordinates and in its screen
        // position.
        QHelpEvent hint(QEvent::ToolTip, QPoint(5, 5), c.widget->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(c.widget, &hint);
        // A tip must show exactly when the case expects a hint.
        EXPECT_EQ(QToolTip::isVisible(), !c.hint.isEmpty());
        if (!c.hint.isEmpty()) {
            EXPECT_EQ(QToolTip::text(), c.hint);
        }
    }
    QToolTip::hideText();
    // A window of its own, even one owned by the main window, shows its hints.
    QWidget dialog(window.get(), Qt::Dialog);
    auto *button = new QToolButton(&dialog);
    button->setToolTip(u"Hint"_s);
    dialog.show();
    QHelpEvent other(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(button, &other);
    EXPECT_TRUE(QToolTip::isVisible());
    QToolTip::hideText();
}

// --- status bar and clock ------------------------------------------------------------------------------

TEST_F(MainWindowTest, StatusBarHasFourPanelsOfTheirWidths)
{
    // FindDirectChildrenOnly keeps labels nested deeper inside the status bar out of the count;
    // the four panels come back in creation order.
    const QList<QLabel *> panels =
        test::child<QStatusBar>(*window, "StatusBar0")->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panels.size(), 4);
    // The panels are fixed at widths of 80, 80, 400 and 50, in order from left to right.
    const int widths[] = {80, 80, 400, 50};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(panels.at(i)->width(), widths[i]);
    // Text written to panel 2 reads back unchanged. Panel 3 already holds text without any call
    // from the test.
    window->setPanelText(2, u"/data/klusvelx.db3"_s);
    EXPECT_EQ(window->panelText(2), u"/data/klusvelx.db3"_s);
    EXPECT_FALSE(window->panelText(3).isEmpty());
}

TEST_F(MainWindowTest, ClockWritesDateAndTimeEverySecond)
{
    // Both timers run once a second from construction onward, with no call needed to start them.
    EXPECT_EQ(test::child<QTimer>(*window, "Timer1")->interval(), 1000);
    EXPECT_TRUE(test::child<QTimer>(*window, "Timer1")->isActive());
    EXPECT_EQ(test::child<QTimer>(*window, "Timer2")->interval(), 1000);
    EXPECT_TRUE(test::child<QTimer>(*window, "Timer2")->isActive());
    // Panel 0 is still empty right after construction. Panel 1 is filled by a running timer within
    // 2.5 seconds, and the direct Timer1Timer call below fills panel 0.
    EXPECT_TRUE(window->panelText(0).isEmpty());

    // The running timer writes the panels on its own.
    QTRY_VERIFY_WITH_TIMEOUT(!window->panelText(1).isEmpty(), 2500);
    // Reading the date before and after the call means that a midnight passing between the two
    // reads still matches one of the two days.
    const QDate before = QDate::currentDate();
    window->Timer1Timer();
    const QDate after = QDate::currentDate();
    const QString date = window->panelText(0);
    EXPECT_TRUE(date == before.toString(u"yyyy-MM-dd"_s) || date == after.toString(u"yyyy-MM-dd"_s))
        << date.toStdString();
    // The date has the shape yyyy-MM-dd, and the time is 24-hour hh:mm:ss, with hours 00 to 23 and
    // minutes and seconds 00 to 59.
    EXPECT_TRUE(QRegularExpression(u"^\\d{4}-\\d{2}-\\d{2}$"_s).match(date).hasMatch());
    EXPECT_TRUE(QRegularExpression(u"^([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d$"_s).match(window->panelText(1)).hasMatch())
        << window->panelText(1).toStdString();
}

// --- marking and deleting --------------------------------------------------------------------------------

/// One list of the window: its table, grid and menu commands.
struct ListCase {
    const char *name;
    QString table;
    // A pointer to a Dataset member of TFGlobals. It is applied to the live globals in table(), so
    // it means something only after openDatabase.
    Dataset TFGlobals::*dataset;
    QString grid; // its objectName
    QString markeer;
    QString verwijder;
    // The filter keeps rows whose value in this column is 'keep'.
    QString keyColumn; // the column the filter keeps three rows by
};

// gtest prints the parameter through this, so failure messages show the list's name instead of raw
// bytes.
void PrintTo(const ListCase &c, std::ostream *os) { *os << c.name; }

// Builds count INSERTs with ids zero-padded to three digits. The first kept rows get 'keep' in
// keyColumn and the rest get 'other' plus their index, so a filter on 'keep' leaves exactly kept
// rows. For example, count 5 and kept 2 gives ID000 and ID001 as keep, and ID002 to ID004 as
// other2 to other4.
QStringList insertRows(const ListCase &c, int count, int kept)
{
    QStringList sql;
    for (int i = 0; i < count; ++i)
        sql << u"INSERT INTO %1 (id, %2) VALUES ('ID%3', '%4')"_s.arg(c.table, c.keyColumn)
                   .arg(i, 3, 10, QLatin1Char('0'))
                   .arg(i < kept ? u"keep"_s : u"other%1"_s.arg(i));
    return sql;
}

class MarkAndDelete : public MainWindowTest, public ::testing::WithParamInterface<ListCase> {
protected:
    // Dereferences the current globals, so call it only after openDatabase has created them.
    Dataset &table() { return globals.get()->*GetParam().dataset; }
    // Looks the grid up by name on each call, so it always returns the window's current widget.
    TCRDBGrid &grid() { return *test::child<TCRDBGrid>(*window, GetParam().grid); }
    // Uses the action returned by findAction directly; an unknown name is not checked here.
    void trigger(const QString &action) { findAction(*window, action)->trigger(); }
};

// On an empty list, Markeer marks nothing and Verwijder shows an information box titled with the
// window caption. Once the box is answered, no modal window is left open.
TEST_P(MarkAndDelete, EmptyListMarksNothingAndDeleteSaysSo)
{
    openDatabase();
    trigger(GetParam().markeer);
    EXPECT_TRUE(grid().marks().isEmpty());

    SeenBox seen;
    answerBox(seen, QMessageBox::Ok);
    trigger(GetParam().verwijder);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, u"Geen records gemarkeerd!"_s);
    EXPECT_EQ(seen.title, u"Klusvel DeskTop"_s);
    EXPECT_FALSE(QApplication::activeModalWidget());
}

// Ten rows go in, three of them kept. With the filter on, Markeer marks only the three visible
// rows and leaves the current row on the last of them, index 2. After OK, those three go from the
// file, leaving 10 - 3 = 7. The filtered view is then empty and the marks are cleared.
TEST_P(MarkAndDelete, MarksTheFilteredRowsAndDeletesThemAfterOk)
{
    base.execSql(insertRows(GetParam(), 10, 3));
    openDatabase();
    // The condition is set first and then switched on with setFiltered(true).
    table().setFilter({FilterCondition{GetParam().keyColumn, FilterCondition::Op::Equal, u"keep"_s}});
    table().setFiltered(true);
    ASSERT_EQ(table().recordCount(), 3);

    trigger(GetParam().markeer);
    EXPECT_EQ(grid().marks().size(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(grid().isRowMarked(row));
    // The walk ends on the last record of the list.
    EXPECT_EQ(table().currentRow(), 2);

    SeenBox seen;
    answerBox(seen, QMessageBox::Ok);
    trigger(GetParam().verwijder);
    EXPECT_EQ(seen.text, u"Gemarkeerde records verwijderen?"_s);
    EXPECT_EQ(countRows(GetParam().table), 7);
    EXPECT_EQ(table().recordCount(), 0);
    EXPECT_TRUE(grid().marks().isEmpty());

    // With the filter off, all seven remaining rows come back, and none of them is a kept row.
    table().setFiltered(false);
    EXPECT_EQ(table().recordCount(), 7);
    for (int row = 0; row < 7; ++row)
        EXPECT_NE(table().rowValue(row, table().fieldIndex(GetParam().keyColumn)).toString(), u"keep"_s);
}

// Without a filter, Markeer marks all ten rows. Cancel leaves both the file and the marks as they
// were.
TEST_P(MarkAndDelete, CancelKeepsRecordsAndMarks)
{
    base.execSql(insertRows(GetParam(), 10, 3));
    openDatabase();
    trigger(GetParam().markeer);
    ASSERT_EQ(grid().marks().size(), 10);

    SeenBox seen;
    answerBox(seen, QMessageBox::Cancel);
    trigger(GetParam().verwijder);
    EXPECT_EQ(seen.text, u"Gemarkeerde records verwijderen?"_s);
    EXPECT_EQ(countRows(GetParam().table), 10);
    EXPECT_EQ(grid().marks().size(), 10);
}

// Row 4, which holds other4, is marked by hand before the filter is turned on. Markeer then adds
// the two kept rows, giving three marks. The delete removes only the two visible rows, so 5 - 2 =
// 3 remain and the hidden marked row survives.
TEST_P(MarkAndDelete, MarkingAddsToTheMarksAlreadySet)
{
    base.execSql(insertRows(GetParam(), 5, 2));
    openDatabase();
    table().moveTo(4);
    grid().markCurrentRow();
    table().setFilter({FilterCondition{GetParam().keyColumn, FilterCondition::Op::Equal, u"keep"_s}});
    table().setFiltered(true);
    trigger(GetParam().markeer);
    // The mark of a row the filter now hides stays; deleting passes over it.
    EXPECT_EQ(grid().marks().size(), 3);

    SeenBox seen;
    answerBox(seen, QMessageBox::Ok);
    trigger(GetParam().verwijder);
    EXPECT_EQ(countRows(GetParam().table), 3);
}

// One instance per list. The last argument names each instance after the case's name, so a test
// reads as, for example, Lists/MarkAndDelete.CancelKeepsRecordsAndMarks/Onderdelen.
INSTANTIATE_TEST_SUITE_P(
    Lists, MarkAndDelete,
    ::testing::Values(ListCase{"Werkbonnen", u"bon"_s, &TFGlobals::Bontable, u"CRDBGridKlusvel"_s, u"Markeer1"_s,
                               u"Verwijder1"_s, u"opdrachtgever"_s},
                      ListCase{"Opdrachtgevers", u"opdrachtgever"_s, &TFGlobals::OpdrachtgeverTable,
                               u"CRDBGridOpdrachtgever"_s, u"Markeer2"_s, u"Verwijder2"_s, u"plaats"_s},
                      ListCase{"Onderdelen", u"onderdeel"_s, &TFGlobals::OnderdeelTable, u"CRDBGridOnderdeel"_s,
                               u"Markeer3"_s, u"Verwijder3"_s, u"omschr"_s}),
    [](const ::testing::TestParamInfo<ListCase> &info) { return std::string(info.param.name); });

// --- data binding and the signature pictures --------------------------------------------------------------

QByteArray pngBytes()
{
    // Encodes a small 20 by 10 picture as PNG in memory, so it can be bound to a blob column.
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One row per table, written before openDatabase, so the first record of each is current when the
// window binds. The work order sets tw2 and not tw1, and the test expects DBCheckBox2 checked and
// DBCheckBox1 not.
TEST_F(MainWindowTest, ControlsShowTheCurrentRecords)
{
    base.execSql({u"INSERT INTO bon (id, bonnr, opdrachtgever, werkzh, tw2, twd8) "
                  "VALUES ('B1', 'KL-0001', 'Jansen', 'Ketel vervangen', 1, 'Storing')"_s,
                  u"INSERT INTO opdrachtgever (id, naam, plaats) VALUES ('O1', 'Jansen', 'Utrecht')"_s,
                  u"INSERT INTO onderdeel (id, bestelnr, omschr) VALUES ('D1', 'B-100', 'Thermostaat')"_s});
    openDatabase();
    EXPECT_EQ(test::child<DBEdit>(*window, "DBEditBonnr")->text(), u"KL-0001"_s);
    EXPECT_EQ(test::child<DBMemo>(*window, "DBMemo1")->toPlainText(), u"Ketel vervangen"_s);
    EXPECT_TRUE(test::child<DBCheckBox>(*window, "DBCheckBox2")->isChecked());
    EXPECT_FALSE(test::child<DBCheckBox>(*window, "DBCheckBox1")->isChecked());
    EXPECT_EQ(test::child<DBEdit>(*window, "DBText2")->text(), u"Storing"_s);
    EXPECT_EQ(test::child<DBEdit>(*window, "DBEditPlaats")->text(), u"Utrecht"_s);
    EXPECT_EQ(test::child<DBEdit>(*window, "DBEditOmschr")->text(), u"Thermostaat"_s);
    EXPECT_EQ(test::child<TCRDBGrid>(*window, "CRDBGridKlusvel")->dataset(), &globals->Bontable);
    EXPECT_EQ(test::child<DBNavigator>(*window, "DBNavigatorOpdrachtgever")->dataset(), &globals->OpdrachtgeverTable);
}

TEST_F(MainWindowTest, SignaturesAreOffScreenBeforeTheWorkOrderMoves)
{
    base.execSql(
        {u"INSERT INTO bon (id, bonnr) VALUES ('B1', '1')"_s, u"INSERT INTO bon (id, bonnr) VALUES ('B2', '2')"_s});
    {
        // A separate named connection writes the two pictures into work order B1 before the
        // program opens the file. The block closes with db and q destroyed, because removeDatabase
        // expects no QSqlDatabase or query on that connection to be in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"sig"_s);
        db.setDatabaseName(base.dbPath());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(u"UPDATE bon SET handtekening = ?, handtekening2 = ? WHERE id = 'B1'"_s));
        q.addBindValue(pngBytes());
        q.addBindValue(pngBytes());
        ASSERT_TRUE(q.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase(u"sig"_s);
    openDatabase();
    ASSERT_TRUE(test::child<DBImage>(*window, "DBImage1")->hasPicture());
    ASSERT_TRUE(test::child<DBImage>(*window, "DBImage2")->hasPicture());

    // A handler after the window's sees the pictures gone while the first work order is still current.
    bool seenEmpty = false;
    QString currentBonnr;
    // This handler is added after the window's own handlers. It records whether both pictures are
    // already empty, and which work order is current, at the moment BeforeScroll fires.
    globals->Bontable.addHandler(DatasetEvent::BeforeScroll, [&](Dataset &t) {
        seenEmpty = !test::child<DBImage>(*window, "DBImage1")->hasPicture() &&
                    !test::child<DBImage>(*window, "DBImage2")->hasPicture();
        currentBonnr = t.asString(u"bonnr"_s);
    });
    // Moving to B2 fires BeforeScroll while B1 is still current, so currentBonnr is expected to be
    // "1".
    globals->Bontable.next();
    EXPECT_TRUE(seenEmpty);
    EXPECT_EQ(currentBonnr, u"1"_s);
    // The stored signatures stay, and come back with their work order.
    globals->Bontable.prior();
    flushDataControls();
    EXPECT_TRUE(test::child<DBImage>(*window, "DBImage1")->hasPicture());
    EXPECT_TRUE(test::child<DBImage>(*window, "DBImage2")->hasPicture());
}

// --- menu "Systeem" and closing -------------------------------------------------------------------------------

TEST_F(MainWindowTest, BackupMakesTheDaysCopyWhileTheTablesStayOpen)
{
    openDatabase();
    // The copy's path comes from the database path and the day of the month. It must not exist
    // beforehand, so that its appearance afterwards proves the command made it.
    const QString copy = TFGlobals::backupPath(paths().ResultDB, QDate::currentDate().day());
    ASSERT_FALSE(QFile::exists(copy));
    // The backup runs with the tables open and leaves them open; the same holds for Vacuum below.
    findAction(*window, u"Backup1"_s)->trigger();
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_TRUE(globals->Bontable.isActive());
    findAction(*window, u"Vacuum1"_s)->trigger();
    EXPECT_TRUE(globals->OnderdeelTable.isActive());
}

// While logged in, closing asks a question, and Cancel makes close() return false with the window
// still shown. The open tables, and the kl.gri file not yet written, show that none of the
// shut-down ran.
TEST_F(MainWindowTest, CloseWhileLoggedInAsksAndCancelKeepsTheWindow)
{
    openDatabase();
    window->show();
    syncState().LogInConnect = true;
    SeenBox seen;
    answerBox(seen, QMessageBox::Cancel);
    EXPECT_FALSE(window->close());
    EXPECT_EQ(seen.text, u"Klusvel DeskTop afsluiten?"_s);
    EXPECT_TRUE(window->isVisible());
    // Nothing of the shut-down ran.
    EXPECT_TRUE(globals->Bontable.isActive());
    EXPECT_FALSE(QFile::exists(paths().Datapad + u"kl.gri"_s));
}

// Without a login, the exit button closes with no box. The shut-down writes kl.gri in the data
// folder and closes the tables.
TEST_F(MainWindowTest, ExitButtonClosesAndShutsDownWithoutAQuestionWhenNotLoggedIn)
{
    openDatabase();
    window->show();
    QTest::mouseClick(test::child<QToolButton>(*window, "BBExit"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_TRUE(QFile::exists(paths().Datapad + u"kl.gri"_s));
    EXPECT_FALSE(globals->Bontable.isActive());
}

// While logged in, Exit1 asks first, and OK lets both the close and the shut-down go on.
TEST_F(MainWindowTest, CloseWhileLoggedInGoesOnAfterOk)
{
    openDatabase();
    window->show();
    syncState().LogInConnect = true;
    SeenBox seen;
    answerBox(seen, QMessageBox::Ok);
    findAction(*window, u"Exit1"_s)->trigger();
    EXPECT_TRUE(seen.shown);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(globals->Bontable.isActive());
}

// The data folder is pointed at a folder that does not exist, just before closing. close() still
// succeeds and reports one error, naming kl.gri, through the error sink. The tables close and the
// day's backup is still made. A second close adds no further error.
TEST_F(MainWindowTest, AMissingDataFolderIsShownOnceAndTheWindowStillCloses)
{
    openDatabase();
    window->show();
    paths().Datapad = base.path() + u"missing/"_s;
    QStringList errors;
    setStandardErrorSink([&errors](const QString &text) { errors << text; });
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(u"kl.gri"_s)) << errors.first().toStdString();
    EXPECT_FALSE(globals->Bontable.isActive());
    EXPECT_TRUE(QFile::exists(TFGlobals::backupPath(paths().ResultDB, QDate::currentDate().day())));
    // A second close finds the work done and shows nothing more.
    window->close();
    EXPECT_EQ(errors.size(), 1);
}

// Opens three parentless windows besides the main one and enables quitOnLastWindowClosed, so exec
// returns only once every window is gone. Exit1 is triggered from inside the event loop; if the
// program gets stuck, the 60-second timer ends the loop with 99 instead of 0. The setting is
// restored before any check, and the startup pointers are then polled until the three windows have
// cleared them.
TEST_F(MainWindowTest, ClosingEndsTheProgramWhateverWindowsAreOpen)
{
    openDatabase();
    window->show();
    syncState().LogInConnect = true;
    SeenBox seen;
    answerBox(seen, QMessageBox::Ok);
    // The settings dialog, the about box and the device list stand without a parent.
    Toon_FEigenschappen();
    Toon_FInfo();
    Toon_FSync();
    ASSERT_TRUE(startup().FEigenschappen && startup().FInfo && startup().FSync);
    const bool quitOnLast = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(true);
    // The event loop of the program ends only once no window is left; a stuck program ends by
    // the second timer with another status.
    QTimer::singleShot(0, window.get(), [this] { findAction(*window, u"Exit1"_s)->trigger(); });
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    stuck.start(60000);
    const int status = QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(quitOnLast);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(seen.shown);
    EXPECT_FALSE(globals->Bontable.isActive());
    QTRY_VERIFY(!startup().FEigenschappen && !startup().FInfo && !startup().FSync);
}

// While logged in, a close by hand would ask. A timer checks every 10 ms, closes any modal window
// and records it, so a question would fail the test rather than block it. The SIGTERM handler
// calls closeWithoutQuestion; the test then waits up to 30 seconds for the window to hide, and
// checks all three .gri files and the day's backup.
TEST_F(MainWindowTest, ATerminationSignalShutsDownWithoutTheQuestion)
{
    openDatabase();
    window->show();
    syncState().LogInConnect = true; // a close by hand would ask
    // A question would be answered with Cancel, and the window would stay.
    bool asked = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&asked] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            asked = true;
            w->close();
        }
    });
    watch.start();
    TerminationSignals onSignal([this] { window->closeWithoutQuestion(); });
    // raise sends the signal to this process; the TerminationSignals object passes it to its
    // callback.
    ASSERT_EQ(::raise(SIGTERM), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 30000);
    EXPECT_FALSE(asked);
    for (const QString &f : {u"kl.gri"_s, u"og.gri"_s, u"od.gri"_s})
        EXPECT_TRUE(QFile::exists(paths().Datapad + f)) << f.toStdString();
    EXPECT_FALSE(globals->Bontable.isActive());
    EXPECT_TRUE(QFile::exists(TFGlobals::backupPath(paths().ResultDB, QDate::currentDate().day())));
}

// SIGTERM is raised from inside the modal handler, while the close question is still waiting for
// an answer. The window must still go, with no modal left behind and the shut-down files written.
TEST_F(MainWindowTest, ATerminationSignalWhileTheCloseQuestionIsOpenStillShutsDown)
{
    openDatabase();
    window->show();
    syncState().LogInConnect = true;
    TerminationSignals onSignal([this] { window->closeWithoutQuestion(); });
    // The user closes; while the question waits for an answer, the session ends.
    bool asked = false;
    test::whenModalOpens([&asked](QWidget *) {
        asked = true;
        ::raise(SIGTERM);
    });
    findAction(*window, u"Exit1"_s)->trigger();
    EXPECT_TRUE(asked);
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 30000);
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_FALSE(globals->Bontable.isActive());
    EXPECT_TRUE(QFile::exists(paths().Datapad + u"kl.gri"_s));
    EXPECT_TRUE(QFile::exists(TFGlobals::backupPath(paths().ResultDB, QDate::currentDate().day())));
}

// --- screenshot --------------------------------------------------------------------------------------------

// Not a check: with KLUSVEL_SCREENSHOT=<file.png> set (and a real display, e.g. under xvfb-run) it
// shows the window on a few demo records and saves a picture of it, for a look at the layout.
TEST_F(MainWindowTest, Screenshot)
{
    // Runs only when the variable names a target file; otherwise the test is skipped and checks
    // nothing.
    const QString target = qEnvironmentVariable("KLUSVEL_SCREENSHOT");
    if (target.isEmpty())
        GTEST_SKIP() << "set KLUSVEL_SCREENSHOT to a PNG path to take a screenshot";
    QStringList sql;
    const QStringList clients{u"Jansen Installatie"_s, u"Bakker & Zn"_s, u"De Vries BV"_s, u"Smit Techniek"_s};
    // Thirty work orders cycling through the four clients. The day is 1 + i % 28, padded to two
    // digits, and tw5 alternates between 0 and 1.
    for (int i = 0; i < 30; ++i)
        sql << u"INSERT INTO bon (id, bonnr, datum, opdrachtgever, contactpers, adres, pcplaats, projectnr, werkzh, "
               "tw1, tw5, twd7, dag1, dag2, werk1, werk2, over2, reis1, km1, km2, uurprijswerk, uurprijsover, "
               "uurprijsreis, kmprijs, percob, numodd, numnodig, bestelnr1, aantal1, omschr1, prijs1, bestelnr2, "
               "aantal2, omschr2, prijs2, bestelnr3, aantal3, omschr3, prijs3) VALUES ('B%1', 'KL-%2', "
               "'2026-12-%3', '%4', 'Piet', 'Kerkstraat %1', '1234 AB Utrecht', 'P-%1', "
               "'Ketel onderhoud en storing verholpen', 1, %5, 'Spoed', '07-12-2026', '08-12-2026', 7.5, 8.25, 1.5, "
               "0.75, 42, 18, 45, 67.5, 35, 0.23, 21, 2, 1, 'B-100', 2, 'Thermostaat', 89.95, 'B-105', 1, "
               "'Pakking set', 12.5, 'B-110', 1, 'Pomp', 245)"_s.arg(i)
                   .arg(1000 + i)
                   .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                   .arg(clients.at(i % clients.size()))
                   .arg(i % 2);
    // One client row per name in the clients list, with ids O0 to O3.
    for (int i = 0; i < clients.size(); ++i)
        sql << u"INSERT INTO opdrachtgever (id, naam, contactpers, email, adres, pc, plaats, land, telnr) VALUES "
               "('O%1', '%2', 'Anna', 'info@example.nl', 'Dorpsstraat %1', '1234 AB', 'Utrecht', 'NL', '030-1234567')"_s
                   .arg(i)
                   .arg(clients.at(i));
    // Twenty parts, B-100 to B-119, priced 12.5 and up in steps of 1.
    for (int i = 0; i < 20; ++i)
        sql << u"INSERT INTO onderdeel (id, bestelnr, omschr, prijs) VALUES ('D%1', 'B-%2', 'Onderdeel %1', %3)"_s
                   .arg(i)
                   .arg(100 + i)
                   .arg(12.5 + i);
    // The work-order page laid out and filled as the start-up does it; the rows go in once the
    // database has the columns that the start-up adds (the rates).
    globals = std::make_unique<TFGlobals>();
    FGlobals = globals.get();
    // The detail handlers are installed before the database is set up, and the tables are closed
    // again so the rows can be written straight into the file.
    installDetailHandlers(*globals);
    globals->Initialiseer_DB();
    globals->Sluit_Tabellen();
    base.execSql(sql);
    // Reopening the tables after the insert makes the new rows visible before the window binds to
    // them.
    globals->Open_Tabellen();
    window->bindData(*globals);
    window->installHandlers(*globals);
    // Lays out the Financieel grids, after which the database path and the date and time are put
    // into the status bar.
    Init_StringGrids(*test::child<FinancieelPage>(*window, "FinancieelPage1"));
    window->setPanelText(2, paths().ResultDB);
    window->Toon_Datum_Tijd();
    window->show();
    // Gives layout and painting time to settle before the window is grabbed.
    QTest::qWait(300);
    ASSERT_TRUE(window->grab().save(target));
    // A second optional variable names an extra pair of pictures with other tabs selected; the
    // second file adds ".2.png" to that name.
    const QString tabs = qEnvironmentVariable("KLUSVEL_SCREENSHOT_TABS");
    if (!tabs.isEmpty()) {
        test::child<QTabWidget>(*window, "PageControlKlusvel")->setCurrentIndex(2);
        test::child<QTabWidget>(*window, "PageControlOpdrachtgever")->setCurrentIndex(1);
        test::child<QTabWidget>(*window, "PageControlOnderdeel")->setCurrentIndex(1);
        QTest::qWait(100);
        ASSERT_TRUE(window->grab().save(tabs));
        test::child<QTabWidget>(*window, "PageControlKlusvel")->setCurrentIndex(1);
        test::child<QTabWidget>(*window, "PageControlOpdrachtgever")->setCurrentIndex(2);
        QTest::qWait(100);
        ASSERT_TRUE(window->grab().save(tabs + u".2.png"_s));
    }
}

// A count of five digits and more shows whole on its badge: the red badge grows into a bar under
// every digit, and goes back to its circle when the count is small again.
TEST_F(MainWindowTest, BadgesShowLongCountsWhole)
{
    window->show();
    // The counts run from five digits up to the largest int, and then back to a single digit,
    // which shows that the badge returns to its small form.
    for (const int count : {10000, 123456, 2147483647, 7}) {
        // A static call on the label. The badge is looked up again afterwards, and its text, width
        // and geometry are read from the label itself.
        TFMain::showBadgeCount(test::child<QLabel>(*window, "BadgeKL"), count);
        QLabel *badge = test::child<QLabel>(*window, "BadgeKL");
        const QString text = QString::number(count);
        EXPECT_EQ(badge->text(), text);
        const int textWidth = badge->fontMetrics().horizontalAdvance(text);
        // The badge must be at least as wide as its text, and it must stay inside the Shape1
        // frame.
        EXPECT_GE(badge->width(), textWidth) << count;
        EXPECT_TRUE(test::child<QWidget>(*window, "Shape1")->rect().contains(badge->geometry())) << count;
        // Red right under the first and the last digit: white on red all the way.
        const QImage shot = test::child<QWidget>(*window, "Shape1")->grab().toImage();
        // The first text pixel, with the text centred in the badge, plus 1 to step inside the
        // glyph.
        const int left = (badge->width() - textWidth) / 2 + 1;
        // Samples three quarters of the way down the grab; for a height of 33 that is 16 + 8 = 24.
        const int middle = shot.height() / 2 + shot.height() / 4;
        for (const int x : {left, left + textWidth - 2}) {
            // The grab can be larger than the widget on a high-density screen, so x is scaled from
            // widget units to grab pixels.
            const QColor c =
                shot.pixelColor(x * shot.width() / test::child<QWidget>(*window, "Shape1")->width(), middle);
            EXPECT_GT(c.red(), 150) << count << " at " << x;
        }
    }
    // However long the count, the Shape1 frame keeps its 25 by 33 size.
    EXPECT_EQ(test::child<QWidget>(*window, "Shape1")->size(), QSize(25, 33));
}

} // namespace
} // namespace klusvel
