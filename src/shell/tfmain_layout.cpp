// The layout of the main window: panels, toolbars, list grids and the tabs of the three page
// controls. The tab contents are placed at fixed positions, the way the office has always seen them;
// the panels around them follow the window when it is resized.
#include "shell/tfmain.h"

#include <iterator>

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include "data/globals.h"
#include "data/terms.h"
#include "reports/layout.h"
#include "shell/jargon.h"
#include "shell/listpanel.h"
#include "shell/placement.h"
#include "shell/tfmain_glyphs.h"
#include "widgets/dbcontrols.h"
#include "widgets/dropdowncombobox.h"
#include "widgets/screencentre.h"
#include "widgets/standarderror.h"
#include "widgets/tcrdbgrid.h"
#include "workorder/financieelpage.h"
#include "workorder/handlers.h"

using namespace Qt::StringLiterals;

namespace klusvel {

namespace {

constexpr int kClientWidth = 1204;
constexpr int kClientHeight = 709;
constexpr int kLabelHeight = 14;
constexpr int kEditHeight = 21;

QLabel *caption(QWidget *parent, const QString &name, const QString &text, int x, int y, int w = 0)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(x, y);
    if (w > 0) {
        // A caption with room of its own shows its text's width of it, growing with a longer term.
        label->resize(w, kLabelHeight);
        setCaptionRoom(label, w);
    } else {
        label->adjustSize();
    }
    return label;
}

QLineEdit *edit(QWidget *parent, const QString &name, int x, int y, int w)
{
    return place(new QLineEdit(parent), name, x, y, w, kEditHeight);
}

template <typename W>
W *control(QWidget *parent, const QString &name, int x, int y, int w, int h = kEditHeight)
{
    return place(new W(parent), name, x, y, w, h);
}

/// A caption with its control under it.
template <typename W>
W *labelled(QWidget *parent, QLabel *&label, const QString &labelName, const QString &text, const QString &name, int x,
            int y, int w)
{
    // The caption may run across the control under it, so a longer term still shows whole.
    label = caption(parent, labelName, text, x, y, w);
    return control<W>(parent, name, x, y + kLabelHeight, w);
}

QWidget *tab(QTabWidget *pages, const QString &name, const QString &text)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    pages->addTab(page, text);
    return page;
}

QWidget *panel(QWidget *parent, const QString &name)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    return w;
}

/// A splitter filling `parent` with two panels; the first gets `firstSize` pixels of `total` and
/// keeps it when the window grows.
QSplitter *splitPanels(QWidget *parent, Qt::Orientation orientation, const QString &name, QWidget *&first,
                       const QString &firstName, QWidget *&second, const QString &secondName, int firstSize, int total)
{
    auto *layout =
        new QBoxLayout(orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, parent);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(orientation, parent);
    splitter->setObjectName(name);
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter);
    first = panel(splitter, firstName);
    second = panel(splitter, secondName);
    splitter->addWidget(first);
    splitter->addWidget(second);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({firstSize, total - firstSize - splitter->handleWidth()});
    return splitter;
}

} // namespace

void TFMain::buildPanels()
{
    // The window keeps its menu and status bar on a screen smaller than the lists and their pages
    // need (a laptop at 150 %): what can't shrink further scrolls below the menu.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"ScrollBoxCentral"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // A click on a control that takes no focus (a navigator button) must not hand it to the box.
    scroll->setFocusPolicy(Qt::NoFocus);
    setCentralWidget(scroll);
    auto *central = panel(scroll, u"PanelCentral"_s);
    scroll->setWidget(central);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Top strip with the exit button and, below it, the trash button that takes dropped records.
    PanelUp = new QFrame(central);
    PanelUp->setObjectName(u"PanelUp"_s);
    PanelUp->setFixedHeight(49);
    PanelUp->setFrameShape(QFrame::StyledPanel);
    BBExit = place(new QToolButton(PanelUp), u"BBExit"_s, 0, 0, 25, 25);
    BBExit->setIcon(glyphIcon(Glyph::Exit));
    connect(BBExit, &QToolButton::clicked, this, guard(this, &TFMain::Exit1Click));
    BBTrash = place(new QToolButton(PanelUp), u"BBTrash"_s, 0, 24, 25, 25);
    BBTrash->setIcon(glyphIcon(Glyph::Trash));
    // Neither takes the keyboard: the first Space of a user who meant to type would end the
    // program. Exit stays on the keyboard through the menu; the trash is only a drop target.
    BBExit->setFocusPolicy(Qt::NoFocus);
    BBTrash->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(PanelUp);

    PanelAll = panel(central, u"PanelAll"_s);
    layout->addWidget(PanelAll, 1);
    Splitter1 = splitPanels(PanelAll, Qt::Horizontal, u"Splitter1"_s, PanelLeft, u"PanelLeft"_s, PanelRight,
                            u"PanelRight"_s, 712, kClientWidth);
    Splitter3 = splitPanels(PanelRight, Qt::Vertical, u"Splitter3"_s, PanelRightUp, u"PanelRightUp"_s, PanelRightDown,
                            u"PanelRightDown"_s, 365, kClientHeight - 49 - 19);

    // The three lists, each with its toolbar, grid and page control.
    m_klusvel = new ListPanel(PanelLeft, {u"Klusvel"_s, u"Bon"_s, u"Shape1"_s, u"BadgeKL"_s, 461});
    m_opdrachtgever =
        new ListPanel(PanelRightUp, {u"Opdrachtgever"_s, u"Opdrachtgever"_s, u"Shape2"_s, u"BadgeOG"_s, 236});
    m_onderdeel = new ListPanel(PanelRightDown, {u"Onderdeel"_s, u"Onderdeel"_s, u"Shape3"_s, u"BadgeOD"_s, 236});
    m_onderdeel->grid().setRowSelect(true);

    buildKlusvelTab();
    buildKlusvelCriteria();
    buildOpdrachtgeverTabs();
    buildOnderdeelTabs();
    for (const ListPanel *list : {m_klusvel, m_opdrachtgever, m_onderdeel})
        list->pages().setCurrentIndex(0);
    m_klusvel->setFirstField(DBEditBonnr);
    m_opdrachtgever->setFirstField(DBEditNaam);
    m_onderdeel->setFirstField(DBEditBestelnr);
    // A button pressed with the mouse leaves the keyboard where the user was typing.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setFocusPolicy(Qt::TabFocus);
}

void TFMain::buildKlusvelTab()
{
    QWidget *t = TabSheet5 = tab(&m_klusvel->pages(), u"TabSheet5"_s, u"KLUSVEL"_s);
    // Two columns: the work order's own identification on the left, its client on the right.
    constexpr int left = 8, right = 232, leftW = 216, rightW = 217, pitch = 38;
    auto row = [](int n) { return 4 + n * pitch; };
    auto editAt = [](int y) { return y + kLabelHeight; };

    DBEditBonnr = labelled<DBEdit>(t, LabelBonnr, u"LabelBonnr"_s, u"Bonnr"_s, u"DBEditBonnr"_s, left, row(0), 104);
    DBEditBonnr->setToolTip(u"Dubbelklik voor automatisch bonnummer"_s);
    DBEditDatum = labelled<DBEdit>(t, LabelDatum, u"LabelDatum"_s, u"Datum"_s, u"DBEditDatum"_s, 120, row(0), 104);
    DBEditDatum->setReadOnly(true);
    DBComboBoxMonteur = labelled<DBComboBox>(t, LabelMonteur, u"LabelMonteur"_s, defaultTerm(u"LabelMonteur"),
                                             u"DBComboBoxMonteur"_s, right, row(0), rightW);
    DBEditProjectNr = labelled<DBEdit>(t, LabelProjectNr, u"LabelProjectNr"_s, defaultTerm(u"LabelProjectNr"),
                                       u"DBEditProjectNr"_s, left, row(1), leftW);
    DBLookupComboBoxOG =
        labelled<DBLookupComboBox>(t, LabelOpdrachtgever, u"LabelOpdrachtgever"_s, defaultTerm(u"LabelOpdrachtgever"),
                                   u"DBLookupComboBoxOG"_s, right, row(1), rightW);
    DBEditOpdrachtnr = labelled<DBEdit>(t, LabelOpdrachtNr, u"LabelOpdrachtNr"_s, defaultTerm(u"LabelOpdrachtNr"),
                                        u"DBEditOpdrachtnr"_s, left, row(2), leftW);
    DBEdit23 = labelled<DBEdit>(t, LabelContact, u"LabelContact"_s, defaultTerm(u"LabelContact"), u"DBEdit23"_s, right,
                                row(2), rightW);
    DBEditCode =
        labelled<DBEdit>(t, LabelCode, u"LabelCode"_s, defaultTerm(u"LabelCode"), u"DBEditCode"_s, left, row(3), leftW);
    DBEdit24 = labelled<DBEdit>(t, LabelAdres, u"LabelAdres"_s, u"Adres"_s, u"DBEdit24"_s, right, row(3), rightW);
    DBEditWerkLocatie = labelled<DBEdit>(t, LabelWerklocatie, u"LabelWerklocatie"_s, defaultTerm(u"LabelWerklocatie"),
                                         u"DBEditWerkLocatie"_s, left, row(4), leftW);
    DBEdit25 = labelled<DBEdit>(t, LabelPlaats, u"LabelPlaats"_s, u"Plaats"_s, u"DBEdit25"_s, right, row(4), rightW);

    int y = row(5);
    DBMemo1 = labelled<DBMemo>(t, LabelWerkzaamheden, u"LabelWerkzaamheden"_s, defaultTerm(u"LabelWerkzaamheden"),
                               u"DBMemo1"_s, left, y, right + rightW - left);
    DBMemo1->setFixedHeight(88);
    y = editAt(y) + 88 + 6;

    y = buildWorkTypes(t, y);

    DBMemo2 = labelled<DBMemo>(t, LabelOpmerkingen, u"LabelOpmerkingen"_s, u"Opmerkingen"_s, u"DBMemo2"_s, left, y,
                               right + rightW - left);
    DBMemo2->setFixedHeight(70);
    y = editAt(y) + 70 + 6;

    LabelHandtekening = caption(t, u"LabelHandtekening"_s, u"Handtekening opdrachtgever"_s, left, y, leftW);
    DBImage1 = control<DBImage>(t, u"DBImage1"_s, left, editAt(y), 219, 61);
    LabelMonteur2 = caption(t, u"LabelMonteur2"_s, u"Monteur"_s, right, y, rightW);
    DBImage2 = control<DBImage>(t, u"DBImage2"_s, right, editAt(y), 217, 61);
    for (DBImage *image : {DBImage1, DBImage2}) {
        image->setScaledContents(true);
        image->setFrameShape(QFrame::StyledPanel);
    }

    buildKlusvelFinancieel();
}

int TFMain::buildWorkTypes(QWidget *t, int y)
{
    constexpr int left = 8;
    // Nine work types in three rows of three; the check boxes carry no text of their own.
    struct WorkType {
        DBCheckBox *&box;
        QLabel **label;
        DBEdit **text;
        const char16_t *name;
    };
    WorkType types[] = {
        {DBCheckBox1, &LabelRegie, nullptr, u"LabelRegie"},
        {DBCheckBox2, &LabelProject, nullptr, u"LabelProject"},
        {DBCheckBox3, &LabelInspectie, nullptr, u"LabelInspectie"},
        {DBCheckBox4, &LabelMeerwerk, nullptr, u"LabelMeerwerk"},
        {DBCheckBox5, &LabelGereed, nullptr, u"LabelGereed"},
        {DBCheckBox6, &LabelWaakdienst, nullptr, u"LabelWaakdienst"},
        {DBCheckBox7, nullptr, &DBText1, u"DBText1"},
        {DBCheckBox8, nullptr, &DBText2, u"DBText2"},
        {DBCheckBox9, nullptr, &DBText3, u"DBText3"},
    };
    for (int i = 0; i < 9; ++i) {
        const int x = left + (i % 3) * 152;
        const int ty = y + (i / 3) * 20;
        WorkType &w = types[i];
        w.box = control<DBCheckBox>(t, u"DBCheckBox%1"_s.arg(i + 1), x, ty, 17, 17);
        if (w.label) {
            // Room up to the next column, and in the last column up to the page's edge.
            *w.label = caption(t, QString::fromUtf16(w.name), defaultTerm(w.name), x + 20, ty + 2, 120);
        } else {
            // The free work-type text of the record, shown and never edited here.
            DBEdit *text = control<DBEdit>(t, QString::fromUtf16(w.name), x + 20, ty, 128, 17);
            text->setReadOnly(true);
            text->setFrame(false);
            text->setFocusPolicy(Qt::NoFocus);
            text->setStyleSheet(u"background: transparent;"_s);
            *w.text = text;
        }
    }
    return y + 3 * 20 + 4;
}

void TFMain::buildKlusvelFinancieel()
{
    // "Financieel": the week, the part lists and the totals of the current work order.
    TabSheetFinancieel = tab(&m_klusvel->pages(), u"TabSheetFinancieel"_s, u"Financieel"_s);
    auto *fl = new QVBoxLayout(TabSheetFinancieel);
    fl->setContentsMargins(0, 0, 0, 0);
    FinancieelPage1 = new FinancieelPage(TabSheetFinancieel);
    FinancieelPage1->setObjectName(u"FinancieelPage1"_s);
    fl->addWidget(FinancieelPage1);
    for (QLabel *label : {FinancieelPage1->LabelGebruikt, FinancieelPage1->LabelBenodigd})
        setCaptionRoom(label, FinancieelPage1->StringGridGebruikt->width());
    // The work-order detail fills these grids on every move through the work orders.
    setFinancieelPage(FinancieelPage1);
}

void TFMain::buildKlusvelCriteria()
{
    QWidget *t = TabSheet6 = tab(&m_klusvel->pages(), u"TabSheet6"_s, u"Criteria"_s);
    // The labels' column leaves room for a user's term of some twenty characters (the labels
    // that carry the work-order terms repeat them here).
    constexpr int lx = 8, ex = 150, ew = 250, pitch = 27, top = 8;
    auto y = [](int n) { return top + n * pitch; };
    auto labelAt = [&](QLabel *&label, const QString &name, const QString &text, int n) {
        label = caption(t, name, text, lx, y(n) + 3, ex - lx - 4);
    };
    auto readOnly = [](QLineEdit *e) {
        e->setReadOnly(true);
        return e;
    };

    labelAt(LabelJaar, u"LabelJaar"_s, u"Jaar"_s, 0);
    EditJaar = readOnly(edit(t, u"EditJaar"_s, ex, y(0), 60));
    labelAt(LabelMaand, u"LabelMaand"_s, u"Maand"_s, 1);
    EditMaand = readOnly(edit(t, u"EditMaand"_s, ex, y(1), 60));
    labelAt(LabelWeek, u"LabelWeek"_s, u"Week"_s, 2);
    EditWeek = readOnly(edit(t, u"EditWeek"_s, ex, y(2), 60));
    labelAt(LabelDatum2, u"LabelDatum2"_s, u"Datum"_s, 3);
    EditDatumVan = readOnly(edit(t, u"EditDatumVan"_s, ex, y(3), 90));
    EditDatumTot = readOnly(edit(t, u"EditDatumTot"_s, ex + 96, y(3), 90));
    labelAt(LabelMonteur3, u"LabelMonteur3"_s, u"Monteur"_s, 4);
    ComboBoxMonteur = control<DropDownComboBox>(t, u"ComboBoxMonteur"_s, ex, y(4), ew);
    ComboBoxMonteur->setEditable(true);
    labelAt(LabelProjectNr2, u"LabelProjectNr2"_s, u"Projectnr"_s, 5);
    EditProjectNr = edit(t, u"EditProjectNr"_s, ex, y(5), ew);
    labelAt(LabelOpdrachtgever2, u"LabelOpdrachtgever2"_s, u"Opdrachtgever"_s, 6);
    DBLookupComboBoxOGSelect = control<DBLookupComboBox>(t, u"DBLookupComboBoxOGSelect"_s, ex, y(6), ew);
    labelAt(LabelOpdrachtNr2, u"LabelOpdrachtNr2"_s, u"Opdrachtnr"_s, 7);
    EditOpdrachtNr = edit(t, u"EditOpdrachtNr"_s, ex, y(7), ew);
    labelAt(LabelCode2, u"LabelCode2"_s, u"Code"_s, 8);
    EditCode = edit(t, u"EditCode"_s, ex, y(8), ew);
    labelAt(LabelWerkLocatie2, u"LabelWerkLocatie2"_s, u"Werklocatie"_s, 9);
    EditWerklocatie = edit(t, u"EditWerklocatie"_s, ex, y(9), ew);

    // The criteria as the list reports print them; never on screen.
    PanelRapportLabels = place(new QWidget(t), u"PanelRapportLabels"_s, lx, y(10) + 8, 300, 40);
    PanelRapportLabels->hide();
    // In the order of the criteria labels' names.
    QLabel **const hidden[] = {
        &RapportLabeljaar,       &RapportLabelMaand,   &RapportLabelWeek,        &RapportLabelDatumVan,
        &RapportLabelDatumTot,   &RapportLabelMonteur, &RapportLabelProjectnr,   &RapportLabelOpdrachtgever,
        &RapportLabelOpdrachtNr, &RapportLabelCode,    &RapportLabelWerklocatie,
    };
    static_assert(std::size(hidden) == std::size(rpt::kCriteriaLabels));
    for (std::size_t i = 0; i < std::size(hidden); ++i) {
        *hidden[i] = new QLabel(PanelRapportLabels);
        (*hidden[i])->setObjectName(QString::fromLatin1(rpt::kCriteriaLabels[i]));
    }
}

void TFMain::buildOpdrachtgeverTabs()
{
    constexpr int x = 8, w = 212, pitch = 38;
    auto row = [](int n) { return 4 + n * pitch; };
    auto editAt = [](int y) { return y + kLabelHeight; };

    QWidget *t = TabSheetOG = tab(&m_opdrachtgever->pages(), u"TabSheetOG"_s, u"OPDRACHTGEVER"_s);
    struct Field {
        QLabel *&label;
        DBEdit *&edit;
        const char16_t *labelName;
        const char16_t *text; // a renamable label's caption is its default term
        const char16_t *editName;
        int x, row, width;
    };
    const Field fields[] = {
        {LabelNaam, DBEditNaam, u"LabelNaam", u"Naam", u"DBEditNaam", x, 0, w},
        {LabelContactpers, DBEditContactpers, u"LabelContactpers", u"Contactpers", u"DBEditContactpers", x, 1, w},
        {LabelEmail, DBEditEmail, u"LabelEmail", u"Email", u"DBEditEmail", x, 2, w},
        {LabelAdres2, DBEditAdres, u"LabelAdres2", u"Adres", u"DBEditAdres", x, 3, w},
        {LabelPC, DBEditPC, u"LabelPC", u"PC", u"DBEditPC", x, 4, 64},
        {LabelPlaats2, DBEditPlaats, u"LabelPlaats2", u"Plaats", u"DBEditPlaats", x + 70, 4, w - 70},
        {LabelLand, DBEditLand, u"LabelLand", u"Land", u"DBEditLand", x, 5, w},
        {LabelTelnr, DBEditTelnr, u"LabelTelnr", u"Telnr", u"DBEditTelnr", x, 6, 103},
        {LabelMobnr, DBEditMobnr, u"LabelMobnr", u"Mobnr", u"DBEditMobnr", x + 109, 6, 103},
    };
    for (const Field &f : fields) {
        f.edit = labelled<DBEdit>(t, f.label, QString::fromUtf16(f.labelName), QString::fromUtf16(f.text),
                                  QString::fromUtf16(f.editName), f.x, row(f.row), f.width);
    }

    buildOpdrachtgeverFinancieel();

    // "Mailbox": the files of the current client's folder.
    t = TabSheet3 = tab(&m_opdrachtgever->pages(), u"TabSheet3"_s, u"Mailbox"_s);
    FileListMailBox = place(new QListWidget(t), u"FileListMailBox"_s, 8, 8, 212, 249);
    FileListMailBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileListMailBox->setSortingEnabled(true);
    BitBtnAlles = place(new QPushButton(glyphIcon(Glyph::SelectAll), u"Alles"_s, t), u"BitBtnAlles"_s, 8, 264, 71, 25);
    BitBtnEmail = place(new QPushButton(glyphIcon(Glyph::Mail), u"E-mail"_s, t), u"BitBtnEmail"_s, 79, 264, 71, 25);
    BitBtnVerwijder =
        place(new QPushButton(glyphIcon(Glyph::Delete), u"Verwijder"_s, t), u"BitBtnVerwijder"_s, 150, 264, 71, 25);

    // "Criteria".
    t = TabSheet7 = tab(&m_opdrachtgever->pages(), u"TabSheet7"_s, u"Criteria"_s);
    LabelPC2 = caption(t, u"LabelPC2"_s, u"PC"_s, x, row(0));
    EditPCVan = edit(t, u"EditPCVan"_s, x, editAt(row(0)), 100);
    EditPCTot = edit(t, u"EditPCTot"_s, x + 106, editAt(row(0)), 100);
    EditPlaats = labelled<QLineEdit>(t, LabelPlaats3, u"LabelPlaats3"_s, u"Plaats"_s, u"EditPlaats"_s, x, row(1), w);
    EditLand = labelled<QLineEdit>(t, LabelLand2, u"LabelLand2"_s, u"Land"_s, u"EditLand"_s, x, row(2), w);
}

void TFMain::buildOpdrachtgeverFinancieel()
{
    constexpr int x = 8, w = 212, pitch = 38;
    auto row = [](int n) { return 4 + n * pitch; };

    QWidget *t = TabSheetOGFinancieel = tab(&m_opdrachtgever->pages(), u"TabSheetOGFinancieel"_s, u"Financieel"_s);
    DBEditBtwnr = labelled<DBEdit>(t, LabelBtwnr, u"LabelBtwnr"_s, u"Btwnr"_s, u"DBEditBtwnr"_s, x, row(0), w);
    DBEditDebnr = labelled<DBEdit>(t, LabelDebnr, u"LabelDebnr"_s, u"Debnr"_s, u"DBEditDebnr"_s, x, row(1), w);
    DBCheckBoxPrijsInc = control<DBCheckBox>(t, u"DBCheckBoxPrijsInc"_s, x, row(2) + 2, w, 17);
    DBCheckBoxPrijsInc->setText(u"Inc"_s);

    GroupBoxUurprijzen = place(new QGroupBox(u"Uurprijzen"_s, t), u"GroupBoxUurprijzen"_s, x, row(2) + 24, w, 150);
    struct Rate {
        QLabel *&label;
        DBEdit *&edit;
        const char16_t *labelName;
        const char16_t *text; // a renamable label's caption is its default term
        const char16_t *editName;
    };
    const Rate rates[] = {
        {LabelWerktijd, DBEditUurprijsWerk, u"LabelWerktijd", nullptr, u"DBEditUurprijsWerk"},
        {LabelOverwerk, DBEditUurprijsOver, u"LabelOverwerk", nullptr, u"DBEditUurprijsOver"},
        {LabelReistijd, DBEditUurprijsReis, u"LabelReistijd", nullptr, u"DBEditUurprijsReis"},
        {LabelKilometerprijs, DBEditKmprijs, u"LabelKilometerprijs", u"Kilometerprijs", u"DBEditKmprijs"},
        {LabelBTW, DBEditPercob, u"LabelBTW", u"BTW %", u"DBEditPercob"},
    };
    int ry = 20;
    for (const Rate &r : rates) {
        // Room for a user's term of some twenty characters beside an amount of up to "99.999,99".
        r.label = caption(GroupBoxUurprijzen, QString::fromUtf16(r.labelName),
                          r.text ? QString::fromUtf16(r.text) : defaultTerm(r.labelName), 8, ry + 3, 116);
        r.edit = control<DBEdit>(GroupBoxUurprijzen, QString::fromUtf16(r.editName), 128, ry, 76);
        r.edit->setAlignment(Qt::AlignRight);
        ry += 25;
    }
    const int by = row(2) + 24 + 150 + 6;
    LabelBerekening = caption(t, u"LabelBerekening"_s, u"Berekening bedragen"_s, x, by);
    DBCheckBoxAutocomp = control<DBCheckBox>(t, u"DBCheckBoxAutocomp"_s, x, by + kLabelHeight + 2, 17, 17);
}

void TFMain::buildOnderdeelTabs()
{
    constexpr int x = 8, w = 212, pitch = 38;
    auto row = [](int n) { return 4 + n * pitch; };
    auto editAt = [](int y) { return y + kLabelHeight; };

    QWidget *t = TabSheetOD = tab(&m_onderdeel->pages(), u"TabSheetOD"_s, u"ONDERDEEL"_s);
    DBEditBestelnr =
        labelled<DBEdit>(t, LabelBestelnr, u"LabelBestelnr"_s, u"Bestelnr"_s, u"DBEditBestelnr"_s, x, row(0), w);
    DBEditOmschr = labelled<DBEdit>(t, LabelOmschr, u"LabelOmschr"_s, u"Omschr"_s, u"DBEditOmschr"_s, x, row(1), w);
    DBEditPrijs = labelled<DBEdit>(t, LabelPrijs, u"LabelPrijs"_s, u"Prijs"_s, u"DBEditPrijs"_s, x, row(2), 100);
    DBEditPrijs->setAlignment(Qt::AlignRight);

    t = TabSheet2 = tab(&m_onderdeel->pages(), u"TabSheet2"_s, u"Criteria"_s);
    LabelBestelnr2 = caption(t, u"LabelBestelnr2"_s, u"Bestelnr"_s, x, row(0));
    EditBestelNrVan = edit(t, u"EditBestelNrVan"_s, x, editAt(row(0)), 100);
    EditBestelNrTot = edit(t, u"EditBestelNrTot"_s, x + 106, editAt(row(0)), 100);
}

void TFMain::bindData(TFGlobals &globals)
{
    Dataset &bon = globals.Bontable;
    Dataset &og = globals.OpdrachtgeverTable;
    Dataset &od = globals.OnderdeelTable;

    m_klusvel->bind(bon);
    m_opdrachtgever->bind(og);
    m_onderdeel->bind(od);

    const std::pair<DBEdit *, const char16_t *> bonEdits[] = {
        {DBEditBonnr, u"bonnr"},
        {DBEditDatum, u"datum"},
        {DBEditProjectNr, u"projectnr"},
        {DBEditOpdrachtnr, u"opdrachtnr"},
        {DBEdit23, u"contactpers"},
        {DBEditCode, u"code"},
        {DBEdit24, u"adres"},
        {DBEditWerkLocatie, u"werklocatie"},
        {DBEdit25, u"pcplaats"},
        {DBText1, u"twd7"},
        {DBText2, u"twd8"},
        {DBText3, u"twd9"},
    };
    for (const auto &[control, field] : bonEdits)
        control->bind(bon, QString::fromUtf16(field));
    DBComboBoxMonteur->bind(bon, u"monteur"_s);
    DBLookupComboBoxOG->bind(bon, u"opdrachtgever"_s);
    DBLookupComboBoxOG->setListSource(og, u"naam"_s);
    DBMemo1->bind(bon, u"werkzh"_s);
    DBMemo2->bind(bon, u"opm"_s);
    DBCheckBox *const workTypes[] = {DBCheckBox1, DBCheckBox2, DBCheckBox3, DBCheckBox4, DBCheckBox5,
                                     DBCheckBox6, DBCheckBox7, DBCheckBox8, DBCheckBox9};
    for (int i = 0; i < 9; ++i)
        workTypes[i]->bind(bon, u"tw%1"_s.arg(i + 1));
    DBImage1->bind(bon, u"handtekening"_s);
    DBImage2->bind(bon, u"handtekening2"_s);
    DBLookupComboBoxOGSelect->setListSource(og, u"naam"_s);

    const std::pair<DBEdit *, const char16_t *> ogEdits[] = {
        {DBEditNaam, u"naam"},
        {DBEditContactpers, u"contactpers"},
        {DBEditEmail, u"email"},
        {DBEditAdres, u"adres"},
        {DBEditPC, u"pc"},
        {DBEditPlaats, u"plaats"},
        {DBEditLand, u"land"},
        {DBEditTelnr, u"telnr"},
        {DBEditMobnr, u"mobnr"},
        {DBEditBtwnr, u"btwnr"},
        {DBEditDebnr, u"debnr"},
        {DBEditUurprijsWerk, u"uurprijswerk"},
        {DBEditUurprijsOver, u"uurprijsover"},
        {DBEditUurprijsReis, u"uurprijsreis"},
        {DBEditKmprijs, u"kmprijs"},
        {DBEditPercob, u"percob"},
    };
    for (const auto &[control, field] : ogEdits)
        control->bind(og, QString::fromUtf16(field));
    DBCheckBoxPrijsInc->bind(og, u"prijsinc"_s);
    DBCheckBoxAutocomp->bind(og, u"autocomp"_s);

    DBEditBestelnr->bind(od, u"bestelnr"_s);
    DBEditOmschr->bind(od, u"omschr"_s);
    DBEditPrijs->bind(od, u"prijs"_s);
}

QFont TFMain::windowFont()
{
    // Tahoma where it is installed; elsewhere the system's sans serif, narrowed to about Tahoma's width
    // so that the captions fit the places laid out for them.
    if (QFontDatabase::hasFamily(u"Tahoma"_s))
        return QFont(u"Tahoma"_s, 8);
    // The stretch needs the real family, not an alias such as "Sans Serif".
    QFont font(QFontInfo(QApplication::font()).family(), 8);
    font.setStretch(QFont::SemiCondensed);
    return font;
}

void TFMain::centreOnScreen()
{
    // The design size is the area below the menu bar.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    // On a smaller screen the window is sized down and kept inside it as it opens.
    klusvel::centreOnScreen(*this);
}

} // namespace klusvel
