// The main menu and the status bar of the main window.
#include "shell/tfmain.h"

#include <array>
#include <vector>

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include "widgets/standarderror.h"

using namespace Qt::StringLiterals;

namespace klusvel {

namespace {

/// One line of a menu: a command, a separator, or the start or end of a submenu.
struct MenuLine {
    // Item uses every field, SubBegin only the caption and name, and Rule and SubEnd none, so the
    // fields they do not use stay null.
    enum Kind { Item, Rule, SubBegin, SubEnd };
    Kind kind;
    // Captions are `u""` literals, which addMenuLines and buildMenu turn into QString with
    // `QString::fromUtf16`.
    const char16_t *caption = nullptr;
    const char *name = nullptr;
    void (TFMain::*slot)() = nullptr;
};

// One top-level menu of the bar. Its `name` becomes the QMenu's object name, which menuMember
// looks up, so it must be one of the names listed there.
struct MenuDef {
    const char16_t *caption;
    const char *name;
    std::vector<MenuLine> lines;
};

// Builds a command line, the only kind that carries a slot; addMenuLines connects the slot to the
// action's `triggered` signal.
constexpr MenuLine item(const char16_t *caption, const char *name, void (TFMain::*slot)())
{
    return {MenuLine::Item, caption, name, slot};
}
constexpr MenuLine rule() { return {MenuLine::Rule}; }
constexpr MenuLine sub(const char16_t *caption, const char *name) { return {MenuLine::SubBegin, caption, name}; }
constexpr MenuLine endSub() { return {MenuLine::SubEnd}; }

/// The main menu from left to right. No "&" in the captions: the menus have no keyboard
/// accelerators.
std::vector<MenuDef> mainMenu()
{
    // The order of the entries is the order on the menu bar, because buildMenu adds them in turn.
    // Three menus share the caption "Overzicht"; only their object names ("Overzicht1",
    // "Overzicht2", "Overzicht3") tell them apart for menuMember.
    return {
        {u"Systeem",
         "Systeem1",
         {item(u"Backup", "Backup1", &TFMain::Backup1Click), item(u"Vacuum", "Vacuum1", &TFMain::Vacuum1Click), rule(),
          item(u"Exit", "Exit1", &TFMain::Exit1Click)}},
        {u"Klusvel",
         "Klusvel1",
         {item(u"Markeer", "Markeer1", &TFMain::Markeer1Click),
          item(u"Verwijder", "Verwijder1", &TFMain::Verwijder1Click),
          item(u"Rapport", "Rapport5", &TFMain::Rapport5Click), item(u"PDF", "PDF4", &TFMain::PDF4Click),
          item(u"Excel", "Excel4", &TFMain::Excel4Click)}},
        {u"Overzicht",
         "Overzicht1",
         {item(u"Rapport", "Rapport2", &TFMain::Rapport2Click), item(u"PDF", "PDF1", &TFMain::PDF1Click),
          item(u"Excel", "Excel1", &TFMain::Excel1Click), rule(), sub(u"Uren Datum/Monteur", "DatumMonteur1"),
          item(u"Rapport", "UrenDatumMonteurRapport", &TFMain::UrenDatumMonteurRapportClick),
          item(u"PDF", "UrenDatumMonteurPDF", &TFMain::UrenDatumMonteurPDFClick), endSub(),
          sub(u"Uren Monteur/Datum", "MonteurDatum1"),
          item(u"Rapport", "UrenMonteurDatumRapport", &TFMain::UrenMonteurDatumRapportClick),
          item(u"PDF", "UrenMonteurDatumPDF", &TFMain::UrenMonteurDatumPDFClick), endSub(),
          sub(u"Lijst Uren/Onderdelen", "LijstUO"), item(u"Rapport", "LijstUORapport", &TFMain::LijstUORapportClick),
          item(u"PDF", "LijstUOPdf", &TFMain::LijstUOPdfClick), endSub()}},
        {u"Opdrachtgever",
         "Opdrachtgever1",
         {item(u"Markeer", "Markeer2", &TFMain::Markeer2Click),
          item(u"Verwijder", "Verwijder2", &TFMain::Verwijder2Click),
          item(u"Importeer", "Importeer2", &TFMain::Importeer2Click),
          item(u"Mailbox", "Mailbox1", &TFMain::Mailbox1Click)}},
        {u"Overzicht",
         "Overzicht2",
         {item(u"Rapport", "Rapport3", &TFMain::Rapport3Click), item(u"PDF", "PDF2", &TFMain::PDF2Click),
          item(u"Excel", "Excel2", &TFMain::Excel2Click)}},
        {u"Onderdeel",
         "Onderdeel1",
         {item(u"Markeer", "Markeer3", &TFMain::Markeer3Click),
          item(u"Verwijder", "Verwijder3", &TFMain::Verwijder3Click),
          item(u"Importeer", "Importeer1", &TFMain::Importeer1Click)}},
        {u"Overzicht",
         "Overzicht3",
         {item(u"Rapport", "Rapport4", &TFMain::Rapport4Click), item(u"PDF", "PDF3", &TFMain::PDF3Click),
          item(u"Excel", "Excel3", &TFMain::Excel3Click)}},
        {u"Config",
         "Config1",
         {item(u"Eigenschappen", "Eigenschappen1", &TFMain::Eigenschappen1Click),
          item(u"Synchronisatie", "Synchronisatie1", &TFMain::Synchronisatie1Click)}},
        {u"Rapport",
         "Rapport1",
         {item(u"Nieuw", "Nieuw1", &TFMain::Nieuw1Click), item(u"Bewerk", "Bewerk1", &TFMain::Bewerk1Click),
          item(u"Bekijk", "Bekijk1", &TFMain::Bekijk1Click)}},
        {u"Help",
         "Help1",
         {item(u"Quick Start", "QuickStart1", &TFMain::QuickStart1Click), item(u"Info", "Info1", &TFMain::Info1Click)}},
    };
}

/// Fills a menu of the main menu with its commands and submenus.
void addMenuLines(TFMain &window, QMenu *menu, const std::vector<MenuLine> &lines)
{
    // `target` is where the next command or separator goes. SubBegin points it at a new submenu
    // and SubEnd points it back at `menu`.
    QMenu *target = menu;
    for (const MenuLine &line : lines) {
        switch (line.kind) {
        case MenuLine::Item: {
            QAction *action = target->addAction(QString::fromUtf16(line.caption));
            action->setObjectName(QLatin1String(line.name));
            // With the window as the connection's context, Qt drops the connection when the window
            // is destroyed.
            QObject::connect(action, &QAction::triggered, &window, guard(&window, line.slot));
            break;
        }
        case MenuLine::Rule:
            target->addSeparator();
            break;
        case MenuLine::SubBegin:
            // Each submenu is added to the top-level `menu`, never to `target`, so submenus go one
            // level deep. Because `menu` is their parent, buildMenu finds them as its direct
            // children.
            target = menu->addMenu(QString::fromUtf16(line.caption));
            target->setObjectName(QLatin1String(line.name));
            break;
        case MenuLine::SubEnd:
            target = menu;
            break;
        }
    }
}

} // namespace

// Returns a reference to the window's QMenu pointer for an object name, so that buildMenu can
// assign it. Every name used in mainMenu for a menu or submenu must appear here; any other name
// reaches `Q_UNREACHABLE`.
QMenu *&TFMain::menuMember(const QString &name)
{
    QMenu **const members[] = {&Systeem1, &Klusvel1,       &Overzicht1, &DatumMonteur1, &MonteurDatum1,
                               &LijstUO,  &Opdrachtgever1, &Overzicht2, &Onderdeel1,    &Overzicht3,
                               &Config1,  &Rapport1,       &Help1};
    static const char *const names[] = {"Systeem1", "Klusvel1",       "Overzicht1", "DatumMonteur1", "MonteurDatum1",
                                        "LijstUO",  "Opdrachtgever1", "Overzicht2", "Onderdeel1",    "Overzicht3",
                                        "Config1",  "Rapport1",       "Help1"};
    // The two arrays are read as pairs by index. For example, index 3 pairs `DatumMonteur1` with
    // "DatumMonteur1", so both lists must keep the same order as well as the same length.
    static_assert(std::size(members) == std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (name == QLatin1String(names[i]))
            return *members[i];
    }
    Q_UNREACHABLE();
}

void TFMain::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(u"MainMenu1"_s);
    for (const MenuDef &def : mainMenu()) {
        QMenu *menu = bar->addMenu(QString::fromUtf16(def.caption));
        menu->setObjectName(QLatin1String(def.name));
        // The top-level member is set before its lines are built. Its submenus exist only after
        // addMenuLines, so they are looked up afterwards.
        menuMember(menu->objectName()) = menu;
        addMenuLines(*this, menu, def.lines);
        // Direct children only: these are the submenus addMenuLines created under this menu, each
        // with the object name from its SubBegin line.
        for (QMenu *submenu : menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
            menuMember(submenu->objectName()) = submenu;
    }
}

void TFMain::buildStatusBar()
{
    StatusBar0 = new QStatusBar(this);
    StatusBar0->setObjectName(u"StatusBar0"_s);
    StatusBar0->setSizeGripEnabled(false);
    // The bar's height is fixed at 19 pixels, and the size grip is off.
    StatusBar0->setFixedHeight(19);
    setStatusBar(StatusBar0);
    // Fixed pixel widths of the four panels, left to right. The 400-wide third panel is the wide
    // one, and the 50-wide last one holds "Klusvel".
    constexpr std::array<int, 4> widths{80, 80, 400, 50};
    for (std::size_t i = 0; i < widths.size(); ++i) {
        auto *panel = new QLabel(StatusBar0);
        panel->setObjectName(u"StatusBar0Panel%1"_s.arg(i));
        panel->setFixedWidth(widths[i]);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setIndent(2);
        StatusBar0->addWidget(panel);
        // `m_panels` is filled by index in the same order, so `m_panels[3]` below is the 50-pixel
        // panel.
        m_panels[i] = panel;
    }
    m_panels[3]->setText(u"Klusvel"_s);
}

} // namespace klusvel
