#include "reports/tfdesigner.h"

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <utility>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSet>
#include <QSplitter>
#include <QStringListModel>
#include <QToolBar>
#include <QToolButton>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

#include "data/dataset.h"
#include "data/errors.h"
#include "data/globals.h"
#include "reports/designercanvas.h"
#include "reports/layoutreports.h"
#include "reports/sectionquery.h"
#include "reports/tfpreview.h"
#include "widgets/standarderror.h"

namespace klusvel {

using rpt::Band;
using rpt::BandKind;
using rpt::Element;
using rpt::ElementKind;
using namespace designer;

namespace {

/// A new layout belongs in the report folder, where "Bewerk" and the reports look, never in the
/// folder that happens to be current (it follows the client list). It gets a name no layout there
/// has yet, so that saving it never overwrites one.
QString newLayoutPath(const QString &current)
{
    const QString folder =
        !paths().Rapportpad.isEmpty() ? paths().Rapportpad : QFileInfo(current).absolutePath() + u'/';
    for (int i = 1;; ++i) {
        const QString name = i == 1 ? QStringLiteral("nieuw.QR2") : QStringLiteral("nieuw%1.QR2").arg(i);
        const QString path = QFileInfo(layoutPath(folder, name)).absoluteFilePath();
        if (!QFileInfo::exists(path))
            return path;
    }
}

/// Whether a section's sort is the fields of its groups, in their order (the sort the designer
/// gives a section when its groups are added).
bool sortFollowsGroups(const rpt::Section &sec)
{
    QStringList groups;
    for (const Band &b : sec.bands)
        if (b.kind == BandKind::GroupHeader)
            groups << b.field;
    return sec.sort.compare(groups.join(u';'), Qt::CaseInsensitive) == 0;
}

bool isClosing(BandKind k) { return k == BandKind::Summary || k == BandKind::PageFooter; }

struct BandPos {
    int section; // -1 for the page and report bands
    int index;
};

std::vector<BandPos> bandOrder(const rpt::Layout &l)
{
    std::vector<BandPos> out;
    for (int i = 0; i < static_cast<int>(l.bands.size()); ++i)
        if (!isClosing(l.bands[static_cast<std::size_t>(i)].kind))
            out.push_back({-1, i});
    for (int s = 0; s < static_cast<int>(l.sections.size()); ++s)
        for (int i = 0; i < static_cast<int>(l.sections[static_cast<std::size_t>(s)].bands.size()); ++i)
            out.push_back({s, i});
    for (int i = 0; i < static_cast<int>(l.bands.size()); ++i)
        if (isClosing(l.bands[static_cast<std::size_t>(i)].kind))
            out.push_back({-1, i});
    return out;
}

/// Where a band of a section shows in the designer's order.
int shownIndex(const rpt::Layout &l, int section, int index)
{
    const std::vector<BandPos> order = bandOrder(l);
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i].section == section && order[i].index == index)
            return static_cast<int>(i);
    return -1;
}

/// Puts a section's group footers in the order they print: the innermost group's first.
void orderFooters(rpt::Section &sec)
{
    std::vector<QString> headers;
    for (const Band &b : sec.bands)
        if (b.kind == BandKind::GroupHeader)
            headers.push_back(b.field.toLower());
    auto level = [&](const Band &b) {
        const auto it = std::find(headers.begin(), headers.end(), b.field.toLower());
        return it == headers.end() ? -1 : static_cast<int>(it - headers.begin());
    };
    const auto first =
        std::find_if(sec.bands.begin(), sec.bands.end(), [](const Band &b) { return b.kind == BandKind::GroupFooter; });
    std::stable_sort(first, sec.bands.end(), [&](const Band &a, const Band &b) { return level(a) > level(b); });
}

} // namespace

/// One edit: the layout before and after it.
class LayoutCommand final : public QUndoCommand {
public:
    LayoutCommand(TFDesigner *d, rpt::Layout before, rpt::Layout after, const QString &text,
                  std::vector<ElementRef> select)
        : QUndoCommand(text), m_d(d), m_before(std::move(before)), m_after(std::move(after)),
          m_select(std::move(select))
    {}
    void undo() override { m_d->applyLayout(m_before, {}); }
    void redo() override { m_d->applyLayout(m_after, m_select); }

private:
    TFDesigner *m_d;
    rpt::Layout m_before, m_after;
    std::vector<ElementRef> m_select;
};

namespace {

/// A list whose entries can be dragged onto a band: the sorted fields ("Source.field") or the
/// formula names.
class DragList final : public QListWidget {
public:
    DragList(QString mime, QWidget *parent) : QListWidget(parent), m_mime(std::move(mime)) { setDragEnabled(true); }

protected:
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override
    {
        auto *data = new QMimeData;
        if (!items.isEmpty())
            data->setData(m_mime, items.constFirst()->text().toUtf8());
        return data;
    }

private:
    QString m_mime;
};

} // namespace

TFDesigner::TFDesigner(const QString &path, rpt::Environment env, QWidget *parent)
    : QDialog(parent), m_path(path), m_env(std::move(env))
{
    setObjectName(QStringLiteral("FDesigner"));
    setModal(true);
    resize(1100, 750);
    m_undo = new QUndoStack(this);
    connect(m_undo, &QUndoStack::cleanChanged, this, &TFDesigner::updateTitle);

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("DesignerToolBar"));
    auto add = [&](const char *name, const QString &text, const QKeySequence &key, auto slot) {
        QAction *a = bar->addAction(text, this, guard(this, slot));
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        return a;
    };
    add("ActionNew", QStringLiteral("Nieuw"), QKeySequence::New, [this] {
        if (maybeSave()) {
            m_undo->clear();
            applyLayout(rpt::Layout(), {});
            m_path = newLayoutPath(m_path);
            updateTitle();
        }
    });
    add("ActionOpen", QStringLiteral("Openen"), QKeySequence::Open, [this] {
        if (!maybeSave())
            return;
        const QString p =
            QFileDialog::getOpenFileName(this, QStringLiteral("Open Rapport"), QFileInfo(m_path).absolutePath(),
                                         QStringLiteral("Reports (*.QR2 *.qr2)"));
        if (p.isEmpty())
            return;
        try {
            rpt::loadUsableLayout(p);
        } catch (const Error &e) {
            QMessageBox::warning(this, windowTitle(), e.text());
            return;
        }
        openFile(p);
    });
    add("ActionSave", QStringLiteral("Opslaan"), QKeySequence::Save, [this] { trySave(m_path); });
    add("ActionSaveAs", QStringLiteral("Opslaan als"), QKeySequence::SaveAs, [this] { saveAs(); });
    bar->addSeparator();
    // Fixed captions: the step's name goes into the tooltip, so the buttons after these two keep
    // their places whatever the last step was called.
    QAction *undo = add("ActionUndo", QStringLiteral("Ongedaan maken"), QKeySequence::Undo, [this] { m_undo->undo(); });
    QAction *redo = add("ActionRedo", QStringLiteral("Opnieuw"), QKeySequence::Redo, [this] { m_undo->redo(); });
    undo->setEnabled(false);
    redo->setEnabled(false);
    connect(m_undo, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
    connect(m_undo, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
    connect(m_undo, &QUndoStack::undoTextChanged, undo,
            [undo](const QString &text) { undo->setToolTip(QStringLiteral("Ongedaan maken: ") + text); });
    connect(m_undo, &QUndoStack::redoTextChanged, redo,
            [redo](const QString &text) { redo->setToolTip(QStringLiteral("Opnieuw: ") + text); });
    bar->addSeparator();
    auto *bands = new QToolButton(bar);
    bands->setText(QStringLiteral("Band"));
    bands->setObjectName(QStringLiteral("ButtonBand"));
    bands->setPopupMode(QToolButton::InstantPopup);
    auto *bandMenu = new QMenu(bands);
    for (BandKind k : {BandKind::Title, BandKind::PageHeader, BandKind::GroupHeader, BandKind::Detail,
                       BandKind::GroupFooter, BandKind::Summary, BandKind::PageFooter}) {
        Band b;
        b.kind = k;
        bandMenu->addAction(bandCaption(b), this, guard([this, k] {
                                QString field;
                                if (k == BandKind::GroupHeader || k == BandKind::GroupFooter) {
                                    bool ok = false;
                                    QStringList fields;
                                    for (const QString &f : fieldList())
                                        fields << f.section(u'.', 1);
                                    field = QInputDialog::getItem(this, QStringLiteral("Groep"), QStringLiteral("Veld"),
                                                                  fields, 0, true, &ok);
                                    if (!ok || field.isEmpty())
                                        return;
                                }
                                addBand(k, field);
                            }));
    }
    bands->setMenu(bandMenu);
    bar->addWidget(bands);
    struct Tool {
        const char *name;
        const char *text;
        ElementKind kind;
    };
    for (const Tool &t :
         {Tool{"ToolLabel", "Tekst", ElementKind::Label}, Tool{"ToolField", "Veld", ElementKind::Field},
          Tool{"ToolExpression", "Formule", ElementKind::Expression},
          Tool{"ToolImage", "Afbeelding", ElementKind::Image}, Tool{"ToolLine", "Lijn", ElementKind::Line},
          Tool{"ToolRectangle", "Rechthoek", ElementKind::Rectangle},
          Tool{"ToolCheckBox", "Vinkje", ElementKind::CheckBox}}) {
        const ElementKind kind = t.kind;
        add(t.name, QString::fromUtf8(t.text), QKeySequence(), [this, kind] { m_canvas->tool = kind; });
    }
    bar->addSeparator();
    add("ActionDelete", QStringLiteral("Verwijderen"), QKeySequence(), [this] { removeSelected(); });
    add("ActionBandDelete", QStringLiteral("Band verwijderen"), QKeySequence(), [this] {
        if (m_band >= 0)
            removeBand(m_band);
    });
    add("ActionBandUp", QStringLiteral("Band omhoog"), QKeySequence(), [this] {
        if (m_band >= 0)
            moveBand(m_band, -1);
    });
    add("ActionBandDown", QStringLiteral("Band omlaag"), QKeySequence(), [this] {
        if (m_band >= 0)
            moveBand(m_band, +1);
    });
    add("ActionPreview", QStringLiteral("Voorbeeld"), QKeySequence(Qt::Key_F9), [this] { preview(); });

    m_canvas = new DesignerCanvas(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(m_canvas);

    m_fields = new DragList(kFieldMime, this);
    m_fields->setObjectName(QStringLiteral("ListFields"));
    m_fields->addItems(fieldList());
    m_formulas = new DragList(kFormulaMime, this);
    m_formulas->setObjectName(QStringLiteral("ListFormulas"));
    m_formulas->setToolTip(QStringLiteral("Sleep een formule op een band, of dubbelklik om haar in te voegen"));
    m_formulas->addItems(formulaList());
    connect(m_formulas, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { insertFormula(item->text()); });

    auto *props = new QWidget(this);
    props->setObjectName(QStringLiteral("Properties"));
    auto *form = new QFormLayout(props);
    auto spin = [&](const char *name, double max) {
        auto *s = new QDoubleSpinBox(props);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(0, max);
        s->setDecimals(2);
        s->setKeyboardTracking(false);
        return s;
    };
    // Each control changes its own property only: the others keep their exact values.
    auto onValue = [&](QDoubleSpinBox *s, void (*apply)(Element &, double)) {
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, apply](double v) {
            editSelected([&](Element &e) { apply(e, v); }, QStringLiteral("Eigenschap"));
        });
    };
    auto onText = [&](QLineEdit *edit, void (*apply)(Element &, const QString &)) {
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, apply] {
            editSelected([&](Element &e) { apply(e, edit->text()); }, QStringLiteral("Eigenschap"));
        });
    };
    m_name = new QLineEdit(props);
    m_name->setObjectName(QStringLiteral("EditName"));
    onText(m_name, [](Element &e, const QString &t) { e.name = t; });
    m_text = new QLineEdit(props);
    m_text->setObjectName(QStringLiteral("EditText"));
    onText(m_text, [](Element &e, const QString &t) { e.text = t; });
    m_x = spin("SpinX", 2000);
    onValue(m_x, [](Element &e, double v) { e.rect.moveLeft(v); });
    m_y = spin("SpinY", 2000);
    onValue(m_y, [](Element &e, double v) { e.rect.moveTop(v); });
    m_w = spin("SpinW", 2000);
    onValue(m_w, [](Element &e, double v) { e.rect.setWidth(v); });
    m_h = spin("SpinH", 2000);
    onValue(m_h, [](Element &e, double v) { e.rect.setHeight(v); });
    m_size = spin("SpinFontSize", 72);
    m_size->setMinimum(1);
    onValue(m_size, [](Element &e, double v) { e.fontSize = v; });
    m_pen = spin("SpinPen", 20);
    onValue(m_pen, [](Element &e, double v) { e.pen = v; });
    m_format = new QComboBox(props);
    m_format->setObjectName(QStringLiteral("ComboFormat"));
    m_format->setEditable(true);
    m_format->addItems({QString(), QStringLiteral("number:2"), QStringLiteral("integer"), QStringLiteral("date"),
                        QStringLiteral("hours")});
    connect(m_format, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        editSelected([&](Element &e) { e.format = t; }, QStringLiteral("Eigenschap"));
    });
    m_aggregate = new QComboBox(props);
    m_aggregate->setObjectName(QStringLiteral("ComboAggregate"));
    m_aggregate->addItems({QString(), QStringLiteral("sum"), QStringLiteral("count")});
    connect(m_aggregate, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        editSelected([&](Element &e) { e.aggregate = t; }, QStringLiteral("Eigenschap"));
    });
    m_align = new QComboBox(props);
    m_align->setObjectName(QStringLiteral("ComboAlign"));
    m_align->addItems({QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")});
    connect(m_align, &QComboBox::currentIndexChanged, this, [this](int i) {
        editSelected([&](Element &e) { e.align = i == 1   ? Qt::AlignHCenter
                                                 : i == 2 ? Qt::AlignRight
                                                          : Qt::AlignLeft; },
                     QStringLiteral("Eigenschap"));
    });
    // A family typed or picked; one the system lacks stays as the layout names it.
    m_font = new QComboBox(props);
    m_font->setObjectName(QStringLiteral("ComboFont"));
    m_font->setEditable(true);
    m_font->setInsertPolicy(QComboBox::NoInsert);
    // Sized by a fixed length: measuring every family the system has would slow each opening down.
    m_font->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_font->setMinimumContentsLength(14);
    m_font->setModel(new QStringListModel(QFontDatabase::families(), m_font));
    auto fontEdited = [this] {
        const QString family = m_font->currentText().trimmed();
        if (!family.isEmpty())
            editSelected([&](Element &e) { e.fontFamily = family; }, QStringLiteral("Lettertype"));
    };
    connect(m_font, &QComboBox::textActivated, this, fontEdited);
    connect(m_font->lineEdit(), &QLineEdit::editingFinished, this, fontEdited);
    m_bold = new QCheckBox(QStringLiteral("Vet"), props);
    m_bold->setObjectName(QStringLiteral("CheckBold"));
    connect(m_bold, &QCheckBox::toggled, this,
            [this](bool on) { editSelected([&](Element &e) { e.bold = on; }, QStringLiteral("Vet")); });
    m_italic = new QCheckBox(QStringLiteral("Cursief"), props);
    m_italic->setObjectName(QStringLiteral("CheckItalic"));
    connect(m_italic, &QCheckBox::toggled, this,
            [this](bool on) { editSelected([&](Element &e) { e.italic = on; }, QStringLiteral("Cursief")); });
    auto *style = new QWidget(props);
    auto *styleRow = new QHBoxLayout(style);
    styleRow->setContentsMargins(0, 0, 0, 0);
    styleRow->addWidget(m_bold);
    styleRow->addWidget(m_italic);
    styleRow->addStretch();
    m_file = new QLineEdit(props);
    m_file->setObjectName(QStringLiteral("EditFile"));
    m_file->setReadOnly(true);
    auto *fileButton = new QToolButton(props);
    fileButton->setObjectName(QStringLiteral("ButtonFile"));
    fileButton->setText(QStringLiteral("…"));
    fileButton->setToolTip(QStringLiteral("Afbeelding kiezen"));
    connect(fileButton, &QToolButton::clicked, this, guard(this, &TFDesigner::chooseImage));
    m_fileButton = fileButton;
    auto *fileRow = new QWidget(props);
    auto *fileLayout = new QHBoxLayout(fileRow);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->addWidget(m_file);
    fileLayout->addWidget(fileButton);
    m_bandHeight = spin("SpinBandHeight", 800);
    connect(m_bandHeight, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!m_updating && m_band >= 0)
            setBandHeight(m_band, v);
    });
    form->addRow(QStringLiteral("Naam"), m_name);
    form->addRow(QStringLiteral("Tekst / veld"), m_text);
    form->addRow(QStringLiteral("X"), m_x);
    form->addRow(QStringLiteral("Y"), m_y);
    form->addRow(QStringLiteral("Breedte"), m_w);
    form->addRow(QStringLiteral("Hoogte"), m_h);
    form->addRow(QStringLiteral("Opmaak"), m_format);
    form->addRow(QStringLiteral("Totaal"), m_aggregate);
    form->addRow(QStringLiteral("Lettertype"), m_font);
    form->addRow(QStringLiteral("Lettergrootte"), m_size);
    form->addRow(QString(), style);
    form->addRow(QStringLiteral("Uitlijning"), m_align);
    form->addRow(QStringLiteral("Lijndikte"), m_pen);
    form->addRow(QStringLiteral("Afbeelding"), fileRow);
    form->addRow(QStringLiteral("Bandhoogte"), m_bandHeight);
    m_source = new QComboBox(props);
    m_source->setObjectName(QStringLiteral("ComboSource"));
    m_source->addItems({QStringLiteral("BonSource"), QStringLiteral("OpdrachtgeverSource"),
                        QStringLiteral("OnderdeelSource"), QStringLiteral("DagSource"), QStringLiteral("TabSource")});
    connect(m_source, &QComboBox::currentTextChanged, this, [this](const QString &source) {
        const int section = m_band >= 0 ? sectionOf(m_band) : -1;
        if (!m_updating && section >= 0)
            setSource(section, source);
    });
    form->addRow(QStringLiteral("Gegevensbron"), m_source);
    m_sort = new QLineEdit(props);
    m_sort->setObjectName(QStringLiteral("EditSort"));
    m_sort->setPlaceholderText(QStringLiteral("veld;veld"));
    m_sort->setToolTip(QStringLiteral("Velden waarop de regels gesorteerd worden, gescheiden door ;"));
    connect(m_sort, &QLineEdit::editingFinished, this, [this] {
        const int section = m_band >= 0 ? sectionOf(m_band) : -1;
        if (!m_updating && section >= 0)
            setSort(section, m_sort->text());
    });
    form->addRow(QStringLiteral("Sortering"), m_sort);
    auto *query = new QToolButton(props);
    query->setObjectName(QStringLiteral("ButtonQuery"));
    query->setText(QStringLiteral("SQL…"));
    connect(query, &QToolButton::clicked, this, guard(this, &TFDesigner::editQuery));
    m_queryButton = query;
    form->addRow(QStringLiteral("Eigen query"), query);
    m_pageSize = new QComboBox(props);
    m_pageSize->setObjectName(QStringLiteral("ComboPageSize"));
    for (QPageSize::PageSizeId id : {QPageSize::A4, QPageSize::A5, QPageSize::Letter})
        m_pageSize->addItem(QPageSize::key(id), static_cast<int>(id));
    m_orientation = new QComboBox(props);
    m_orientation->setObjectName(QStringLiteral("ComboOrientation"));
    m_orientation->addItem(QStringLiteral("Staand"), static_cast<int>(QPageLayout::Portrait));
    m_orientation->addItem(QStringLiteral("Liggend"), static_cast<int>(QPageLayout::Landscape));
    for (QComboBox *c : {m_pageSize, m_orientation})
        connect(c, &QComboBox::currentIndexChanged, this, &TFDesigner::pageEdited);
    auto margin = [&](const char *name) {
        QDoubleSpinBox *m = spin(name, 300);
        connect(m, &QDoubleSpinBox::valueChanged, this, &TFDesigner::pageEdited);
        return m;
    };
    m_marginLeft = margin("SpinMarginLeft");
    m_marginTop = margin("SpinMarginTop");
    m_marginRight = margin("SpinMarginRight");
    m_marginBottom = margin("SpinMarginBottom");
    form->addRow(QStringLiteral("Papier"), m_pageSize);
    form->addRow(QStringLiteral("Richting"), m_orientation);
    form->addRow(QStringLiteral("Marge links"), m_marginLeft);
    form->addRow(QStringLiteral("Marge boven"), m_marginTop);
    form->addRow(QStringLiteral("Marge rechts"), m_marginRight);
    form->addRow(QStringLiteral("Marge onder"), m_marginBottom);

    auto *side = new QSplitter(Qt::Vertical, this);
    side->addWidget(m_fields);
    side->addWidget(m_formulas);
    auto *propsScroll = new QScrollArea(this);
    propsScroll->setWidgetResizable(true);
    propsScroll->setWidget(props);
    side->addWidget(propsScroll);
    side->setStretchFactor(0, 3);
    side->setStretchFactor(1, 1);
    side->setStretchFactor(2, 4);
    auto *split = new QSplitter(this);
    split->addWidget(scroll);
    split->addWidget(side);
    split->setStretchFactor(0, 3);
    split->setSizes({width() - 380, 380}); // room for the property panel without a sideways scroll
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(split);

    if (QFileInfo::exists(path))
        openFile(path);
    applyLayout(m_layout, {});
    updateTitle();
}

TFDesigner::~TFDesigner()
{
    // Clearing a stack with unsaved steps says it is clean again; that must not reach a designer
    // that is being taken down, so the stack goes first, cut off from it.
    disconnect(m_undo, nullptr, this, nullptr);
    delete m_undo;
    m_undo = nullptr;
}

bool TFDesigner::openFile(const QString &path)
{
    try {
        rpt::Layout l = rpt::loadLayout(path);
        m_undo->clear();
        m_path = path;
        applyLayout(l, {});
        updateTitle();
        return true;
    } catch (const Error &e) {
        std::fprintf(stderr, "klusvel: report layout not used: %s\n", e.what());
        return false;
    }
}

void TFDesigner::saveTo(const QString &path)
{
    rpt::saveLayout(m_layout, path);
    m_path = path;
    m_undo->setClean();
    updateTitle();
}

bool TFDesigner::saveAs()
{
    QFileDialog dialog(this, QStringLiteral("Opslaan als"), QFileInfo(m_path).absoluteFilePath());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("QR2"));
    dialog.setNameFilter(QStringLiteral("Reports (*.QR2 *.qr2)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    return trySave(dialog.selectedFiles().constFirst());
}

bool TFDesigner::trySave(const QString &path)
{
    try {
        saveTo(path);
        return true;
    } catch (const Error &e) {
        QMessageBox::critical(this, windowTitle(), e.text());
        return false;
    }
}

bool TFDesigner::maybeSave()
{
    if (m_undo->isClean())
        return true;
    const auto answer = QMessageBox::question(this, windowTitle(), QStringLiteral("Wijzigingen opslaan?"),
                                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel)
        return false;
    // A layout that could not be written keeps the designer open: nothing is lost.
    return answer == QMessageBox::Discard || trySave(m_path);
}

void TFDesigner::closeEvent(QCloseEvent *event)
{
    if (maybeSave())
        event->accept();
    else
        event->ignore();
}

void TFDesigner::reject()
{
    if (maybeSave())
        QDialog::reject();
}

void TFDesigner::updateTitle()
{
    setWindowTitle(QStringLiteral("Rapportontwerp - ") + QFileInfo(m_path).fileName() +
                   (m_undo->isClean() ? QString() : QStringLiteral(" *")));
}

void TFDesigner::rebuildOrder()
{
    m_order.clear();
    for (const BandPos &p : bandOrder(m_layout))
        m_order.push_back({p.section, p.index});
}

int TFDesigner::bandCount() const { return static_cast<int>(m_order.size()); }

const Band &TFDesigner::bandAt(int index) const
{
    const BandSlot p = m_order.at(static_cast<std::size_t>(index));
    return p.section < 0
               ? m_layout.bands[static_cast<std::size_t>(p.index)]
               : m_layout.sections[static_cast<std::size_t>(p.section)].bands[static_cast<std::size_t>(p.index)];
}

Band &TFDesigner::bandAt(int index) { return const_cast<Band &>(std::as_const(*this).bandAt(index)); }

int TFDesigner::sectionOf(int band) const { return m_order.at(static_cast<std::size_t>(band)).section; }

QStringList TFDesigner::fieldList() const
{
    // Every field a layout can bind to, those the list grids hide included; only the hour
    // table's sort key is the program's own.
    static const QSet<QString> internal{QStringLiteral("DagSource.sleutel")};
    QStringList out;
    for (const auto &[source, table] : m_env.sources) {
        if (!table)
            continue;
        if (!table->isActive())
            table->open();
        for (const FieldDef &f : table->fieldDefs())
            if (!internal.contains(source + u'.' + f.name))
                out << source + u'.' + f.name;
    }
    out.sort(Qt::CaseInsensitive);
    return out;
}

void TFDesigner::change(const rpt::Layout &after, const QString &what, ElementRef select)
{
    change(after, what, select.isValid() ? std::vector<ElementRef>{select} : std::vector<ElementRef>{});
}

void TFDesigner::change(const rpt::Layout &after, const QString &what, std::vector<ElementRef> select)
{
    m_undo->push(new LayoutCommand(this, m_layout, after, what, std::move(select)));
}

void TFDesigner::applyLayout(const rpt::Layout &layout, const std::vector<ElementRef> &select)
{
    m_layout = layout;
    rebuildOrder();
    m_selection.clear();
    for (const ElementRef &ref : select)
        if (ref.isValid() && ref.band < bandCount() && ref.element < static_cast<int>(bandAt(ref.band).elements.size()))
            m_selection.push_back(ref);
    m_selected = m_selection.empty() ? ElementRef() : m_selection.back();
    if (m_selected.isValid())
        m_band = m_selected.band;
    m_band = std::min(m_band, bandCount() - 1);
    m_canvas->relayout();
    refreshProperties();
}

bool TFDesigner::isSelected(ElementRef ref) const
{
    return std::find(m_selection.begin(), m_selection.end(), ref) != m_selection.end();
}

void TFDesigner::toggleSelected(ElementRef ref)
{
    if (!ref.isValid())
        return;
    const auto it = std::find(m_selection.begin(), m_selection.end(), ref);
    if (it != m_selection.end())
        m_selection.erase(it);
    else
        m_selection.push_back(ref);
    m_selected = m_selection.empty() ? ElementRef() : m_selection.back();
    if (m_selected.isValid())
        m_band = m_selected.band;
    m_canvas->update();
    refreshProperties();
}

void TFDesigner::moveSelected(QPointF delta)
{
    if (m_selection.empty())
        return;
    // Nothing moves past the band's left or top edge: the whole selection stops there.
    for (const ElementRef &ref : m_selection) {
        const QRectF &r = bandAt(ref.band).elements[static_cast<std::size_t>(ref.element)].rect;
        delta.setX(std::max(delta.x(), -r.x()));
        delta.setY(std::max(delta.y(), -r.y()));
    }
    if (delta.isNull())
        return;
    rpt::Layout before = m_layout;
    for (const ElementRef &ref : m_selection)
        bandAt(ref.band).elements[static_cast<std::size_t>(ref.element)].rect.translate(delta);
    rpt::Layout after = m_layout;
    m_layout = before;
    change(after, QStringLiteral("Verplaatsen"), m_selection);
}

void TFDesigner::select(ElementRef ref)
{
    m_selected = ref;
    m_selection.clear();
    if (ref.isValid())
        m_selection.push_back(ref);
    if (ref.isValid())
        m_band = ref.band;
    m_canvas->update();
    refreshProperties();
}

void TFDesigner::selectBand(int band)
{
    m_band = band >= 0 && band < bandCount() ? band : -1;
    if (m_selected.isValid() && m_selected.band != m_band) {
        m_selected = {};
        m_selection.clear();
    }
    m_canvas->update();
    refreshProperties();
}

void TFDesigner::addBand(BandKind kind, const QString &field)
{
    rpt::Layout l = m_layout;
    Band b;
    b.kind = kind;
    b.field = field;
    b.height = kind == BandKind::Title ? 40 : 16;
    if (kind == BandKind::GroupHeader || kind == BandKind::Detail || kind == BandKind::GroupFooter) {
        const bool needSection =
            l.sections.empty() ||
            (kind == BandKind::Detail && std::any_of(l.sections.back().bands.begin(), l.sections.back().bands.end(),
                                                     [](const Band &x) { return x.kind == BandKind::Detail; }));
        if (needSection) {
            rpt::Section s;
            if (!m_env.sources.empty() && !m_env.sources.contains(s.source))
                s.source = m_env.sources.begin()->first;
            l.sections.push_back(s);
        }
        auto &bands = l.sections.back().bands;
        // A group only holds together over rows in its order: a section that has no order of its
        // own yet is sorted by its groups.
        if (kind == BandKind::GroupHeader && !field.isEmpty()) {
            QString &sort = l.sections.back().sort;
            const bool grouped =
                std::any_of(bands.begin(), bands.end(), [](const Band &x) { return x.kind == BandKind::GroupHeader; });
            if (sort.isEmpty() && !grouped)
                sort = field;
            else if (grouped && !sort.split(u';').contains(field, Qt::CaseInsensitive) &&
                     sortFollowsGroups(l.sections.back()))
                sort += u';' + field;
        }
        // Group headers before the detail, footers after it.
        auto at = bands.end();
        if (kind == BandKind::GroupHeader)
            at =
                std::find_if(bands.begin(), bands.end(), [](const Band &x) { return x.kind != BandKind::GroupHeader; });
        else if (kind == BandKind::Detail)
            at =
                std::find_if(bands.begin(), bands.end(), [](const Band &x) { return x.kind == BandKind::GroupFooter; });
        else
            at =
                std::find_if(bands.begin(), bands.end(), [](const Band &x) { return x.kind == BandKind::GroupFooter; });
        bands.insert(at, b);
    } else {
        if (l.band(kind))
            return; // one of each per layout
        l.bands.push_back(b);
    }
    change(l, QStringLiteral("Band ") + bandCaption(b));
}

ElementRef TFDesigner::addElement(int band, ElementKind kind, QPointF at, const QString &text)
{
    rpt::Layout before = m_layout;
    Element e;
    e.kind = kind;
    e.text = text;
    const double h = kind == ElementKind::Line ? 0 : std::min(14.0, std::max(kGrid, bandAt(band).height));
    e.rect = QRectF(std::max(0.0, snap(at.x())), std::max(0.0, snap(at.y())),
                    kind == ElementKind::CheckBox ? 12
                    : kind == ElementKind::Image  ? 100
                                                  : 80,
                    h);
    if (kind == ElementKind::Label && e.text.isEmpty())
        e.text = QStringLiteral("Tekst");
    bandAt(band).elements.push_back(e);
    rpt::Layout after = m_layout;
    m_layout = before;
    const ElementRef ref{band, static_cast<int>(bandAt(band).elements.size())};
    change(after, QStringLiteral("Invoegen"), ref);
    return m_selected;
}

ElementRef TFDesigner::dropField(int band, QPointF at, const QString &source, const QString &field)
{
    // The first field dropped into a section that shows no field yet picks the section's source.
    const int section = sectionOf(band);
    if (section >= 0) {
        rpt::Section &sec = m_layout.sections[static_cast<std::size_t>(section)];
        const bool hasFields = std::any_of(sec.bands.begin(), sec.bands.end(), [](const Band &b) {
            return std::any_of(b.elements.begin(), b.elements.end(),
                               [](const Element &e) { return e.kind == ElementKind::Field; });
        });
        if (!hasFields && !source.isEmpty() && sec.source != source) {
            rpt::Layout after = m_layout;
            after.sections[static_cast<std::size_t>(section)].source = source;
            change(after, QStringLiteral("Gegevensbron"));
        }
    }
    return addElement(band, ElementKind::Field, at, field);
}

void TFDesigner::setElement(ElementRef ref, const Element &element, const QString &what)
{
    rpt::Layout before = m_layout;
    bandAt(ref.band).elements[static_cast<std::size_t>(ref.element)] = element;
    rpt::Layout after = m_layout;
    m_layout = before;
    if (after != before)
        change(after, what, ref);
}

void TFDesigner::setBandHeight(int band, double height)
{
    rpt::Layout before = m_layout;
    bandAt(band).height = height;
    rpt::Layout after = m_layout;
    m_layout = before;
    if (after != before)
        change(after, QStringLiteral("Bandhoogte"), m_selected);
}

void TFDesigner::removeSelected()
{
    if (m_selection.empty())
        return;
    rpt::Layout before = m_layout;
    // The last of a band first, so that the places of the others stay as they are.
    std::vector<ElementRef> gone = m_selection;
    std::sort(gone.begin(), gone.end(),
              [](ElementRef a, ElementRef b) { return std::tie(a.band, a.element) > std::tie(b.band, b.element); });
    for (const ElementRef &ref : gone) {
        auto &els = bandAt(ref.band).elements;
        els.erase(els.begin() + ref.element);
    }
    rpt::Layout after = m_layout;
    m_layout = before;
    change(after, QStringLiteral("Verwijderen"));
}

void TFDesigner::removeBand(int band)
{
    if (band < 0 || band >= bandCount())
        return;
    const BandSlot p = m_order.at(static_cast<std::size_t>(band));
    rpt::Layout l = m_layout;
    if (p.section < 0) {
        l.bands.erase(l.bands.begin() + p.index);
    } else {
        auto &bands = l.sections[static_cast<std::size_t>(p.section)].bands;
        const Band gone = bands[static_cast<std::size_t>(p.index)];
        bands.erase(bands.begin() + p.index);
        if (gone.kind == BandKind::GroupHeader)
            std::erase_if(bands, [&](const Band &b) {
                return b.kind == BandKind::GroupFooter && b.field.compare(gone.field, Qt::CaseInsensitive) == 0;
            });
        if (bands.empty())
            l.sections.erase(l.sections.begin() + p.section);
    }
    m_band = -1;
    change(l, QStringLiteral("Band verwijderen"));
}

bool TFDesigner::moveBand(int band, int step)
{
    if (band < 0 || band >= bandCount() || (step != -1 && step != 1))
        return false;
    const BandSlot p = m_order.at(static_cast<std::size_t>(band));
    if (p.section < 0)
        return false; // page and report bands have their one place
    rpt::Layout l = m_layout;
    auto &bands = l.sections[static_cast<std::size_t>(p.section)].bands;
    const Band moved = bands[static_cast<std::size_t>(p.index)];
    auto headerAt = [&](int i) {
        return i >= 0 && i < static_cast<int>(bands.size()) &&
               bands[static_cast<std::size_t>(i)].kind == BandKind::GroupHeader;
    };
    int section = p.section;
    if (moved.kind == BandKind::Detail) {
        section = p.section + step;
        if (section < 0 || section >= static_cast<int>(l.sections.size()))
            return false;
        std::swap(l.sections[static_cast<std::size_t>(p.section)], l.sections[static_cast<std::size_t>(section)]);
    } else {
        // A footer moves by its group: up among the footers is one level deeper among the headers.
        int header = p.index;
        int headerStep = step;
        if (moved.kind == BandKind::GroupFooter) {
            const auto it = std::find_if(bands.begin(), bands.end(), [&](const Band &b) {
                return b.kind == BandKind::GroupHeader && b.field.compare(moved.field, Qt::CaseInsensitive) == 0;
            });
            if (it == bands.end())
                return false;
            header = static_cast<int>(it - bands.begin());
            headerStep = -step;
        }
        if (!headerAt(header + headerStep))
            return false;
        std::swap(bands[static_cast<std::size_t>(header)], bands[static_cast<std::size_t>(header + headerStep)]);
        orderFooters(l.sections[static_cast<std::size_t>(p.section)]);
    }
    const auto &now = l.sections[static_cast<std::size_t>(section)].bands;
    int index = 0;
    for (int i = 0; i < static_cast<int>(now.size()); ++i)
        if (now[static_cast<std::size_t>(i)] == moved)
            index = i;
    m_band = shownIndex(l, section, index);
    change(l, QStringLiteral("Band verplaatsen"));
    return true;
}

void TFDesigner::setPage(QPageSize::PageSizeId size, QPageLayout::Orientation orientation, const QMarginsF &margins)
{
    rpt::Layout l = m_layout;
    l.pageSize = size;
    l.orientation = orientation;
    l.margins = margins;
    if (l != m_layout)
        change(l, QStringLiteral("Pagina"), m_selected);
}

void TFDesigner::setSource(int section, const QString &source)
{
    if (section < 0 || section >= static_cast<int>(m_layout.sections.size()))
        return;
    rpt::Layout l = m_layout;
    l.sections[static_cast<std::size_t>(section)].source = source;
    if (l != m_layout)
        change(l, QStringLiteral("Gegevensbron"), m_selected);
}

void TFDesigner::setSort(int section, const QString &sort)
{
    if (section < 0 || section >= static_cast<int>(m_layout.sections.size()))
        return;
    QStringList fields;
    for (const QString &f : sort.split(u';', Qt::SkipEmptyParts))
        if (!f.trimmed().isEmpty())
            fields << f.trimmed();
    rpt::Layout l = m_layout;
    l.sections[static_cast<std::size_t>(section)].sort = fields.join(u';');
    if (l != m_layout)
        change(l, QStringLiteral("Sortering"), m_selected);
    else
        refreshProperties(); // shows the text as kept
}

void TFDesigner::setQuery(int section, const QString &query)
{
    if (section < 0 || section >= static_cast<int>(m_layout.sections.size()))
        return;
    rpt::Layout l = m_layout;
    l.sections[static_cast<std::size_t>(section)].query = query.trimmed();
    if (l != m_layout)
        change(l, QStringLiteral("Query"), m_selected);
}

void TFDesigner::editQuery()
{
    const int section = m_band >= 0 ? sectionOf(m_band) : -1;
    if (section < 0)
        return;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("DialogQuery"));
    dialog.setWindowTitle(QStringLiteral("Eigen query"));
    auto *text = new QPlainTextEdit(m_layout.sections[static_cast<std::size_t>(section)].query, &dialog);
    text->setObjectName(QStringLiteral("EditQuery"));
    text->setPlaceholderText(QStringLiteral("SELECT ... FROM bon ... (leeg: de regels van de gegevensbron)"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Eén SELECT over de lokale database; alleen lezen."), &dialog));
    layout->addWidget(text);
    layout->addWidget(buttons);
    dialog.resize(560, 300);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // Checked before it is taken (without running it): a query that cannot run stays here.
        const QString sql = text->toPlainText().trimmed();
        if (!sql.isEmpty()) {
            try {
                rpt::queryColumns(rpt::localDatabaseFile(m_env.sources), sql);
            } catch (const Error &e) {
                QMessageBox::warning(&dialog, dialog.windowTitle(), e.text());
                return;
            }
        }
        dialog.accept();
    });
    if (dialog.exec() == QDialog::Accepted)
        setQuery(section, text->toPlainText());
}

void TFDesigner::pageEdited()
{
    if (m_updating)
        return;
    setPage(static_cast<QPageSize::PageSizeId>(m_pageSize->currentData().toInt()),
            static_cast<QPageLayout::Orientation>(m_orientation->currentData().toInt()),
            QMarginsF(m_marginLeft->value(), m_marginTop->value(), m_marginRight->value(), m_marginBottom->value()));
}

void TFDesigner::refreshProperties()
{
    m_updating = true;
    const bool has = m_selected.isValid();
    for (QWidget *w : std::initializer_list<QWidget *>{m_name, m_text, m_x, m_y, m_w, m_h, m_size, m_format,
                                                       m_aggregate, m_align, m_font, m_bold, m_italic, m_pen})
        w->setEnabled(has);
    const Element *e = has ? &bandAt(m_selected.band).elements[static_cast<std::size_t>(m_selected.element)] : nullptr;
    const bool image = e && e->kind == ElementKind::Image;
    m_file->setEnabled(image);
    m_fileButton->setEnabled(image);
    m_file->setText(image ? e->file : QString());
    {
        // Without a selection the (disabled) fields show what a new element starts with.
        const Element shown = e ? *e : Element();
        m_name->setText(shown.name);
        m_text->setText(shown.text);
        m_x->setValue(shown.rect.x());
        m_y->setValue(shown.rect.y());
        m_w->setValue(shown.rect.width());
        m_h->setValue(shown.rect.height());
        m_size->setValue(shown.fontSize);
        m_pen->setValue(shown.pen);
        m_format->setCurrentText(shown.format);
        m_aggregate->setCurrentText(shown.aggregate);
        m_align->setCurrentIndex(shown.align & Qt::AlignHCenter ? 1 : shown.align & Qt::AlignRight ? 2 : 0);
        m_font->setCurrentText(shown.fontFamily);
        m_bold->setChecked(shown.bold);
        m_italic->setChecked(shown.italic);
    }
    // The band's height is there for the band clicked last, whether it holds elements or not.
    m_bandHeight->setEnabled(m_band >= 0);
    if (m_band >= 0)
        m_bandHeight->setValue(bandAt(m_band).height);
    const int section = m_band >= 0 ? sectionOf(m_band) : -1;
    m_source->setEnabled(section >= 0);
    m_sort->setEnabled(section >= 0);
    m_queryButton->setEnabled(section >= 0);
    if (section >= 0) {
        const rpt::Section &sec = m_layout.sections[static_cast<std::size_t>(section)];
        m_source->setCurrentText(sec.source);
        m_sort->setText(sec.sort);
        m_queryButton->setToolTip(
            sec.query.isEmpty() ? QStringLiteral("Geen eigen query: de regels van de gegevensbron") : sec.query);
    } else {
        m_sort->clear();
    }
    if (m_pageSize->findData(static_cast<int>(m_layout.pageSize)) < 0) // a size the file brought
        m_pageSize->addItem(QPageSize::key(m_layout.pageSize), static_cast<int>(m_layout.pageSize));
    m_pageSize->setCurrentIndex(m_pageSize->findData(static_cast<int>(m_layout.pageSize)));
    m_orientation->setCurrentIndex(m_orientation->findData(static_cast<int>(m_layout.orientation)));
    m_marginLeft->setValue(m_layout.margins.left());
    m_marginTop->setValue(m_layout.margins.top());
    m_marginRight->setValue(m_layout.margins.right());
    m_marginBottom->setValue(m_layout.margins.bottom());
    m_updating = false;
}

void TFDesigner::editSelected(const std::function<void(Element &)> &edit, const QString &what)
{
    if (m_updating || !m_selected.isValid())
        return;
    Element e = bandAt(m_selected.band).elements[static_cast<std::size_t>(m_selected.element)];
    edit(e);
    setElement(m_selected, e, what);
}

void TFDesigner::chooseImage()
{
    if (!m_selected.isValid())
        return;
    const QString start =
        m_file->text().isEmpty() ? QFileInfo(m_path).absolutePath() : QFileInfo(m_file->text()).absolutePath();
    QFileDialog dialog(this, QStringLiteral("Afbeelding kiezen"), start);
    dialog.setObjectName(QStringLiteral("DialogImage"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(
        QStringLiteral("Afbeeldingen (*.png *.jpg *.jpeg *.bmp *.gif *.PNG *.JPG *.JPEG *.BMP *.GIF)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The full path: relative names would resolve against whatever folder is current when the
    // report runs.
    const QString file = QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
    editSelected([&](Element &e) { e.file = file; }, QStringLiteral("Afbeelding"));
}

QStringList TFDesigner::formulaList()
{
    QStringList out{QStringLiteral("Page"), QStringLiteral("PageCount"), QStringLiteral("sum(\"veld\")"),
                    QStringLiteral("count()")};
    for (const char *name : rpt::kCriteriaLabels)
        out << QString::fromLatin1(name);
    return out;
}

void TFDesigner::insertFormula(const QString &text)
{
    if (m_selected.isValid()) {
        const Element &e = bandAt(m_selected.band).elements[static_cast<std::size_t>(m_selected.element)];
        if (e.kind == ElementKind::Expression) {
            editSelected([&](Element &x) { x.text += x.text.isEmpty() ? text : QStringLiteral(" + ") + text; },
                         QStringLiteral("Formule"));
            return;
        }
    }
    const int band = m_selected.isValid() ? m_selected.band : m_band;
    if (band >= 0)
        addElement(band, ElementKind::Expression, QPointF(0, 0), text);
}

void TFDesigner::preview()
{
    try {
        auto report = std::make_unique<rpt::Report>(m_layout, m_env);
        auto *p = new TFPreview(std::move(report), QFileInfo(m_path).fileName(), this);
        p->showMaximized();
    } catch (const Error &e) {
        QMessageBox::warning(this, windowTitle(), e.text());
    }
}

void editLayout(const QString &path, const rpt::Environment &env, QWidget *parent)
{
    // A layout that cannot be used is said once, with the reason, instead of an empty designer.
    if (QFileInfo::exists(path))
        rpt::loadUsableLayout(path);
    TFDesigner designer(path, env, parent);
    designer.exec();
}

} // namespace klusvel
