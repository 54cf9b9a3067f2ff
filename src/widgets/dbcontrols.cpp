/*
 * Ties Qt input widgets to one field of a dataset's current record and keeps them up to date
 * lazily. Each control owns a FieldLink. The link listens to the dataset's record, state and field
 * signals and marks itself stale through DeferredRefresh. On the next turn of the event loop, or
 * in flushDataControls, it calls the control's showValue callback. User input flows back the other
 * way: the control hands text or a value to FieldLink::writeText or write, which puts the dataset
 * into edit mode and stores the value while m_writing mutes the dataset's echo. DBNavigator drives
 * the same kind of dataset with ten buttons whose enabled state follows its position and state.
 */
#include "widgets/dbcontrols.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPixmap>

#include "data/datasetmodel.h"
#include "widgets/standarderror.h"
#include "widgets/tcrdbgrid.h"

namespace klusvel {

// --- Deferred refresh ----------------------------------------------------------------------------

namespace {

// The stale views in the order they went stale. Only the user-interface thread touches them.
std::vector<DeferredRefresh *> &staleViews()
{
    // A function-local static, so the list exists from its first use, whenever that comes.
    static std::vector<DeferredRefresh *> views;
    return views;
}

// The application whose event queue holds the one flush that serves every view going stale before
// it runs (null when none is queued; an application that goes takes its queued flush with it).
QPointer<QCoreApplication> flushQueuedOn;

} // namespace

// Views are taken from the front, so they refresh in the order they went stale. Because the mark
// is cleared before refreshStale runs, a view that a refresh marks stale again is queued anew at
// the back and still handled by this same loop.
void flushDataControls()
{
    auto &views = staleViews();
    // One at a time: a refresh may queue or destroy other views.
    while (!views.empty()) {
        DeferredRefresh *view = views.front();
        // Removed and unmarked before refreshStale runs, so a view destroyed during its own or
        // another view's refresh leaves no dangling pointer in the list.
        views.erase(views.begin());
        view->m_stale = false;
        view->refreshStale();
    }
}

// Only a stale view is listed, so the erase runs only then; without it a later flush would call
// into a destroyed object.
DeferredRefresh::~DeferredRefresh()
{
    if (m_stale)
        std::erase(staleViews(), this);
}

// The stale flag keeps each view in the list at most once. Without an application there is no
// event loop, so the view refreshes at once. With one, a single queued lambda serves all views.
// For example, a loop that moves a dataset 500 times marks each bound control stale once and
// queues one flush.
void DeferredRefresh::markStale()
{
    if (m_stale)
        return;
    m_stale = true;
    staleViews().push_back(this);
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        flushDataControls();
        return;
    }
    // The QPointer turns null when its application goes, so a flush lost with an old application
    // is queued again on a new one.
    if (flushQueuedOn == app)
        return;
    flushQueuedOn = app;
    QMetaObject::invokeMethod(
        app,
        []() {
            // Cleared before flushing, so a view marked stale during the flush queues a fresh
            // flush instead of waiting on this finished one.
            flushQueuedOn = nullptr;
            flushDataControls();
        },
        Qt::QueuedConnection);
}

// Used where a control must show the current record now, such as before input reaches it; taking
// the view out of the list means the pending flush skips it.
void DeferredRefresh::refreshIfStale()
{
    if (!m_stale)
        return;
    std::erase(staleViews(), this);
    m_stale = false;
    refreshStale();
}

// --- FieldLink -----------------------------------------------------------------------------------

FieldLink::FieldLink(QWidget *control, std::function<void()> show) : m_control(control), m_show(std::move(show)) {}

// Rebinding first drops the previous binding's connections, so an old dataset's signals no longer
// reach this link. Each handler clears m_typed where the control's text no longer belongs to the
// record being edited. That happens on any record move, on a state change that ends editing, and
// on a field change made by other code. The final refresh shows the new field at once.
void FieldLink::bind(Dataset &dataset, const QString &field)
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_dataset = &dataset;
    m_field = field;
    m_connections << connect(&dataset, &Dataset::currentChanged, this, [this]() {
        m_typed = false;
        changed();
    });
    m_connections << connect(&dataset, &Dataset::stateChanged, this, [this]() {
        if (!m_dataset->isEditing())
            m_typed = false;
        changed();
    });
    m_connections << connect(&dataset, &Dataset::fieldChanged, this, [this](int index) {
        // Changes this link makes itself, and changes to other fields, are ignored.
        if (m_writing || index != fieldIndex())
            return;
        m_typed = false; // set by code after the user typed: the field's value is the newer one
        changed();
    });
    // The control's parts that take input (a memo's viewport, a combo's line edit) exist by now.
    watchInput(m_control);
    // Every child widget that exists at bind time is filtered too, so input that lands on an inner
    // part is caught.
    for (QWidget *part : m_control->findChildren<QWidget *>())
        watchInput(part);
    refresh();
}

void FieldLink::watchInput(QWidget *widget) { widget->installEventFilter(this); }

// While the dataset is open this only enables the control and defers the reading. A closed or
// missing dataset refreshes at once, so the control is disabled and emptied without waiting for
// the flush.
void FieldLink::changed()
{
    if (m_writing)
        return;
    if (!m_dataset || !m_dataset->isActive()) {
        // Closing is rare: disable and empty the control now.
        refresh();
        return;
    }
    m_control->setEnabled(true);
    markStale();
}

// When the guarded refresh reports failure the filter returns true, which swallows the event
// before the widget sees it; all other events pass on unchanged.
bool FieldLink::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::DragEnter:
    case QEvent::Drop:
        // Show the record on screen before the input lands on it; input meant for a record that
        // could not be shown goes no further.
        if (!runGuarded([this] { refreshIfStale(); }))
            return true;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Enables the control by the dataset's open state, then calls m_show unless the user has typed
// into the record being edited. In that case the control's text is kept and m_typed stays set.
void FieldLink::refreshStale()
{
    m_control->setEnabled(m_dataset && m_dataset->isActive());
    // What the user typed into this control is newer than the record until it is posted or dropped.
    if (m_typed && m_dataset && m_dataset->isEditing())
        return;
    m_typed = false;
    m_show();
}

// The field is looked up by name on each call, so the index follows the dataset's field list after
// it reopens.
int FieldLink::fieldIndex() const
{
    if (!m_dataset || !m_dataset->isActive())
        return -1;
    return m_dataset->fieldIndex(m_field);
}

const FieldDef *FieldLink::fieldDef() const
{
    const int idx = fieldIndex();
    return idx < 0 ? nullptr : &m_dataset->fieldDef(idx);
}

QVariant FieldLink::value() const
{
    const int idx = fieldIndex();
    return idx < 0 ? QVariant() : m_dataset->value(idx);
}

QString FieldLink::text(bool display) const
{
    const FieldDef *def = fieldDef();
    if (!def)
        return {};
    if (display)
        return formatFieldValue(*def, value());
    // A copy with the display format cleared formats the value plainly, while the dataset's own
    // definition stays as it is.
    FieldDef plain = *def;
    plain.displayFormat.clear();
    return formatFieldValue(plain, value());
}

// Clears m_typed first, so unlike a lazy refresh it also overwrites text the user typed. It is
// ignored while the link writes, so the value being stored is not pushed back into the control
// mid-write.
void FieldLink::refresh()
{
    if (m_writing)
        return;
    m_typed = false;
    // A stale view goes through refreshIfStale so it also leaves the list.
    if (isStale())
        refreshIfStale();
    else
        refreshStale();
}

// m_writing mutes the state and field signals that edit() raises, so they do not refresh the
// control over the user's input. On an exception the flag is reset, the stored value is shown
// again and the exception travels on. m_typed then marks the control's text as newer than the
// record.
void FieldLink::beginEdit()
{
    if (!m_dataset || !m_dataset->isActive())
        return;
    if (!m_dataset->isEditing()) {
        m_writing = true;
        try {
            m_dataset->edit();
        } catch (...) {
            m_writing = false;
            refresh();
            throw;
        }
        m_writing = false;
    }
    m_typed = true;
}

// Stops when the field is missing or edit mode was not reached. It uses the same mute-and-restore
// around setValue as beginEdit.
void FieldLink::write(const QVariant &value)
{
    beginEdit();
    const int idx = fieldIndex();
    if (idx < 0 || !m_dataset->isEditing())
        return;
    m_writing = true;
    try {
        m_dataset->setValue(idx, value);
    } catch (...) {
        m_writing = false;
        refresh();
        throw;
    }
    m_writing = false;
}

// Example for an Integer field: text read as 12.5 fails the trunc check and only starts editing,
// 12 is stored as qlonglong 12, and blank text stores null. A field without a definition ignores
// the text.
void FieldLink::writeText(const QString &text)
{
    const FieldDef *def = fieldDef();
    if (!def)
        return;
    switch (def->type) {
    case FieldType::Integer:
    case FieldType::Float: {
        if (text.trimmed().isEmpty()) {
            write(QVariant());
            return;
        }
        const std::optional<double> number = parseProcessNumber(text);
        if (!number || (def->type == FieldType::Integer && std::trunc(*number) != *number)) {
            // Not a number (yet): the record goes into edit mode, the field keeps its value.
            beginEdit();
            return;
        }
        if (def->type == FieldType::Integer)
            write(static_cast<qlonglong>(*number));
        else
            write(*number);
        return;
    }
    case FieldType::Boolean:
        // "True" in any letter case, or "1" with or without surrounding spaces, gives true; any
        // other text gives false.
        write(text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 || text.trimmed() == u"1");
        return;
    // A binary value cannot come from text, so only edit mode is entered.
    case FieldType::Binary:
        beginEdit();
        return;
    case FieldType::Text:
    case FieldType::Memo:
        write(text);
        return;
    }
}

// --- DBEdit --------------------------------------------------------------------------------------

DBEdit::DBEdit(QWidget *parent) : QLineEdit(parent), m_link(this, [this]() { showValue(); })
{
    // textEdited fires only for user edits, not for setText, so showing a value never writes it
    // back.
    connect(this, &QLineEdit::textEdited, this, guard(this, &DBEdit::userEdited));
    setEnabled(false);
}

DBEdit::DBEdit(Dataset &dataset, const QString &field, QWidget *parent) : DBEdit(parent) { bind(dataset, field); }

void DBEdit::showValue()
{
    const QString t = m_link.text();
    // Setting only on a difference keeps the cursor and selection while the text is unchanged.
    if (text() != t)
        setText(t);
}

void DBEdit::userEdited(const QString &text) { m_link.writeText(text); }

void DBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Show what the field holds, in its display format.
    showValue();
}

// --- DBMemo --------------------------------------------------------------------------------------

DBMemo::DBMemo(QWidget *parent) : QPlainTextEdit(parent), m_link(this, [this]() { showValue(); })
{
    // textChanged also fires for setPlainText; showValue raises m_showing so that shown values are
    // not written back.
    connect(this, &QPlainTextEdit::textChanged, this, guard(this, &DBMemo::userEdited));
    // Tab goes on to the next field, as everywhere in a form; a tab character is no part of a text.
    setTabChangesFocus(true);
    setEnabled(false);
}

DBMemo::DBMemo(Dataset &dataset, const QString &field, QWidget *parent) : DBMemo(parent) { bind(dataset, field); }

void DBMemo::showValue()
{
    const QString t = m_link.text();
    if (toPlainText() == t)
        return;
    m_showing = true;
    setPlainText(t);
    m_showing = false;
}

void DBMemo::userEdited()
{
    // A read-only memo never writes, even if its text changes.
    if (m_showing || isReadOnly())
        return;
    m_link.writeText(toPlainText());
}

// --- DBCheckBox ----------------------------------------------------------------------------------

DBCheckBox::DBCheckBox(QWidget *parent) : QCheckBox(parent), m_link(this, [this]() { showValue(); })
{
    setEnabled(false);
}

DBCheckBox::DBCheckBox(Dataset &dataset, const QString &field, QWidget *parent) : DBCheckBox(parent)
{
    bind(dataset, field);
}

void DBCheckBox::showValue()
{
    // A missing field or a closed dataset shows unticked.
    const bool on = m_link.fieldIndex() >= 0 && m_link.dataset()->asBoolean(m_link.fieldName());
    if (isChecked() != on)
        setChecked(on);
}

// A stale box is refreshed first, so the toggle starts from the record on screen, and edit mode is
// entered before toggling; the toggled state is then written to the field.
void DBCheckBox::nextCheckState()
{
    m_link.refreshIfStale();
    if (m_link.fieldIndex() < 0)
        return;
    m_link.beginEdit(); // a failing edit leaves the box as it was
    QCheckBox::nextCheckState();
    m_link.write(isChecked());
}

// --- DBComboBox ----------------------------------------------------------------------------------

DBComboBox::DBComboBox(QWidget *parent) : QComboBox(parent), m_link(this, [this]() { showValue(); })
{
    setEditable(true);
    // NoInsert keeps typed text out of the item list, since the field holds it. Typing
    // (textEdited) and picking an item (activated) both write through the link.
    setInsertPolicy(QComboBox::NoInsert);
    connect(lineEdit(), &QLineEdit::textEdited, this, guard(this, &DBComboBox::userChose));
    connect(this, &QComboBox::activated, this, guard([this](int index) { userChose(itemText(index)); }));
    // Filling the list makes its first item current; the text stays the field's.
    connect(model(), &QAbstractItemModel::rowsInserted, this, &DBComboBox::showValue);
    setEnabled(false);
}

DBComboBox::DBComboBox(Dataset &dataset, const QString &field, QWidget *parent) : DBComboBox(parent)
{
    bind(dataset, field);
}

void DBComboBox::showValue()
{
    const QString t = m_link.text();
    if (currentText() != t)
        setEditText(t);
}

void DBComboBox::userChose(const QString &text) { m_link.writeText(text); }

void DBComboBox::showPopup()
{
    emit dropDown();
    QComboBox::showPopup();
}

// --- DBLookupComboBox ----------------------------------------------------------------------------

DBLookupComboBox::DBLookupComboBox(QWidget *parent) : QComboBox(parent), m_link(this, [this]() { showValue(); })
{
    // activated fires only for user choices, so the index changes made in showValue and fillList
    // write nothing; m_showing also guards userChose.
    connect(this, &QComboBox::activated, this, guard(this, &DBLookupComboBox::userChose));
    setEnabled(false);
}

DBLookupComboBox::DBLookupComboBox(Dataset &dataset, const QString &field, Dataset &listDataset,
                                   const QString &listField, QWidget *parent)
    : DBLookupComboBox(parent)
{
    setListSource(listDataset, listField);
    bind(dataset, field);
}

void DBLookupComboBox::setListSource(Dataset &listDataset, const QString &listField)
{
    m_listDataset = &listDataset;
    m_listField = listField;
}

void DBLookupComboBox::setKeyValue(const QVariant &value)
{
    m_keyValue = value;
    showValue();
}

// Shows the link's text when bound, otherwise the kept key value. An exact, case-sensitive match
// selects that item, and an empty value selects none (index -1). A value that is not in the list
// leaves a one-item list and clears m_filled, so the next key press refills it. Example: with an
// empty list and the value A, the list is cleared, A is added and index 0 is selected.
void DBLookupComboBox::showValue()
{
    // m_showing blocks a nested call while the list is being changed here or in fillList.
    if (m_showing)
        return;
    const QString t = m_link.dataset() ? m_link.text() : m_keyValue.toString();
    m_showing = true;
    int i = t.isEmpty() ? -1 : findText(t, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i < 0 && !t.isEmpty()) {
        // Until the list is opened it holds only the value shown; renaming that one item is cheaper
        // than rebuilding the list on every move.
        if (!m_filled && count() == 1) {
            setItemText(0, t);
        } else {
            clear();
            addItem(t);
        }
        i = 0;
        m_filled = false;
    }
    setCurrentIndex(i);
    m_showing = false;
}

// Builds the names from every row of the list dataset, each formatted with the field's definition;
// a closed list dataset or a missing field gives no names besides the current value. m_showing
// makes userChose and showValue ignore clear and addItems, and the closing showValue selects the
// current value in the full list.
void DBLookupComboBox::fillList()
{
    QStringList names;
    if (m_listDataset && m_listDataset->isActive()) {
        const int idx = m_listDataset->fieldIndex(m_listField);
        if (idx >= 0) {
            const FieldDef &def = m_listDataset->fieldDef(idx);
            const int n = m_listDataset->recordCount();
            names.reserve(n);
            for (int r = 0; r < n; ++r)
                names << formatFieldValue(def, m_listDataset->rowValue(r, idx));
        }
    }
    // A value that is not among the names (a client since renamed or deleted) stays shown at the end
    // of the list: otherwise showing it would replace the whole list and nothing could be chosen.
    const QString value = m_link.dataset() ? m_link.text() : m_keyValue.toString();
    if (!value.isEmpty() && !names.contains(value))
        names << value;
    m_showing = true;
    clear();
    addItems(names);
    m_filled = true;
    m_showing = false;
    showValue();
}

void DBLookupComboBox::keyPressEvent(QKeyEvent *event)
{
    // Typing searches the names, so the list must hold them.
    if (!m_filled)
        fillList();
    QComboBox::keyPressEvent(event);
}

// Refilled on every opening, so the list follows changes to the list dataset.
void DBLookupComboBox::showPopup()
{
    fillList();
    QComboBox::showPopup();
}

// Index -1 and changes made while showing are ignored. An unbound lookup keeps the choice in
// m_keyValue, and chosen is emitted once the value is stored.
void DBLookupComboBox::userChose(int index)
{
    if (m_showing || index < 0)
        return;
    if (m_link.dataset())
        m_link.writeText(itemText(index));
    else
        m_keyValue = itemText(index);
    emit chosen(itemText(index));
}

// --- DBImage -------------------------------------------------------------------------------------

DBImage::DBImage(QWidget *parent) : QLabel(parent), m_link(this, [this]() { showValue(); })
{
    setAlignment(Qt::AlignCenter);
    setEnabled(false);
}

DBImage::DBImage(Dataset &dataset, const QString &field, QWidget *parent) : DBImage(parent) { bind(dataset, field); }

void DBImage::showValue()
{
    QPixmap picture;
    if (m_link.fieldIndex() >= 0) {
        const QByteArray bytes = m_link.dataset()->asBytes(m_link.fieldName());
        // A value that is not a picture shows nothing.
        if (!bytes.isEmpty() && !picture.loadFromData(bytes))
            picture = QPixmap();
    }
    // An empty or unreadable value, or a missing field, leaves the pixmap null and empties the
    // label.
    if (picture.isNull())
        clear();
    else
        setPixmap(picture);
}

// repaint, unlike update, paints at once without waiting for the event loop.
void DBImage::clearPicture()
{
    clear();
    repaint();
}

bool DBImage::hasPicture() const { return !pixmap().isNull(); }

// --- DBNavigator ---------------------------------------------------------------------------------

namespace {

// One entry per button: its object name, the text on its face and its tooltip.
struct NavigatorButton {
    const char16_t *name;
    const char16_t *glyph;
    const char16_t *hint;
};

// The entries follow the order of the Button enum; the constructor casts each index to a Button,
// and updateButtons' enabled table uses the same order.
constexpr NavigatorButton kNavigatorButtons[DBNavigator::kButtonCount] = {
    {u"nbFirst", u"|\u25C0", u"Begin"},    {u"nbPrior", u"\u25C0", u"Vorige"}, {u"nbNext", u"\u25B6", u"Volgende"},
    {u"nbLast", u"\u25B6|", u"Eind"},      {u"nbInsert", u"+", u"Toevoegen"},  {u"nbDelete", u"\u2212", u"Verwijderen"},
    {u"nbEdit", u"\u25B2", u"Aanpassen"},  {u"nbPost", u"\u2713", u"Opslaan"}, {u"nbCancel", u"\u2717", u"Annuleren"},
    {u"nbRefresh", u"\u21BB", u"Refresh"},
};

} // namespace

DBNavigator::DBNavigator(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < kButtonCount; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromUtf16(kNavigatorButtons[i].name));
        b->setText(QString::fromUtf16(kNavigatorButtons[i].glyph));
        b->setToolTip(QString::fromUtf16(kNavigatorButtons[i].hint));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The buttons take no focus, so a click leaves the focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, guard([this, i]() { clicked(static_cast<Button>(i)); }));
        layout->addWidget(b);
        m_buttons[static_cast<std::size_t>(i)] = b;
    }
    updateButtons();
}

DBNavigator::DBNavigator(Dataset &dataset, QWidget *parent) : DBNavigator(parent) { bind(dataset); }

// Uses the same drop-and-reconnect pattern as FieldLink::bind; every signal that can change the
// row, the row count or the state re-evaluates the buttons.
void DBNavigator::bind(Dataset &dataset)
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_dataset = &dataset;
    m_connections << connect(&dataset, &Dataset::currentChanged, this, &DBNavigator::updateButtons);
    m_connections << connect(&dataset, &Dataset::stateChanged, this, &DBNavigator::updateButtons);
    m_connections << connect(&dataset, &Dataset::rowsReset, this, &DBNavigator::updateButtons);
    m_connections << connect(&dataset, &Dataset::rowRemoved, this, &DBNavigator::updateButtons);
    m_connections << connect(&dataset, &Dataset::rowInserted, this, &DBNavigator::updateButtons);
    updateButtons();
}

// Example with 5 records at row 0: First and Prior are off, Next and Last are on; at row 4 it is
// the reverse. With no records all four moves and Delete are off. While editing, Edit is off and
// Post and Cancel are on; a closed dataset disables every button.
void DBNavigator::updateButtons()
{
    Dataset *ds = m_dataset.data();
    const bool active = ds && ds->isActive();
    const bool editing = active && ds->isEditing();
    const int count = active ? ds->recordCount() : 0;
    const int row = active ? ds->currentRow() : -1;
    const bool up = active && count > 0 && row != 0;
    const bool down = active && count > 0 && row != count - 1;
    const bool enabled[kButtonCount] = {
        up, up, down, down, active, active && count > 0, active && !editing, editing, editing, active,
    };
    for (int i = 0; i < kButtonCount; ++i)
        m_buttons[static_cast<std::size_t>(i)]->setEnabled(enabled[i]);
}

// Moves are handed to moveEndingEdit as lambdas; the other buttons call the dataset directly, and
// Delete does so only when confirmRecordDelete agrees.
void DBNavigator::clicked(Button which)
{
    Dataset *ds = m_dataset.data();
    if (!ds || !ds->isActive())
        return;
    switch (which) {
    case First:
        moveEndingEdit(*ds, [ds] { ds->first(); });
        break;
    case Prior:
        moveEndingEdit(*ds, [ds] { ds->prior(); });
        break;
    case Next:
        moveEndingEdit(*ds, [ds] { ds->next(); });
        break;
    case Last:
        moveEndingEdit(*ds, [ds] { ds->last(); });
        break;
    case Insert:
        ds->insert();
        break;
    case Delete:
        if (confirmRecordDelete(this))
            ds->remove();
        break;
    case Edit:
        ds->edit();
        break;
    case Post:
        ds->post();
        break;
    case Cancel:
        ds->cancel();
        break;
    case Refresh:
        ds->refresh();
        break;
    }
}

} // namespace klusvel
