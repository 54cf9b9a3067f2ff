// The designer's property panel: the selected element, the current band and its section, and the
// page; each control hands its one change to the layout document.

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/errors.h"
#include "reports/sectionquery.h"
#include "reports/tfdesigner.h"
#include "widgets/standarderror.h"

namespace klusvel {

using rpt::Element;
using rpt::ElementKind;

namespace {

/// Controls side by side in one row of the form.
QWidget *row(QWidget *parent, std::initializer_list<QWidget *> widgets, bool stretch)
{
    // Zero margins keep the row's controls in line with the single-control rows of the form. With
    // `stretch` the spacer takes the spare width, so the controls stay at their natural size on
    // the left.
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : widgets)
        layout->addWidget(w);
    if (stretch)
        layout->addStretch();
    return box;
}

} // namespace

// The order of the four calls is the order of the form's rows: element, style, section, page.
// Every control is created here with `props` as parent, and refreshProperties relies on all the m_
// pointers being set.
QWidget *TFDesigner::buildProperties()
{
    auto *props = new QWidget(this);
    props->setObjectName(QStringLiteral("Properties"));
    auto *form = new QFormLayout(props);
    addElementRows(form, props);
    addStyleRows(form, props);
    addSectionRows(form, props);
    addPageRows(form, props);
    return props;
}

// All the panel's number boxes come from here, with a range of 0 to `max` and two decimals.
// Keyboard tracking is off, so typing 125 sends valueChanged once, on Enter or when the box loses
// focus, rather than for 1, 12 and 125. Each of those signals would otherwise become its own edit.
QDoubleSpinBox *TFDesigner::spin(QWidget *parent, const char *name, double max)
{
    auto *s = new QDoubleSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(0, max);
    s->setDecimals(2);
    s->setKeyboardTracking(false);
    return s;
}

// `apply` is a plain function pointer, so only lambdas without captures can be passed. Both
// `apply` and the new value are captured by value. The inner lambda may capture by reference
// because editSelected runs it before returning.
void TFDesigner::onValue(QDoubleSpinBox *s, void (*apply)(Element &, double))
{
    connect(s, &QDoubleSpinBox::valueChanged, this,
            [this, apply](double v) { editSelected([&](Element &e) { apply(e, v); }, QStringLiteral("Eigenschap")); });
}

// The text is read when editing finishes (Enter or loss of focus), not on every keystroke. The
// line edit is captured as a pointer and read at that moment.
void TFDesigner::onText(QLineEdit *edit, void (*apply)(Element &, const QString &))
{
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, apply] {
        editSelected([&](Element &e) { apply(e, edit->text()); }, QStringLiteral("Eigenschap"));
    });
}

void TFDesigner::addElementRows(QFormLayout *form, QWidget *props)
{
    // Created in the order the Tab key has always walked them.
    m_name = new QLineEdit(props);
    m_name->setObjectName(QStringLiteral("EditName"));
    // Both text rows replace one string field of the element. All the element's other properties
    // come from its stored copy in editSelected.
    onText(m_name, [](Element &e, const QString &t) { e.name = t; });
    m_text = new QLineEdit(props);
    m_text->setObjectName(QStringLiteral("EditText"));
    onText(m_text, [](Element &e, const QString &t) { e.text = t; });
    m_x = spin(props, "SpinX", 2000);
    // moveLeft and moveTop keep the size, and setWidth and setHeight keep the top-left corner. For
    // example, rect (10, 20, 100, 30) with X set to 50 gives (50, 20, 100, 30), and with Breedte
    // set to 80 gives (10, 20, 80, 30).
    onValue(m_x, [](Element &e, double v) { e.rect.moveLeft(v); });
    m_y = spin(props, "SpinY", 2000);
    onValue(m_y, [](Element &e, double v) { e.rect.moveTop(v); });
    m_w = spin(props, "SpinW", 2000);
    onValue(m_w, [](Element &e, double v) { e.rect.setWidth(v); });
    m_h = spin(props, "SpinH", 2000);
    onValue(m_h, [](Element &e, double v) { e.rect.setHeight(v); });
    m_size = spin(props, "SpinFontSize", 72);
    // Raises the lower bound that spin() set to 0, so a font size below 1 cannot be entered.
    m_size->setMinimum(1);
    onValue(m_size, [](Element &e, double v) { e.fontSize = v; });
    m_pen = spin(props, "SpinPen", 20);
    onValue(m_pen, [](Element &e, double v) { e.pen = v; });
    m_format = new QComboBox(props);
    m_format->setObjectName(QStringLiteral("ComboFormat"));
    // The format box is editable: its entries are suggestions, and any typed text is taken as the
    // format. currentTextChanged reports picked entries and typed text alike.
    m_format->setEditable(true);
    m_format->addItems({QString(), QStringLiteral("number:2"), QStringLiteral("integer"), QStringLiteral("date"),
                        QStringLiteral("hours")});
    connect(m_format, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        editSelected([&](Element &e) { e.format = t; }, QStringLiteral("Eigenschap"));
    });
    m_aggregate = new QComboBox(props);
    m_aggregate->setObjectName(QStringLiteral("ComboAggregate"));
    // The empty first entry stands for no aggregate.
    m_aggregate->addItems({QString(), QStringLiteral("sum"), QStringLiteral("count")});
    connect(m_aggregate, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        editSelected([&](Element &e) { e.aggregate = t; }, QStringLiteral("Eigenschap"));
    });
    m_align = new QComboBox(props);
    m_align->setObjectName(QStringLiteral("ComboAlign"));
    m_align->addItems({QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")});
    // The index is turned back into an alignment: 1 gives centre, 2 gives right, and 0 or any
    // other index gives left. showElement maps the other way.
    connect(m_align, &QComboBox::currentIndexChanged, this, [this](int i) {
        editSelected([&](Element &e) { e.align = i == 1   ? Qt::AlignHCenter
                                                 : i == 2 ? Qt::AlignRight
                                                          : Qt::AlignLeft; },
                     QStringLiteral("Eigenschap"));
    });
    form->addRow(QStringLiteral("Naam"), m_name);
    form->addRow(QStringLiteral("Tekst / veld"), m_text);
    form->addRow(QStringLiteral("X"), m_x);
    form->addRow(QStringLiteral("Y"), m_y);
    form->addRow(QStringLiteral("Breedte"), m_w);
    form->addRow(QStringLiteral("Hoogte"), m_h);
    form->addRow(QStringLiteral("Opmaak"), m_format);
    form->addRow(QStringLiteral("Totaal"), m_aggregate);
}

void TFDesigner::addStyleRows(QFormLayout *form, QWidget *props)
{
    // The font size, line width and alignment controls are made with the element's rows.
    // A family typed or picked; one the system lacks stays as the layout names it.
    m_font = new QComboBox(props);
    m_font->setObjectName(QStringLiteral("ComboFont"));
    m_font->setEditable(true);
    m_font->setInsertPolicy(QComboBox::NoInsert);
    // Sized by a fixed length: measuring every family the system has would slow each opening down.
    m_font->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_font->setMinimumContentsLength(14);
    // The model of installed family names is owned by the combo box. Typed families are not added
    // to it, because of NoInsert.
    m_font->setModel(new QStringListModel(QFontDatabase::families(), m_font));
    // The text is trimmed, and an empty field makes no edit, so clearing the box leaves the
    // element's family as it was.
    auto fontEdited = [this] {
        const QString family = m_font->currentText().trimmed();
        if (!family.isEmpty())
            editSelected([&](Element &e) { e.fontFamily = family; }, QStringLiteral("Lettertype"));
    };
    // textActivated covers a family picked from the list, and the line edit's editingFinished
    // covers one that was typed.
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
    m_file = new QLineEdit(props);
    m_file->setObjectName(QStringLiteral("EditFile"));
    // Read-only, so the image path changes only through the button and chooseImage.
    m_file->setReadOnly(true);
    auto *fileButton = new QToolButton(props);
    fileButton->setObjectName(QStringLiteral("ButtonFile"));
    fileButton->setText(QStringLiteral("…"));
    fileButton->setToolTip(QStringLiteral("Afbeelding kiezen"));
    connect(fileButton, &QToolButton::clicked, this, guard(this, &TFDesigner::chooseImage));
    // Kept as a plain widget only so that showElement can enable or disable it.
    m_fileButton = fileButton;
    form->addRow(QStringLiteral("Lettertype"), m_font);
    form->addRow(QStringLiteral("Lettergrootte"), m_size);
    form->addRow(QString(), row(props, {m_bold, m_italic}, true));
    form->addRow(QStringLiteral("Uitlijning"), m_align);
    form->addRow(QStringLiteral("Lijndikte"), m_pen);
    form->addRow(QStringLiteral("Afbeelding"), row(props, {m_file, fileButton}, false));
}

void TFDesigner::addSectionRows(QFormLayout *form, QWidget *props)
{
    m_bandHeight = spin(props, "SpinBandHeight", 800);
    // The m_updating check stops a refresh that shows a band's height from being handed back as an
    // edit. Without a current band (-1) nothing is changed.
    connect(m_bandHeight, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!m_updating && m_doc->currentBand() >= 0)
            m_doc->setBandHeight(m_doc->currentBand(), v);
    });
    form->addRow(QStringLiteral("Bandhoogte"), m_bandHeight);
    m_source = new QComboBox(props);
    m_source->setObjectName(QStringLiteral("ComboSource"));
    m_source->addItems({QStringLiteral("BonSource"), QStringLiteral("OpdrachtgeverSource"),
                        QStringLiteral("OnderdeelSource"), QStringLiteral("DagSource"), QStringLiteral("TabSource")});
    // As with the band height, a source is set only when the user changes it and a section is
    // current.
    connect(m_source, &QComboBox::currentTextChanged, this, [this](const QString &source) {
        if (!m_updating && currentSection() >= 0)
            m_doc->setSource(currentSection(), source);
    });
    form->addRow(QStringLiteral("Gegevensbron"), m_source);
    m_sort = new QLineEdit(props);
    m_sort->setObjectName(QStringLiteral("EditSort"));
    m_sort->setPlaceholderText(QStringLiteral("veld;veld"));
    m_sort->setToolTip(QStringLiteral("Velden waarop de regels gesorteerd worden, gescheiden door ;"));
    // This goes through TFDesigner::setSort rather than straight to the document, so a sort the
    // document refuses is redrawn in the field.
    connect(m_sort, &QLineEdit::editingFinished, this, [this] {
        if (!m_updating && currentSection() >= 0)
            setSort(currentSection(), m_sort->text());
    });
    form->addRow(QStringLiteral("Sortering"), m_sort);
    auto *query = new QToolButton(props);
    query->setObjectName(QStringLiteral("ButtonQuery"));
    query->setText(QStringLiteral("SQL…"));
    connect(query, &QToolButton::clicked, this, guard(this, &TFDesigner::editQuery));
    m_queryButton = query;
    form->addRow(QStringLiteral("Eigen query"), query);
}

void TFDesigner::addPageRows(QFormLayout *form, QWidget *props)
{
    m_pageSize = new QComboBox(props);
    m_pageSize->setObjectName(QStringLiteral("ComboPageSize"));
    // Each item carries its page size id as an int. pageEdited reads it back, and showPage looks
    // items up by it.
    for (QPageSize::PageSizeId id : {QPageSize::A4, QPageSize::A5, QPageSize::Letter})
        m_pageSize->addItem(QPageSize::key(id), static_cast<int>(id));
    m_orientation = new QComboBox(props);
    m_orientation->setObjectName(QStringLiteral("ComboOrientation"));
    m_orientation->addItem(QStringLiteral("Staand"), static_cast<int>(QPageLayout::Portrait));
    m_orientation->addItem(QStringLiteral("Liggend"), static_cast<int>(QPageLayout::Landscape));
    // Size, orientation and all four margins lead to pageEdited, which sends the whole page in one
    // call.
    for (QComboBox *c : {m_pageSize, m_orientation})
        connect(c, &QComboBox::currentIndexChanged, this, &TFDesigner::pageEdited);
    // Used only within this function, so capturing `props` and `this` by reference is enough.
    // Margins run from 0 to 300.
    auto margin = [&](const char *name) {
        QDoubleSpinBox *m = spin(props, name, 300);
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
}

// A section is known only through a current band; with no band current the result is -1, and the
// section controls stay disabled.
int TFDesigner::currentSection() const
{
    return m_doc->currentBand() >= 0 ? m_doc->sectionOf(m_doc->currentBand()) : -1;
}

// When the document does not take the sort text, the panel is redrawn, so the field shows the sort
// the section still holds instead of the rejected text.
void TFDesigner::setSort(int section, const QString &sort)
{
    if (!m_doc->setSort(section, sort))
        refreshProperties(); // shows the text as kept
}

// Setting values and texts below fires the controls' change signals. With m_updating true, every
// handler returns without editing, so a refresh never becomes an undo step. The flag must be
// cleared afterwards, or all edits would be ignored.
void TFDesigner::refreshProperties()
{
    m_updating = true;
    showElement();
    showBandAndSection();
    showPage();
    m_updating = false;
}

// Every element control follows whether there is a selection. The image path and its button are
// enabled only for an Image element.
void TFDesigner::showElement()
{
    const ElementRef selected = m_doc->selection();
    const bool has = selected.isValid();
    for (QWidget *w : std::initializer_list<QWidget *>{m_name, m_text, m_x, m_y, m_w, m_h, m_size, m_format,
                                                       m_aggregate, m_align, m_font, m_bold, m_italic, m_pen})
        w->setEnabled(has);
    // Dereferenced only when the selection is valid. Otherwise `e` is null, and the checks below
    // fall back to a default Element.
    const Element *e = has ? &m_doc->elementAt(selected) : nullptr;
    const bool image = e && e->kind == ElementKind::Image;
    m_file->setEnabled(image);
    m_fileButton->setEnabled(image);
    m_file->setText(image ? e->file : QString());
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
    // The bits are tested in this order: AlignHCenter gives index 1, then AlignRight gives 2, and
    // anything else (including AlignLeft) gives 0. This matches the indices the alignment box's
    // handler turns back into flags.
    m_align->setCurrentIndex(shown.align & Qt::AlignHCenter ? 1 : shown.align & Qt::AlignRight ? 2 : 0);
    m_font->setCurrentText(shown.fontFamily);
    m_bold->setChecked(shown.bold);
    m_italic->setChecked(shown.italic);
}

void TFDesigner::showBandAndSection()
{
    // The band's height is there for the band clicked last, whether it holds elements or not.
    const int band = m_doc->currentBand();
    m_bandHeight->setEnabled(band >= 0);
    if (band >= 0)
        m_bandHeight->setValue(m_doc->bandAt(band).height);
    // The section follows the current band, so choosing another band also changes which source,
    // sort and query are shown.
    const int section = currentSection();
    m_source->setEnabled(section >= 0);
    m_sort->setEnabled(section >= 0);
    m_queryButton->setEnabled(section >= 0);
    if (section >= 0) {
        // currentSection has already ruled out -1 here, so the cast to an index cannot come from a
        // negative value.
        const rpt::Section &sec = m_doc->layout().sections[static_cast<std::size_t>(section)];
        m_source->setCurrentText(sec.source);
        m_sort->setText(sec.sort);
        // The button's tooltip shows the section's own query, or a note that the source's rows are
        // used when there is none.
        m_queryButton->setToolTip(
            sec.query.isEmpty() ? QStringLiteral("Geen eigen query: de regels van de gegevensbron") : sec.query);
    } else {
        // Without a section only the sort text is cleared; the source box keeps its last text but
        // is disabled.
        m_sort->clear();
    }
}

void TFDesigner::showPage()
{
    const rpt::Layout &l = m_doc->layout();
    // A page size outside A4, A5 and Letter gets its own item first, so the findData on the next
    // line finds it. An item added this way stays in the list for the rest of the session.
    if (m_pageSize->findData(static_cast<int>(l.pageSize)) < 0) // a size the file brought
        m_pageSize->addItem(QPageSize::key(l.pageSize), static_cast<int>(l.pageSize));
    m_pageSize->setCurrentIndex(m_pageSize->findData(static_cast<int>(l.pageSize)));
    m_orientation->setCurrentIndex(m_orientation->findData(static_cast<int>(l.orientation)));
    m_marginLeft->setValue(l.margins.left());
    m_marginTop->setValue(l.margins.top());
    m_marginRight->setValue(l.margins.right());
    m_marginBottom->setValue(l.margins.bottom());
}

// The element is copied, `edit` changes one property of the copy, and the whole copy is handed to
// the document under the label `what`. Every other property keeps its value. There is no step
// while refreshing or when nothing is selected.
void TFDesigner::editSelected(const std::function<void(Element &)> &edit, const QString &what)
{
    const ElementRef selected = m_doc->selection();
    if (m_updating || !selected.isValid())
        return;
    Element e = m_doc->elementAt(selected);
    edit(e);
    m_doc->setElement(selected, e, what);
}

void TFDesigner::pageEdited()
{
    if (m_updating)
        return;
    // The page is rebuilt from all six controls at once, so a change to one margin sends the
    // current values of the others unchanged.
    m_doc->setPage(
        static_cast<QPageSize::PageSizeId>(m_pageSize->currentData().toInt()),
        static_cast<QPageLayout::Orientation>(m_orientation->currentData().toInt()),
        QMarginsF(m_marginLeft->value(), m_marginTop->value(), m_marginRight->value(), m_marginBottom->value()));
}

void TFDesigner::chooseImage()
{
    if (!m_doc->selection().isValid())
        return;
    // The dialog starts in the folder of the current image or, when there is none, in the folder
    // of the layout file.
    const QString start = m_file->text().isEmpty() ? QFileInfo(m_doc->fileName()).absolutePath()
                                                   : QFileInfo(m_file->text()).absolutePath();
    QFileDialog dialog(this, QStringLiteral("Afbeelding kiezen"), start);
    dialog.setObjectName(QStringLiteral("DialogImage"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Both lower- and upper-case extensions are listed, so files are matched whatever the case of
    // their extension.
    dialog.setNameFilter(
        QStringLiteral("Afbeeldingen (*.png *.jpg *.jpeg *.bmp *.gif *.PNG *.JPG *.JPEG *.BMP *.GIF)"));
    // A cancelled dialog, or one that returns no file, leaves the element unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The full path: relative names would resolve against whatever folder is current when the
    // report runs.
    const QString file = QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
    editSelected([&](Element &e) { e.file = file; }, QStringLiteral("Afbeelding"));
}

void TFDesigner::editQuery()
{
    // Without a current band there is no section whose query could be edited.
    const int section = currentSection();
    if (section < 0)
        return;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("DialogQuery"));
    dialog.setWindowTitle(QStringLiteral("Eigen query"));
    // The editor starts with the section's stored query. It is owned by the dialog and is still
    // alive when the text is read after exec.
    auto *text = new QPlainTextEdit(m_doc->layout().sections[static_cast<std::size_t>(section)].query, &dialog);
    text->setObjectName(QStringLiteral("EditQuery"));
    text->setPlaceholderText(QStringLiteral("SELECT ... FROM bon ... (leeg: de regels van de gegevensbron)"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Eén SELECT over de lokale database; alleen lezen."), &dialog));
    layout->addWidget(text);
    layout->addWidget(buttons);
    dialog.resize(560, 300);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Empty text skips the check, since no query means the section reads its source's rows. When
    // queryColumns throws, the warning is shown and `return` skips accept, so the dialog stays
    // open with the text as typed.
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
    // The query is stored only on OK, as the editor holds it; Cancel leaves the section untouched.
    if (dialog.exec() == QDialog::Accepted)
        m_doc->setQuery(section, text->toPlainText());
}

} // namespace klusvel
