#include "reports/tfdesigner.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

#include "data/dataset.h"
#include "data/errors.h"
#include "reports/tfpreview.h"

namespace klusvel {

using rpt::Band;
using rpt::BandKind;
using rpt::Element;
using rpt::ElementKind;

namespace {

constexpr double kScale = 1.3;   // screen pixels per point
constexpr int kGutter = 110;     // room for the band captions
constexpr int kCaption = 16;     // the caption strip above each band
const QString kFieldMime = QStringLiteral("application/x-klusvel-field");

double snap(double v) { return std::round(v / TFDesigner::kGrid) * TFDesigner::kGrid; }

QString bandCaption(const Band &b)
{
    static const QHash<BandKind, QString> names{
        {BandKind::Title, QStringLiteral("Titel")},          {BandKind::PageHeader, QStringLiteral("Paginakop")},
        {BandKind::GroupHeader, QStringLiteral("Groepkop")}, {BandKind::Detail, QStringLiteral("Detail")},
        {BandKind::GroupFooter, QStringLiteral("Groepvoet")}, {BandKind::Summary, QStringLiteral("Samenvatting")},
        {BandKind::PageFooter, QStringLiteral("Paginavoet")},
    };
    return b.field.isEmpty() ? names.value(b.kind) : names.value(b.kind) + QStringLiteral(": ") + b.field;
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

} // namespace

/// One edit: the layout before and after it.
class LayoutCommand final : public QUndoCommand {
public:
    LayoutCommand(TFDesigner *d, rpt::Layout before, rpt::Layout after, const QString &text, ElementRef select)
        : QUndoCommand(text), m_d(d), m_before(std::move(before)), m_after(std::move(after)), m_select(select)
    {
    }
    void undo() override { m_d->applyLayout(m_before, {}); }
    void redo() override { m_d->applyLayout(m_after, m_select); }

private:
    TFDesigner *m_d;
    rpt::Layout m_before, m_after;
    ElementRef m_select;
};

/// The drawing of the bands and their elements, and what the mouse does on it.
class DesignerCanvas final : public QWidget {
public:
    explicit DesignerCanvas(TFDesigner *d) : QWidget(d), m_d(d)
    {
        setObjectName(QStringLiteral("DesignerCanvas"));
        setAcceptDrops(true);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
    }

    std::optional<ElementKind> tool;

    double bandTop(int band) const
    {
        double y = 0;
        for (int i = 0; i < band; ++i)
            y += kCaption + m_d->bandAt(i).height * kScale;
        return y + kCaption;
    }

    /// The band under a point, with the point in band coordinates (points).
    int bandAtPoint(QPointF p, QPointF *inBand = nullptr) const
    {
        for (int i = 0; i < m_d->bandCount(); ++i) {
            const double top = bandTop(i);
            if (p.y() >= top - kCaption && p.y() < top + m_d->bandAt(i).height * kScale) {
                if (inBand)
                    *inBand = QPointF((p.x() - kGutter) / kScale, std::max(0.0, (p.y() - top) / kScale));
                return i;
            }
        }
        return -1;
    }

    QRectF screenRect(int band, const QRectF &r) const
    {
        return QRectF(kGutter + r.x() * kScale, bandTop(band) + r.y() * kScale, r.width() * kScale, r.height() * kScale);
    }

    ElementRef elementAt(QPointF p) const
    {
        for (int b = m_d->bandCount(); b-- > 0;) {
            const auto &els = m_d->bandAt(b).elements;
            for (int e = static_cast<int>(els.size()); e-- > 0;)
                if (screenRect(b, els[static_cast<std::size_t>(e)].rect).adjusted(-3, -3, 3, 3).contains(p))
                    return {b, e};
        }
        return {};
    }

    QSize sizeHint() const override
    {
        const double width = m_d->layout().pageSizePoints().width() - m_d->layout().margins.left()
                             - m_d->layout().margins.right();
        return QSize(kGutter + static_cast<int>(width * kScale) + 20,
                     static_cast<int>(bandTop(m_d->bandCount())) + 40);
    }

    void relayout()
    {
        resize(sizeHint());
        update();
    }

    /// Opens an editor over an element for its text, as a newly placed element is opened.
    void editText(ElementRef ref)
    {
        if (!ref.isValid())
            return;
        const Element &e = m_d->bandAt(ref.band).elements[static_cast<std::size_t>(ref.element)];
        if (e.kind != ElementKind::Label && e.kind != ElementKind::Expression && e.kind != ElementKind::Field)
            return;
        auto *edit = new QLineEdit(e.text, this);
        edit->setObjectName(QStringLiteral("InlineEditor"));
        edit->setGeometry(screenRect(ref.band, e.rect).toRect().adjusted(0, 0, 40, 4));
        edit->selectAll();
        edit->show();
        edit->setFocus();
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, ref] {
            if (!edit->isVisible())
                return;
            edit->hide();
            edit->deleteLater();
            Element changed = m_d->bandAt(ref.band).elements[static_cast<std::size_t>(ref.element)];
            if (changed.text != edit->text()) {
                changed.text = edit->text();
                m_d->setElement(ref, changed, QStringLiteral("Tekst"));
            }
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().base());
        const double width = m_d->layout().pageSizePoints().width() - m_d->layout().margins.left()
                             - m_d->layout().margins.right();
        for (int b = 0; b < m_d->bandCount(); ++b) {
            const Band &band = m_d->bandAt(b);
            const double top = bandTop(b);
            const QRectF area(kGutter, top, width * kScale, band.height * kScale);
            p.fillRect(QRectF(0, top - kCaption, kGutter + area.width(), kCaption), QColor(225, 230, 240));
            p.setPen(Qt::darkGray);
            QString caption = bandCaption(band);
            const int section = m_d->sectionOf(b);
            if (section >= 0 && band.kind == BandKind::Detail)
                caption += QStringLiteral(" (") + m_d->layout().sections[static_cast<std::size_t>(section)].source + u')';
            p.drawText(QRectF(4, top - kCaption, kGutter + area.width(), kCaption), Qt::AlignVCenter, caption);
            // The grid.
            p.setPen(QColor(220, 220, 220));
            for (double x = 0; x < width; x += TFDesigner::kGrid * 4)
                p.drawLine(QPointF(area.left() + x * kScale, area.top()), QPointF(area.left() + x * kScale, area.bottom()));
            p.setPen(Qt::gray);
            p.drawRect(area);
            for (int e = 0; e < static_cast<int>(band.elements.size()); ++e) {
                const Element &el = band.elements[static_cast<std::size_t>(e)];
                const ElementRef ref{b, e};
                QRectF r = screenRect(b, el.rect);
                if (m_dragging && ref == m_d->selection())
                    r = screenRect(b, m_dragRect);
                p.setPen(ref == m_d->selection() ? QPen(Qt::blue, 2) : QPen(QColor(150, 150, 190), 1, Qt::DotLine));
                p.drawRect(r);
                QFont f(el.fontFamily);
                f.setPointSizeF(el.fontSize * kScale * 0.75);
                f.setBold(el.bold);
                p.setFont(f);
                p.setPen(Qt::black);
                QString text = el.text;
                if (el.kind == ElementKind::Field)
                    text = u'[' + el.text + u']';
                else if (el.kind == ElementKind::Expression)
                    text = u'{' + el.text + u'}'; // marks an element that carries a script
                else if (el.kind == ElementKind::Image)
                    text = el.name.isEmpty() ? QStringLiteral("(afbeelding)") : el.name;
                else if (el.kind == ElementKind::CheckBox)
                    text = QStringLiteral("☐ ") + el.text;
                if (el.kind == ElementKind::Line)
                    p.drawLine(r.topLeft(), r.bottomRight());
                else
                    p.drawText(r, static_cast<int>(el.align | Qt::AlignVCenter), text);
                if (ref == m_d->selection())
                    p.fillRect(QRectF(r.right() - 4, r.bottom() - 4, 8, 8), Qt::blue);
            }
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        const QPointF pos = event->position();
        QPointF inBand;
        const int band = bandAtPoint(pos, &inBand);
        if (tool && band >= 0) {
            const ElementKind kind = *tool;
            tool.reset();
            const ElementRef ref = m_d->addElement(band, kind, inBand);
            editText(ref);
            return;
        }
        const ElementRef hit = elementAt(pos);
        m_d->select(hit);
        if (!hit.isValid())
            return;
        const QRectF r = screenRect(hit.band, m_d->bandAt(hit.band).elements[static_cast<std::size_t>(hit.element)].rect);
        m_resizing = QRectF(r.right() - 6, r.bottom() - 6, 12, 12).contains(pos);
        m_dragging = true;
        m_pressed = pos;
        m_dragRect = m_d->bandAt(hit.band).elements[static_cast<std::size_t>(hit.element)].rect;
        m_startRect = m_dragRect;
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_dragging)
            return;
        const QPointF delta = (event->position() - m_pressed) / kScale;
        if (m_resizing) {
            m_dragRect.setWidth(std::max(TFDesigner::kGrid, snap(m_startRect.width() + delta.x())));
            m_dragRect.setHeight(std::max(0.0, snap(m_startRect.height() + delta.y())));
        } else {
            m_dragRect.moveTo(std::max(0.0, snap(m_startRect.x() + delta.x())),
                              std::max(0.0, snap(m_startRect.y() + delta.y())));
        }
        update();
    }

    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (!m_dragging)
            return;
        m_dragging = false;
        const ElementRef ref = m_d->selection();
        if (ref.isValid() && m_dragRect != m_startRect) {
            Element e = m_d->bandAt(ref.band).elements[static_cast<std::size_t>(ref.element)];
            e.rect = m_dragRect;
            m_d->setElement(ref, e, m_resizing ? QStringLiteral("Grootte") : QStringLiteral("Verplaatsen"));
        }
        update();
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override { editText(elementAt(event->position())); }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Delete)
            m_d->removeSelected();
        else
            QWidget::keyPressEvent(event);
    }

    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (event->mimeData()->hasFormat(kFieldMime))
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        if (bandAtPoint(event->position()) >= 0)
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent *event) override
    {
        QPointF inBand;
        const int band = bandAtPoint(event->position(), &inBand);
        if (band < 0)
            return;
        const QString dropped = QString::fromUtf8(event->mimeData()->data(kFieldMime));
        m_d->dropField(band, inBand, dropped.section(u'.', 0, 0), dropped.section(u'.', 1));
        event->acceptProposedAction();
    }

private:
    TFDesigner *m_d;
    bool m_dragging = false;
    bool m_resizing = false;
    QPointF m_pressed;
    QRectF m_dragRect, m_startRect;
};

namespace {

/// The sorted field list; dragging an entry carries "Source.field".
class FieldList final : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override
    {
        auto *data = new QMimeData;
        if (!items.isEmpty())
            data->setData(kFieldMime, items.constFirst()->text().toUtf8());
        return data;
    }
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
        QAction *a = bar->addAction(text, this, slot);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        return a;
    };
    add("ActionNew", QStringLiteral("Nieuw"), QKeySequence::New, [this] {
        if (maybeSave()) {
            m_undo->clear();
            applyLayout(rpt::Layout(), {});
            m_path = QStringLiteral("nieuw.QR2");
            updateTitle();
        }
    });
    add("ActionOpen", QStringLiteral("Openen"), QKeySequence::Open, [this] {
        if (!maybeSave())
            return;
        const QString p = QFileDialog::getOpenFileName(this, QStringLiteral("Open Rapport"), QFileInfo(m_path).absolutePath(),
                                                       QStringLiteral("Reports (*.QR2 *.qr2)"));
        if (!p.isEmpty() && !openFile(p))
            QMessageBox::warning(this, windowTitle(), QStringLiteral("Dit rapport kan niet worden geopend: ") + p);
    });
    add("ActionSave", QStringLiteral("Opslaan"), QKeySequence::Save, [this] { saveTo(m_path); });
    add("ActionSaveAs", QStringLiteral("Opslaan als"), QKeySequence::SaveAs, [this] { saveAs(); });
    bar->addSeparator();
    QAction *undo = m_undo->createUndoAction(this, QStringLiteral("Ongedaan maken"));
    undo->setObjectName(QStringLiteral("ActionUndo"));
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = m_undo->createRedoAction(this, QStringLiteral("Opnieuw"));
    redo->setObjectName(QStringLiteral("ActionRedo"));
    redo->setShortcut(QKeySequence::Redo);
    bar->addAction(undo);
    bar->addAction(redo);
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
        bandMenu->addAction(bandCaption(b), this, [this, k] {
            QString field;
            if (k == BandKind::GroupHeader || k == BandKind::GroupFooter) {
                bool ok = false;
                QStringList fields;
                for (const QString &f : fieldList())
                    fields << f.section(u'.', 1);
                field = QInputDialog::getItem(this, QStringLiteral("Groep"), QStringLiteral("Veld"), fields, 0, true, &ok);
                if (!ok || field.isEmpty())
                    return;
            }
            addBand(k, field);
        });
    }
    bands->setMenu(bandMenu);
    bar->addWidget(bands);
    struct Tool {
        const char *name;
        const char *text;
        ElementKind kind;
    };
    for (const Tool &t : {Tool{"ToolLabel", "Tekst", ElementKind::Label}, Tool{"ToolField", "Veld", ElementKind::Field},
                          Tool{"ToolExpression", "Formule", ElementKind::Expression},
                          Tool{"ToolImage", "Afbeelding", ElementKind::Image}, Tool{"ToolLine", "Lijn", ElementKind::Line},
                          Tool{"ToolRectangle", "Rechthoek", ElementKind::Rectangle},
                          Tool{"ToolCheckBox", "Vinkje", ElementKind::CheckBox}}) {
        const ElementKind kind = t.kind;
        add(t.name, QString::fromUtf8(t.text), QKeySequence(), [this, kind] { m_canvas->tool = kind; });
    }
    bar->addSeparator();
    add("ActionDelete", QStringLiteral("Verwijderen"), QKeySequence(), [this] { removeSelected(); });
    add("ActionPreview", QStringLiteral("Voorbeeld"), QKeySequence(Qt::Key_F9), [this] { preview(); });

    m_canvas = new DesignerCanvas(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(m_canvas);

    m_fields = new FieldList(this);
    m_fields->setObjectName(QStringLiteral("ListFields"));
    m_fields->setDragEnabled(true);
    m_fields->addItems(fieldList());

    auto *props = new QWidget(this);
    props->setObjectName(QStringLiteral("Properties"));
    auto *form = new QFormLayout(props);
    auto spin = [&](const char *name, double max) {
        auto *s = new QDoubleSpinBox(props);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(0, max);
        s->setDecimals(1);
        s->setKeyboardTracking(false);
        connect(s, &QDoubleSpinBox::valueChanged, this, &TFDesigner::propertyEdited);
        return s;
    };
    m_name = new QLineEdit(props);
    m_name->setObjectName(QStringLiteral("EditName"));
    m_text = new QLineEdit(props);
    m_text->setObjectName(QStringLiteral("EditText"));
    for (QLineEdit *e : {m_name, m_text})
        connect(e, &QLineEdit::editingFinished, this, &TFDesigner::propertyEdited);
    m_x = spin("SpinX", 2000);
    m_y = spin("SpinY", 2000);
    m_w = spin("SpinW", 2000);
    m_h = spin("SpinH", 2000);
    m_size = spin("SpinFontSize", 72);
    m_format = new QComboBox(props);
    m_format->setObjectName(QStringLiteral("ComboFormat"));
    m_format->setEditable(true);
    m_format->addItems({QString(), QStringLiteral("number:2"), QStringLiteral("integer"), QStringLiteral("date"),
                        QStringLiteral("hours")});
    m_aggregate = new QComboBox(props);
    m_aggregate->setObjectName(QStringLiteral("ComboAggregate"));
    m_aggregate->addItems({QString(), QStringLiteral("sum"), QStringLiteral("count")});
    m_align = new QComboBox(props);
    m_align->setObjectName(QStringLiteral("ComboAlign"));
    m_align->addItems({QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")});
    for (QComboBox *c : {m_format, m_aggregate, m_align})
        connect(c, &QComboBox::currentTextChanged, this, &TFDesigner::propertyEdited);
    m_bandHeight = spin("SpinBandHeight", 800);
    form->addRow(QStringLiteral("Naam"), m_name);
    form->addRow(QStringLiteral("Tekst / veld"), m_text);
    form->addRow(QStringLiteral("X"), m_x);
    form->addRow(QStringLiteral("Y"), m_y);
    form->addRow(QStringLiteral("Breedte"), m_w);
    form->addRow(QStringLiteral("Hoogte"), m_h);
    form->addRow(QStringLiteral("Opmaak"), m_format);
    form->addRow(QStringLiteral("Totaal"), m_aggregate);
    form->addRow(QStringLiteral("Lettergrootte"), m_size);
    form->addRow(QStringLiteral("Uitlijning"), m_align);
    form->addRow(QStringLiteral("Bandhoogte"), m_bandHeight);

    auto *side = new QSplitter(Qt::Vertical, this);
    side->addWidget(m_fields);
    side->addWidget(props);
    auto *split = new QSplitter(this);
    split->addWidget(scroll);
    split->addWidget(side);
    split->setStretchFactor(0, 3);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(split);

    if (QFileInfo::exists(path))
        openFile(path);
    applyLayout(m_layout, {});
    updateTitle();
}

TFDesigner::~TFDesigner() = default;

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
    saveTo(dialog.selectedFiles().constFirst());
    return true;
}

bool TFDesigner::maybeSave()
{
    if (m_undo->isClean())
        return true;
    const auto answer = QMessageBox::question(this, windowTitle(), QStringLiteral("Wijzigingen opslaan?"),
                                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::Save)
        saveTo(m_path);
    return true;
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
    setWindowTitle(QStringLiteral("Rapportontwerp - ") + QFileInfo(m_path).fileName()
                   + (m_undo->isClean() ? QString() : QStringLiteral(" *")));
}

int TFDesigner::bandCount() const { return static_cast<int>(bandOrder(m_layout).size()); }

const Band &TFDesigner::bandAt(int index) const
{
    const BandPos p = bandOrder(m_layout).at(static_cast<std::size_t>(index));
    return p.section < 0 ? m_layout.bands[static_cast<std::size_t>(p.index)]
                         : m_layout.sections[static_cast<std::size_t>(p.section)].bands[static_cast<std::size_t>(p.index)];
}

Band &TFDesigner::bandAt(int index) { return const_cast<Band &>(std::as_const(*this).bandAt(index)); }

int TFDesigner::sectionOf(int band) const { return bandOrder(m_layout).at(static_cast<std::size_t>(band)).section; }

QStringList TFDesigner::fieldList() const
{
    QStringList out;
    for (const auto &[source, table] : m_env.sources) {
        if (!table)
            continue;
        if (!table->isActive())
            table->open();
        for (const FieldDef &f : table->fieldDefs())
            if (f.visible)
                out << source + u'.' + f.name;
    }
    out.sort(Qt::CaseInsensitive);
    return out;
}

void TFDesigner::change(const rpt::Layout &after, const QString &what, ElementRef select)
{
    m_undo->push(new LayoutCommand(this, m_layout, after, what, select));
}

void TFDesigner::applyLayout(const rpt::Layout &layout, ElementRef select)
{
    m_layout = layout;
    m_selected = select;
    if (m_selected.isValid()
        && (m_selected.band >= bandCount()
            || m_selected.element >= static_cast<int>(bandAt(m_selected.band).elements.size())))
        m_selected = {};
    m_canvas->relayout();
    refreshProperties();
}

void TFDesigner::select(ElementRef ref)
{
    m_selected = ref;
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
        const bool needSection = l.sections.empty()
                                 || (kind == BandKind::Detail
                                     && std::any_of(l.sections.back().bands.begin(), l.sections.back().bands.end(),
                                                    [](const Band &x) { return x.kind == BandKind::Detail; }));
        if (needSection) {
            rpt::Section s;
            if (!m_env.sources.empty() && !m_env.sources.contains(s.source))
                s.source = m_env.sources.begin()->first;
            l.sections.push_back(s);
        }
        auto &bands = l.sections.back().bands;
        // Group headers before the detail, footers after it.
        auto at = bands.end();
        if (kind == BandKind::GroupHeader)
            at = std::find_if(bands.begin(), bands.end(), [](const Band &x) { return x.kind != BandKind::GroupHeader; });
        else if (kind == BandKind::Detail)
            at = std::find_if(bands.begin(), bands.end(), [](const Band &x) { return x.kind == BandKind::GroupFooter; });
        else
            at = std::find_if(bands.begin(), bands.end(), [](const Band &x) { return x.kind == BandKind::GroupFooter; });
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
                    kind == ElementKind::CheckBox ? 12 : kind == ElementKind::Image ? 100 : 80, h);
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
    if (!m_selected.isValid())
        return;
    rpt::Layout before = m_layout;
    auto &els = bandAt(m_selected.band).elements;
    els.erase(els.begin() + m_selected.element);
    rpt::Layout after = m_layout;
    m_layout = before;
    change(after, QStringLiteral("Verwijderen"));
}

void TFDesigner::refreshProperties()
{
    m_updating = true;
    const bool has = m_selected.isValid();
    for (QWidget *w : std::initializer_list<QWidget *>{m_name, m_text, m_x, m_y, m_w, m_h, m_size, m_format,
                                                        m_aggregate, m_align, m_bandHeight})
        w->setEnabled(has);
    if (has) {
        const Element &e = bandAt(m_selected.band).elements[static_cast<std::size_t>(m_selected.element)];
        m_name->setText(e.name);
        m_text->setText(e.text);
        m_x->setValue(e.rect.x());
        m_y->setValue(e.rect.y());
        m_w->setValue(e.rect.width());
        m_h->setValue(e.rect.height());
        m_size->setValue(e.fontSize);
        m_format->setCurrentText(e.format);
        m_aggregate->setCurrentText(e.aggregate);
        m_align->setCurrentIndex(e.align & Qt::AlignHCenter ? 1 : e.align & Qt::AlignRight ? 2 : 0);
        m_bandHeight->setValue(bandAt(m_selected.band).height);
    }
    m_updating = false;
}

void TFDesigner::propertyEdited()
{
    if (m_updating || !m_selected.isValid())
        return;
    const ElementRef ref = m_selected;
    if (m_bandHeight->value() != bandAt(ref.band).height) {
        setBandHeight(ref.band, m_bandHeight->value());
        return;
    }
    Element e = bandAt(ref.band).elements[static_cast<std::size_t>(ref.element)];
    e.name = m_name->text();
    e.text = m_text->text();
    e.rect = QRectF(m_x->value(), m_y->value(), m_w->value(), m_h->value());
    e.fontSize = m_size->value();
    e.format = m_format->currentText();
    e.aggregate = m_aggregate->currentText();
    e.align = m_align->currentIndex() == 1 ? Qt::AlignHCenter : m_align->currentIndex() == 2 ? Qt::AlignRight : Qt::AlignLeft;
    setElement(ref, e, QStringLiteral("Eigenschap"));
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
    if (QFileInfo::exists(path)) {
        try {
            rpt::loadLayout(path);
        } catch (const Error &e) {
            std::fprintf(stderr, "klusvel: report layout not used: %s\n", e.what());
            return;
        }
    }
    TFDesigner designer(path, env, parent);
    designer.exec();
}

} // namespace klusvel
