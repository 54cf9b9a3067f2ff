/*
 * Shows a modal dialog for designing a report layout. It has a toolbar, a DesignerCanvas that
 * draws the LayoutDocument, and a side panel with draggable field and formula lists above a
 * property panel. The document holds the layout, its file name, its selection and its undo stack.
 * Toolbar actions and the canvas change it, and its fileChanged, layoutChanged and
 * selectionChanged signals refresh the title and the properties. New, Open, close and Esc each go
 * through maybeSave first, so a failed save keeps the dialog open. The window's size and maximised
 * state are kept in a per-run static, and the next designer restores them.
 */
#include "reports/tfdesigner.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHideEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include "data/dataset.h"
#include "data/errors.h"
#include "data/globals.h"
#include "reports/designercanvas.h"
#include "reports/layoutreports.h"
#include "reports/sectionquery.h"
#include "reports/tfpreview.h"
#include "widgets/focusinview.h"
#include "widgets/screenfit.h"
#include "widgets/standarderror.h"

namespace klusvel {

using rpt::Band;
using rpt::BandKind;
using rpt::ElementKind;
using namespace designer;

namespace {

/// A new layout belongs in the report folder, where "Bewerk" and the reports look, never in the
/// folder that happens to be current (it follows the client list). It gets a name no layout there
/// has yet, so that saving it never overwrites one.
QString newLayoutPath(const QString &current)
{
    // The report folder from paths() is used when it is set; otherwise the current file's own
    // folder is used, with a trailing slash added.
    const QString folder =
        !paths().Rapportpad.isEmpty() ? paths().Rapportpad : QFileInfo(current).absolutePath() + u'/';
    // Tries "nieuw.QR2", then "nieuw2.QR2", "nieuw3.QR2" and so on, and returns the first absolute
    // path with no file.
    for (int i = 1;; ++i) {
        const QString name = i == 1 ? QStringLiteral("nieuw.QR2") : QStringLiteral("nieuw%1.QR2").arg(i);
        const QString path = QFileInfo(layoutPath(folder, name)).absoluteFilePath();
        if (!QFileInfo::exists(path))
            return path;
    }
}

/// The names of the data sources a layout can print, in their order.
QStringList sourceNames(const rpt::Environment &env)
{
    // The order follows the iteration order of env.sources.
    QStringList out;
    for (const auto &entry : env.sources)
        out << entry.first;
    return out;
}

/// A list whose entries can be dragged onto a band: the sorted fields ("Source.field") or the
/// formula names.
class DragList final : public QListWidget {
public:
    DragList(QString mime, QWidget *parent) : QListWidget(parent), m_mime(std::move(mime)) { setDragEnabled(true); }

    /// What Enter does with the current entry: the same as dropping it.
    std::function<void(const QString &)> onEnter;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem() && onEnter)
            onEnter(currentItem()->text());
        else
            QListWidget::keyPressEvent(event);
    }

    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override
    {
        // Only the first dragged item's text goes into the data, as UTF-8 under this list's MIME
        // type; dragging no items gives empty data.
        auto *data = new QMimeData;
        if (!items.isEmpty())
            data->setData(m_mime, items.constFirst()->text().toUtf8());
        return data;
    }

private:
    QString m_mime;
};

/// A tooltip that names the keys of an action: "Opnieuw (Ctrl+Y, Ctrl+Shift+Z)".
QString withKeys(const QString &tip, const QAction *action)
{
    // Keys are written in the platform's native form; an action without keys keeps the plain tip.
    QStringList keys;
    for (const QKeySequence &key : action->shortcuts())
        keys << key.toString(QKeySequence::NativeText);
    return keys.isEmpty() ? tip : tip + QStringLiteral(" (") + keys.join(QStringLiteral(", ")) + u')';
}

/// Adds a toolbar action named `name` whose handler runs guarded; its keys show in its tooltip.
template <typename Slot>
QAction *toolAction(QToolBar *bar, QObject *context, const char *name, const QString &text,
                    const QList<QKeySequence> &keys, Slot slot)
{
    // The tooltip is set after the shortcuts because withKeys reads them from the action.
    QAction *a = bar->addAction(text, context, guard(context, std::move(slot)));
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcuts(keys);
    a->setToolTip(withKeys(text, a));
    return a;
}

// Single-key form: an empty key gives no shortcuts at all, so the tooltip has no brackets.
template <typename Slot>
QAction *toolAction(QToolBar *bar, QObject *context, const char *name, const QString &text, const QKeySequence &key,
                    Slot slot)
{
    return toolAction(bar, context, name, text, key.isEmpty() ? QList<QKeySequence>() : QList<QKeySequence>{key},
                      std::move(slot));
}

/// How the designer was left the last time in this run: the next one opens the same way.
struct Placement {
    // Used by the first designer of a run, before any has been hidden.
    QSize size{1100, 750};
    bool maximised = false;
};

// One function-local static shared by every designer in the run; hideEvent writes it and
// placeOnScreen reads it.
Placement &lastPlacement()
{
    static Placement placement;
    return placement;
}

} // namespace

// The document is created with the source names and owned by the dialog. Its signals are connected
// before the widgets are built, so a load in openFile already refreshes the title and the
// properties.
TFDesigner::TFDesigner(const QString &path, rpt::Environment env, QWidget *parent)
    : QDialog(parent), m_env(std::move(env)), m_doc(new LayoutDocument(path, sourceNames(m_env), this))
{
    setObjectName(QStringLiteral("FDesigner"));
    setModal(true);
    resize(lastPlacement().size);
    connect(m_doc, &LayoutDocument::fileChanged, this, &TFDesigner::updateTitle);
    connect(m_doc, &LayoutDocument::layoutChanged, this, &TFDesigner::refreshProperties);
    connect(m_doc, &LayoutDocument::selectionChanged, this, &TFDesigner::refreshProperties);

    QToolBar *bar = buildToolBar();
    m_canvas = new DesignerCanvas(m_doc, this);
    m_canvas->setLogo(m_env.logoPath);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(m_canvas);
    auto *split = new QSplitter(this);
    split->addWidget(scroll);
    split->addWidget(buildSidePanel());
    split->setStretchFactor(0, 3);
    // The splitter gives the side panel 380 pixels and the canvas the rest of the starting width.
    split->setSizes({width() - 380, 380}); // room for the property panel without a sideways scroll
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(split);

    // A path with no file keeps the document as it was constructed, which is how a new layout
    // starts. A file that fails to load is only reported on stderr.
    if (QFileInfo::exists(path))
        openFile(path);
    // Lays out the canvas once the layout is final, whether it was loaded or new.
    m_canvas->relayout();
    refreshProperties();
    updateTitle();
    placeOnScreen();
    // The keyboard starts on the page, not on a toolbar button that a Space would press.
    m_canvas->setFocus(Qt::OtherFocusReason);
}

// Moves the dialog to its parent's screen and applies the remembered size. It then compares that
// size, frame included, with the screen's free area. For example, 1100 by 750 plus the frame does
// not fit 1024 by 768, so the window opens maximised, as it also does when it was last left
// maximised.
void TFDesigner::placeOnScreen()
{
    const Placement &last = lastPlacement();
    if (QScreen *shown = parentWidget() ? parentWidget()->screen() : nullptr; shown && shown != screen())
        setScreen(shown);
    resize(last.size);
    const QSize outer = last.size.grownBy(windowFrameMargins(*this));
    const QSize room = screen() ? screen()->availableGeometry().size() : outer;
    // Sized down first, so that the window restored from maximised fits as well.
    centreInScreen(*this);
    if (last.maximised || outer.width() > room.width() || outer.height() > room.height())
        setWindowState(windowState() | Qt::WindowMaximized);
}

// Hides the system starts itself, such as minimising, are spontaneous and skipped; only a hide by
// the program, as on closing, records the placement.
void TFDesigner::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous()) {
        Placement &last = lastPlacement();
        last.maximised = isMaximized();
        // A maximised window's normal geometry is stored, so the next designer restores to its
        // normal size and not to the screen size. An invalid or empty size leaves the previous
        // one.
        const QSize normal = last.maximised ? normalGeometry().size() : size();
        if (normal.isValid() && !normal.isEmpty())
            last.size = normal;
    }
    QDialog::hideEvent(event);
}

TFDesigner::~TFDesigner()
{
    // The document goes first, while the windows that follow it still stand.
    disconnect(m_doc, nullptr, this, nullptr);
    delete m_doc;
    m_doc = nullptr;
}

// The sections are built left to right: file, undo, band menu, element tools, then band actions.
QToolBar *TFDesigner::buildToolBar()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("DesignerToolBar"));
    addFileActions(bar);
    bar->addSeparator();
    addUndoActions(bar);
    bar->addSeparator();
    addBandMenu(bar);
    addElementTools(bar);
    bar->addSeparator();
    addBandActions(bar);
    // The buttons take part in the Tab chain, so that the keyboard reaches every command.
    for (QToolButton *button : bar->findChildren<QToolButton *>())
        button->setFocusPolicy(Qt::TabFocus);
    return bar;
}

void TFDesigner::addFileActions(QToolBar *bar)
{
    toolAction(bar, this, "ActionNew", QStringLiteral("Nieuw"), QKeySequence::New, [this] { newLayout(); });
    toolAction(bar, this, "ActionOpen", QStringLiteral("Openen"), QKeySequence::Open, [this] { openLayout(); });
    // Saves to the document's current file name without asking.
    toolAction(bar, this, "ActionSave", QStringLiteral("Opslaan"), QKeySequence::Save,
               [this] { trySave(m_doc->fileName()); });
    toolAction(bar, this, "ActionSaveAs", QStringLiteral("Opslaan als"), QKeySequence::SaveAs, [this] { saveAs(); });
}

void TFDesigner::addUndoActions(QToolBar *bar)
{
    // Fixed captions: the step's name goes into the tooltip, so the buttons after these two keep
    // their places whatever the last step was called.
    QUndoStack *stack = m_doc->undoStack();
    // Each step first finishes the canvas's editing, and only then does the stack move.
    QAction *undo =
        toolAction(bar, this, "ActionUndo", QStringLiteral("Ongedaan maken"), QKeySequence::Undo, [this, stack] {
            m_canvas->finishEditing();
            stack->undo();
        });
    // Ctrl+Y as well, the key office programs redo with.
    QList<QKeySequence> redoKeys{QKeySequence(Qt::CTRL | Qt::Key_Y)};
    for (const QKeySequence &key : QKeySequence::keyBindings(QKeySequence::Redo))
        if (!redoKeys.contains(key))
            redoKeys << key;
    QAction *redo = toolAction(bar, this, "ActionRedo", QStringLiteral("Opnieuw"), redoKeys, [this, stack] {
        m_canvas->finishEditing();
        stack->redo();
    });
    // Both start disabled; from then on the stack's canUndo and canRedo signals switch them.
    undo->setEnabled(false);
    redo->setEnabled(false);
    connect(stack, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
    connect(stack, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
    // The tooltip takes the name of the step that would be undone, and the shortcut keys are
    // appended again each time.
    connect(stack, &QUndoStack::undoTextChanged, undo, [undo](const QString &text) {
        undo->setToolTip(withKeys(QStringLiteral("Ongedaan maken: ") + text, undo));
    });
    connect(stack, &QUndoStack::redoTextChanged, redo,
            [redo](const QString &text) { redo->setToolTip(withKeys(QStringLiteral("Opnieuw: ") + text, redo)); });
}

void TFDesigner::addBandMenu(QToolBar *bar)
{
    auto *bands = new QToolButton(bar);
    bands->setText(QStringLiteral("Band"));
    bands->setObjectName(QStringLiteral("ButtonBand"));
    // InstantPopup opens the menu on any click, because the button has no action of its own.
    bands->setPopupMode(QToolButton::InstantPopup);
    auto *bandMenu = new QMenu(bands);
    // One entry per band kind, in this order, each captioned by bandCaption for a Band of that
    // kind.
    for (BandKind k : {BandKind::Title, BandKind::PageHeader, BandKind::GroupHeader, BandKind::Detail,
                       BandKind::GroupFooter, BandKind::Summary, BandKind::PageFooter}) {
        Band b;
        b.kind = k;
        bandMenu->addAction(bandCaption(b), this, guard([this, k] { addBandAsked(k); }));
    }
    bands->setMenu(bandMenu);
    bar->addWidget(bands);
}

// A negative section means none, and then the fields of newSectionSource are used. A non-negative
// section must be a valid index into the layout's sections.
QStringList TFDesigner::sectionFields(int section) const
{
    const rpt::Section *sec = section >= 0 ? &m_doc->layout().sections[static_cast<std::size_t>(section)] : nullptr;
    QStringList out;
    // A section with a query lists the query's columns from the local database. A failure is
    // written to stderr and leaves the list empty.
    if (sec && !sec->query.isEmpty()) {
        try {
            out = rpt::queryColumns(rpt::localDatabaseFile(m_env.sources), sec->query);
        } catch (const Error &e) {
            std::fprintf(stderr, "klusvel: columns of a section's query: %s\n", qPrintable(e.text()));
        }
    } else {
        // Without a query, fields of the section's source are listed with the prefix removed, so
        // with source "Klant", "Klant.naam" becomes "naam".
        const QString source = (sec ? sec->source : m_doc->newSectionSource()) + u'.';
        for (const QString &f : fieldList())
            if (f.startsWith(source))
                out << f.mid(source.size());
    }
    return out;
}

// Band kinds other than group header and footer are added directly, with no questions.
void TFDesigner::addBandAsked(BandKind kind)
{
    if (kind != BandKind::GroupHeader && kind != BandKind::GroupFooter) {
        m_doc->addBand(kind);
        return;
    }
    // A group breaks on a field of the rows its section prints; a footer closes a group that is
    // there.
    const int section = m_doc->sectionFor(kind);
    QStringList fields;
    if (kind == BandKind::GroupHeader) {
        fields = sectionFields(section);
    } else if (section >= 0) {
        // A footer can only close a group that has a header in the same section, so its choices
        // are those headers' fields; the last one is preselected.
        for (const Band &b : m_doc->layout().sections[static_cast<std::size_t>(section)].bands)
            if (b.kind == BandKind::GroupHeader)
                fields << b.field;
    }
    if (kind == BandKind::GroupFooter && fields.isEmpty()) {
        QMessageBox::information(this, windowTitle(),
                                 QStringLiteral("Een groepvoet sluit een groep af: voeg eerst een groepkop toe."));
        return;
    }
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("DialogGroup"));
    dialog.setWindowTitle(QStringLiteral("Groep"));
    dialog.setLabelText(QStringLiteral("Veld"));
    dialog.setComboBoxItems(fields);
    // Only a header's field can be typed in; a footer's field must come from the list.
    dialog.setComboBoxEditable(kind == BandKind::GroupHeader);
    // Nothing chosen beforehand for a header: the user picks the field the rows are grouped on.
    dialog.setTextValue(kind == BandKind::GroupHeader ? QString() : fields.constLast());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString typed = dialog.textValue().trimmed();
    if (typed.isEmpty())
        return;
    // The match ignores case, and the list's spelling is used: typing "NAAM" when the list holds
    // "naam" gives a band on "naam". When the list is empty, whatever is typed is taken as given.
    const auto known = std::find_if(fields.cbegin(), fields.cend(),
                                    [&](const QString &f) { return f.compare(typed, Qt::CaseInsensitive) == 0; });
    if (known == fields.cend() && !fields.isEmpty()) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("De regels van deze sectie hebben geen veld \"%1\". Kies een veld uit de "
                                            "lijst.")
                                 .arg(typed));
        return;
    }
    m_doc->addBand(kind, known != fields.cend() ? *known : typed);
}

void TFDesigner::addElementTools(QToolBar *bar)
{
    struct Tool {
        const char *name;
        const char *text;
        ElementKind kind;
    };
    static const Tool tools[] = {
        {"ToolLabel", "Tekst", ElementKind::Label},
        {"ToolField", "Veld", ElementKind::Field},
        {"ToolExpression", "Formule", ElementKind::Expression},
        {"ToolImage", "Afbeelding", ElementKind::Image},
        {"ToolLine", "Lijn", ElementKind::Line},
        {"ToolRectangle", "Rechthoek", ElementKind::Rectangle},
        {"ToolCheckBox", "Vinkje", ElementKind::CheckBox},
    };
    for (const Tool &t : tools) {
        const ElementKind kind = t.kind;
        // Ctrl+1 to Ctrl+7; Enter in the canvas then places the element in the current band.
        const QKeySequence key(
            QKeyCombination(Qt::CTRL, static_cast<Qt::Key>(Qt::Key_1 + static_cast<int>(&t - tools))));
        // A tool only sets the canvas's current element kind and moves the focus there; the
        // element is placed later, on the canvas.
        toolAction(bar, this, t.name, QString::fromUtf8(t.text), key, [this, kind] {
            m_canvas->tool = kind;
            m_canvas->setFocus(Qt::ShortcutFocusReason);
        });
    }
}

void TFDesigner::addBandActions(QToolBar *bar)
{
    QAction *remove = toolAction(bar, this, "ActionDelete", QStringLiteral("Verwijderen"), QKeySequence(),
                                 [this] { m_doc->removeSelected(); });
    // The page takes the Delete key itself, so that it stays the text fields' own elsewhere.
    remove->setToolTip(
        QStringLiteral("Verwijderen (%1)").arg(QKeySequence(QKeySequence::Delete).toString(QKeySequence::NativeText)));
    toolAction(bar, this, "ActionBandDelete", QStringLiteral("Band verwijderen"), QKeySequence(),
               [this] { removeCurrentBand(); });
    // Moving does nothing while no band is current.
    toolAction(bar, this, "ActionBandUp", QStringLiteral("Band omhoog"), QKeySequence(), [this] {
        if (m_doc->currentBand() >= 0)
            m_doc->moveBand(m_doc->currentBand(), -1);
    });
    toolAction(bar, this, "ActionBandDown", QStringLiteral("Band omlaag"), QKeySequence(), [this] {
        if (m_doc->currentBand() >= 0)
            m_doc->moveBand(m_doc->currentBand(), +1);
    });
    toolAction(bar, this, "ActionPreview", QStringLiteral("Voorbeeld"), QKeySequence(Qt::Key_F9),
               [this] { preview(); });
}

QWidget *TFDesigner::buildSidePanel()
{
    // The field list is filled once, when the panel is built.
    m_fields = new DragList(kFieldMime, this);
    m_fields->setObjectName(QStringLiteral("ListFields"));
    m_fields->addItems(fieldList());
    m_formulas = new DragList(kFormulaMime, this);
    m_formulas->setObjectName(QStringLiteral("ListFormulas"));
    m_formulas->setToolTip(QStringLiteral("Sleep een formule op een band, of dubbelklik om haar in te voegen"));
    m_formulas->addItems(formulaList());
    connect(m_formulas, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { m_doc->insertFormula(item->text()); });
    // The casts are valid because both lists were created as DragList. Enter on a formula does the
    // same as a double-click, and Enter on a field inserts it like a drop.
    static_cast<DragList *>(m_formulas)->onEnter = [this](const QString &text) { m_doc->insertFormula(text); };
    static_cast<DragList *>(m_fields)->onEnter = [this](const QString &field) { insertField(field); };

    auto *side = new QSplitter(Qt::Vertical, this);
    side->addWidget(m_fields);
    side->addWidget(m_formulas);
    auto *propsScroll = new QScrollArea(this);
    propsScroll->setWidgetResizable(true);
    propsScroll->setWidget(buildProperties());
    keepFocusInView(propsScroll);
    side->addWidget(propsScroll);
    // The stretch factors split the column 3:1:4 between fields, formulas and properties.
    side->setStretchFactor(0, 3);
    side->setStretchFactor(1, 1);
    side->setStretchFactor(2, 4);
    return side;
}

void TFDesigner::insertField(const QString &field)
{
    // A selected element's band takes precedence over the current band.
    const int band = m_doc->selection().isValid() ? m_doc->selection().band : m_doc->currentBand();
    if (band < 0) {
        QMessageBox::information(this, windowTitle(),
                                 QStringLiteral("Kies eerst de band waarin het veld moet komen: klik erop."));
        return;
    }
    // The field is split at its first dot: "Klant.naam" goes in as source "Klant" and field
    // "naam", at a free spot that the document picks in that band.
    m_doc->dropField(band, m_doc->freeSpot(band), field.section(u'.', 0, 0), field.section(u'.', 1));
}

void TFDesigner::removeCurrentBand()
{
    const int band = m_doc->currentBand();
    if (band < 0)
        return;
    // A group header takes its footer along.
    const Band &b = m_doc->bandAt(band);
    std::size_t elements = b.elements.size();
    // For a group header, the elements of every footer in the same section on the same field,
    // compared without case, are counted as well.
    if (b.kind == BandKind::GroupHeader)
        for (int i = 0; i < m_doc->bandCount(); ++i)
            if (m_doc->sectionOf(i) == m_doc->sectionOf(band) && m_doc->bandAt(i).kind == BandKind::GroupFooter &&
                m_doc->bandAt(i).field.compare(b.field, Qt::CaseInsensitive) == 0)
                elements += m_doc->bandAt(i).elements.size();
    // The question is asked only when there are elements, and its default is No. Three elements
    // read "3 elementen", one reads "1 element".
    if (elements > 0 &&
        QMessageBox::question(this, windowTitle(),
                              QStringLiteral("De band \"%1\" bevat %2. Band met elementen verwijderen?")
                                  .arg(bandCaption(b), elements == 1 ? QStringLiteral("1 element")
                                                                     : QStringLiteral("%1 elementen").arg(elements)),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    m_doc->removeBand(band);
}

// A failure is written to stderr only and returns false; no dialog is shown.
bool TFDesigner::openFile(const QString &path)
{
    try {
        m_doc->load(path);
        return true;
    } catch (const Error &e) {
        std::fprintf(stderr, "klusvel: report layout not used: %s\n", e.what());
        return false;
    }
}

// Once changes are saved or discarded, the document is reset to a new, unused path.
void TFDesigner::newLayout()
{
    if (maybeSave())
        m_doc->reset(newLayoutPath(m_doc->fileName()));
}

void TFDesigner::openLayout()
{
    if (!maybeSave())
        return;
    const QString p =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open Rapport"), QFileInfo(m_doc->fileName()).absolutePath(),
                                     QStringLiteral("Reports (*.QR2 *.qr2)"));
    if (p.isEmpty())
        return;
    try {
        // The layout is checked first so that a file that cannot be used shows its reason in a
        // dialog and the current document stays as it was; only a usable file then goes to
        // openFile.
        rpt::loadUsableLayout(p);
    } catch (const Error &e) {
        QMessageBox::warning(this, windowTitle(), e.text());
        return;
    }
    openFile(p);
}

bool TFDesigner::saveAs()
{
    m_canvas->finishEditing();
    // The dialog starts at the current file's path.
    QFileDialog dialog(this, QStringLiteral("Opslaan als"), QFileInfo(m_doc->fileName()).absoluteFilePath());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets ".QR2".
    dialog.setDefaultSuffix(QStringLiteral("QR2"));
    dialog.setNameFilter(QStringLiteral("Reports (*.QR2 *.qr2)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    return trySave(dialog.selectedFiles().constFirst());
}

bool TFDesigner::trySave(const QString &path)
{
    // Editing on the canvas is finished first, so the saved layout includes it. A failed write
    // shows the message and returns false.
    m_canvas->finishEditing();
    try {
        m_doc->save(path);
        return true;
    } catch (const Error &e) {
        QMessageBox::critical(this, windowTitle(), e.text());
        return false;
    }
}

bool TFDesigner::maybeSave()
{
    m_canvas->finishEditing();
    // An unmodified document needs no question.
    if (!m_doc->isModified())
        return true;
    const auto answer = QMessageBox::question(this, windowTitle(), QStringLiteral("Wijzigingen opslaan?"),
                                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel)
        return false;
    // A layout that could not be written keeps the designer open: nothing is lost.
    return answer == QMessageBox::Discard || trySave(m_doc->fileName());
}

void TFDesigner::closeEvent(QCloseEvent *event)
{
    if (maybeSave())
        event->accept();
    else
        event->ignore();
}

// Esc and the dialog's own close both come through here, so they also ask about unsaved changes.
void TFDesigner::reject()
{
    if (maybeSave())
        QDialog::reject();
}

void TFDesigner::updateTitle()
{
    // A trailing " *" marks unsaved changes.
    setWindowTitle(QStringLiteral("Rapportontwerp - ") + QFileInfo(m_doc->fileName()).fileName() +
                   (m_doc->isModified() ? QStringLiteral(" *") : QString()));
}

QStringList TFDesigner::fieldList() const
{
    // Every field a layout can bind to, those the list grids hide included; only the hour
    // table's sort key is the program's own.
    static const QSet<QString> internal{QStringLiteral("DagSource.sleutel")};
    QStringList out;
    // Sources without a table are skipped. An inactive table is opened before its field
    // definitions are read.
    for (const auto &[source, table] : m_env.sources) {
        if (!table)
            continue;
        if (!table->isActive())
            table->open();
        for (const FieldDef &f : table->fieldDefs())
            if (!internal.contains(source + u'.' + f.name))
                out << source + u'.' + f.name;
    }
    // Sorted without regard to case.
    out.sort(Qt::CaseInsensitive);
    return out;
}

QStringList TFDesigner::formulaList()
{
    // The fixed formulas come first, followed by each name in rpt::kCriteriaLabels.
    QStringList out{QStringLiteral("Page"), QStringLiteral("PageCount"), QStringLiteral("sum(\"veld\")"),
                    QStringLiteral("count()")};
    for (const char *name : rpt::kCriteriaLabels)
        out << QString::fromLatin1(name);
    return out;
}

void TFDesigner::preview()
{
    m_canvas->finishEditing();
    try {
        // The preview is built from the current layout, with the canvas's editing finished first.
        // The preview has this dialog as its parent and is shown maximised. An Error from building
        // the report shows a warning and no preview.
        auto report = std::make_unique<rpt::Report>(m_doc->layout(), m_env);
        auto *p = new TFPreview(std::move(report), QFileInfo(m_doc->fileName()).fileName(), this);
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
    // Runs modally; the designer is destroyed when it returns.
    designer.exec();
}

} // namespace klusvel
