#include "spreadsheets/tfimport.h"

#include <atomic>
#include <exception>

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QSplitter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include "data/dataset.h"
#include "data/errors.h"
#include "data/meldingen.h"
#include "spreadsheets/spreadsheetprogress.h"
#include "widgets/focusinview.h"
#include "widgets/screenfit.h"
#include "widgets/standarderror.h"

using namespace Qt::StringLiterals;

namespace klusvel {

namespace {

QString columnLetters(int col) // 1 = A, 27 = AA
{
    QString letters;
    for (int n = col; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

/// Sheet 1 as the user sees it in a spreadsheet program: read-only, row numbers and column letters.
class SheetModel final : public QAbstractTableModel {
public:
    SheetModel(const SheetData &sheet, QObject *parent) : QAbstractTableModel(parent), m_sheet(sheet) {}

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_sheet.rowCount(); }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : std::max(m_sheet.columnCount(), 1);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return m_sheet.cell(index.row() + 1, index.column() + 1);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return orientation == Qt::Horizontal ? columnLetters(section + 1) : QString::number(section + 1);
    }

private:
    const SheetData &m_sheet;
};

/// The grid's own look: the current cell in amber, odd rows light blue, even rows white; the text
/// 2 pixels in from the cell's left edge and 2 below its top, inside the cell (a cell painted wider
/// than itself would lose the first letter under its left neighbour).
class GridDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.row() == 0 || index.column() == 0) {
            QStyleOptionViewItem fixed(option);
            fixed.backgroundBrush = option.palette.button();
            QStyledItemDelegate::paint(painter, fixed, index);
            return;
        }
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        QColor colour = Qt::white;
        if (view && view->currentIndex() == index)
            colour = QColor(255, 223, 109);
        else if (index.row() % 2 == 1)
            colour = QColor(227, 238, 253);
        const QRect rect = option.rect;
        painter->save();
        painter->setClipRect(rect);
        painter->fillRect(rect, colour);
        painter->setPen(Qt::black);
        painter->drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

/// Why an import stopped at a row, and whether that row's record made it into the table.
struct RowFailure {
    bool stored;
    QString why;
};

/// One transaction around an import: a commit per row would cost a disk flush each (seconds for a
/// few thousand rows). The rows stored so far are committed however the import ends.
class ImportTransaction {
public:
    explicit ImportTransaction(const QSqlDatabase &db) : m_transaction(db, QStringLiteral("import")) {}
    ~ImportTransaction()
    {
        if (m_transaction.isActive())
            m_transaction.tryCommit(); // an error nobody foresaw: what was stored stays stored
    }
    ImportTransaction(const ImportTransaction &) = delete;
    ImportTransaction &operator=(const ImportTransaction &) = delete;

    /// Commits; on failure rolls back and returns the database's error text.
    QString commit() { return m_transaction.tryCommit(); }

private:
    Transaction m_transaction;
};

/// One number that a query on the table gives; none when the query fails.
std::optional<qint64> tableNumber(const Dataset &table, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q(table.database());
    QString quoted = table.tableName();
    quoted.replace(u'"', QStringLiteral("\"\""));
    if (!q.prepare(sql.arg(u'"' + quoted + u'"')))
        return std::nullopt;
    for (const QVariant &b : binds)
        q.addBindValue(b);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

/// The highest row key of the table before an import: the import appends after it.
std::optional<qint64> lastRowKey(const Dataset &table)
{
    return tableNumber(table, QStringLiteral("SELECT coalesce(max(rowid), 0) FROM %1"));
}

/// How many rows the file holds after `lastKey`: what an import really stored, whatever a failed
/// write took back with it.
std::optional<qint64> rowsAfter(const Dataset &table, qint64 lastKey)
{
    return tableNumber(table, QStringLiteral("SELECT count(*) FROM %1 WHERE rowid > ?"), {lastKey});
}

QSpinBox *spinEdit(QWidget *parent, const QString &name, int min, int max, int value, int x)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(min, max);
    spin->setValue(value);
    spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    spin->setGeometry(x, 32, 65, 21);
    return spin;
}

void headedLabel(QWidget *parent, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->move(x, y);
}

} // namespace

// --- numbers -------------------------------------------------------------------------------------

std::optional<std::optional<double>> importNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::optional<double>();
    // The decimal comma that the program uses throughout; a full stop is no decimal sign here, and
    // thousands separators are not taken, so "12.50" and "1.234,50" are refused rather than
    // stored as another number.
    static const QRegularExpression number(uR"(^[+-]?(\d+(,\d*)?|,\d+)([eE][+-]?\d+)?$)"_s);
    if (!number.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QString(t).replace(u',', u'.').toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return std::optional<double>(value);
}

// --- layouts -------------------------------------------------------------------------------------

const ImportLayout &importLayoutOnderdelen()
{
    static const ImportLayout layout{"FImportOD",
                                     u"Import Onderdelen",
                                     QSize(473, 652),
                                     true,
                                     "StringGridOdd",
                                     {10, 101, 267, 87},
                                     {{u"Bestelnr", u"Bestelnr", "SpinEditBestel", 1, "Bestelnr"},
                                      {u"Omschr", u"Omschr", "SpinEditOmschr", 2, "Omschr"},
                                      {u"Prijs", u"Prijs", "SpinEditPrijs", 3, "Prijs"}}};
    return layout;
}

const ImportLayout &importLayoutOpdrachtgevers()
{
    static const ImportLayout layout{"FImportOG",
                                     u"Import Opdrachtgevers",
                                     QSize(1049, 543),
                                     false,
                                     "StringGridOG",
                                     {10, 101, 188, 120, 123, 49, 102, 77, 88, 71, 50, 54},
                                     {{u"Naam", u"Naam", "SpinEditNaam", 1, "Naam"},
                                      {u"Contact", u"Contact", "SpinEditContact", 2, "Contactpers"},
                                      {u"Email", u"Email", "SpinEditEmail", 3, "Email"},
                                      {u"Adres", u"Adres", "SpinEditAdres", 4, "Adres"},
                                      {u"PC", u"PC", "SpinEditPC", 5, "PC"},
                                      {u"Plaats", u"Plaats", "SpinEditPlaats", 6, "Plaats"},
                                      {u"Land", u"Land", "SpinEditLand", 7, "Land"},
                                      {u"Telnr", u"Telnr", "SpinEditTelnr", 8, "Telnr"},
                                      {u"Mobnr", u"Mobnr", "SpinEditMobnr", 9, "Mobnr"},
                                      {u"BTWNr", u"BTWnr", "SpinEditBTWnr", 10, "BTWnr"},
                                      {u"Debnr", u"Debnr", "SpinEditDebnr", 11, "Debnr"}}};
    return layout;
}

// --- the dialog ----------------------------------------------------------------------------------

TFImport::TFImport(const ImportLayout &layout, SheetData sheet, Dataset &table, QWidget *parent)
    : QDialog(parent), m_layout(layout), m_sheet(std::move(sheet)), m_table(table)
{
    setObjectName(QLatin1StringView(layout.objectName));
    setWindowTitle(QString::fromUtf16(layout.caption));
    setAttribute(Qt::WA_DeleteOnClose);
    QFont font(u"Tahoma"_s);
    font.setPointSize(8);
    setFont(font);
    resize(layout.clientSize);

    QWidget *top = buildTopPanel();
    buildSheetView();
    buildGrid();
    QWidget *bottom = buildButtons();

    auto *splitter = new QSplitter(Qt::Vertical, this);
    auto *sheetPane = new QWidget(splitter);
    auto *sheetLayout = new QVBoxLayout(sheetPane);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    sheetLayout->addWidget(LabelTruncated);
    sheetLayout->addWidget(SheetView);
    splitter->addWidget(sheetPane);
    splitter->addWidget(Grid);

    // The column boxes of eleven fields are wider than a laptop screen: the row scrolls sideways,
    // and the Tab key brings each box into view.
    auto *topScroll = new QScrollArea(this);
    topScroll->setObjectName(u"ScrollTop"_s);
    topScroll->setFrameShape(QFrame::NoFrame);
    topScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    topScroll->setWidgetResizable(true);
    topScroll->setWidget(top);
    topScroll->setFixedHeight(top->height() + topScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    keepFocusInView(topScroll);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(topScroll);
    main->addWidget(splitter, 1);
    main->addWidget(bottom);

    // The clients' window is wider than a laptop screen: it opens sized down to it.
    if (layout.centred)
        centreInScreen(*this);
    else
        fitToScreen(*this);
    FormShow();
}

/// The rows to take and, per field, the sheet's column that fills it.
QWidget *TFImport::buildTopPanel()
{
    auto *top = new QWidget(this);
    top->setObjectName(u"PanelTop"_s);
    top->setFixedHeight(73);
    headedLabel(top, u"Regel"_s, 8, 35);
    headedLabel(top, u"Van"_s, 56, 14);
    SpinEditVan = spinEdit(top, u"SpinEditVan"_s, 1, 100, 1, 56);
    headedLabel(top, u"Tot"_s, 128, 14);
    SpinEditTot = spinEdit(top, u"SpinEditTot"_s, 1, 10000, 100, 128);
    headedLabel(top, u"Kolom"_s, 206, 35);
    int x = 248;
    for (const ImportField &f : m_layout.fields) {
        headedLabel(top, QString::fromUtf16(f.label), x, 14);
        // No bounds: 0 or less leaves the field out.
        columnEdits.push_back(spinEdit(top, QLatin1StringView(f.spinEdit), std::numeric_limits<int>::min(),
                                       std::numeric_limits<int>::max(), f.column, x));
        x += 72;
    }
    top->setMinimumWidth(x);
    return top;
}

/// The sheet, read-only, and the note on what of the workbook was read.
void TFImport::buildSheetView()
{
    SheetView = new QTableView(this);
    SheetView->setObjectName(u"SheetView"_s);
    m_sheetModel = new SheetModel(m_sheet, SheetView);
    SheetView->setModel(m_sheetModel);
    SheetView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SheetView->verticalHeader()->setDefaultSectionSize(17);
    LabelTruncated = new QLabel(this);
    LabelTruncated->setObjectName(u"LabelTruncated"_s);
    LabelTruncated->setText(sheetNote(m_sheet));
    // A note of two sentences wraps rather than widen the window past a small screen.
    LabelTruncated->setWordWrap(true);
    LabelTruncated->setVisible(!LabelTruncated->text().isEmpty());
}

/// The grid of rows to import.
void TFImport::buildGrid()
{
    Grid = new QTableWidget(this);
    Grid->setObjectName(QLatin1StringView(m_layout.gridName));
    Grid->setColumnCount(static_cast<int>(m_layout.columnWidths.size()));
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(17);
    Grid->setShowGrid(true);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setItemDelegate(new GridDelegate(Grid));
    for (std::size_t c = 0; c < m_layout.columnWidths.size(); ++c)
        Grid->setColumnWidth(static_cast<int>(c), m_layout.columnWidths[c]);
}

/// "Laad", "Reset", "Verwijder" and "Import".
QWidget *TFImport::buildButtons()
{
    auto *bottom = new QWidget(this);
    bottom->setObjectName(u"PanelBottom"_s);
    bottom->setFixedHeight(44);
    auto *buttons = new QHBoxLayout(bottom);
    const auto button = [bottom, buttons](const QString &name, const QString &caption) {
        auto *b = new QPushButton(caption, bottom);
        b->setObjectName(name);
        b->setFixedSize(97, 25);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    BitBtnLaad = button(u"BitBtnLaad"_s, u"Laad"_s);
    BitBtnReset = button(u"BitBtnReset"_s, u"Reset"_s);
    BitBtnVerwijder = button(u"BitBtnVerwijder"_s, u"Verwijder"_s);
    BitBtnImport = button(u"BitBtnImport"_s, u"Import"_s);
    buttons->addStretch();
    BitBtnLaad->setDefault(true);
    connect(BitBtnLaad, &QPushButton::clicked, this, guard(this, &TFImport::BitBtnLaadClick));
    connect(BitBtnReset, &QPushButton::clicked, this, guard(this, &TFImport::BitBtnResetClick));
    connect(BitBtnVerwijder, &QPushButton::clicked, this, guard(this, &TFImport::BitBtnVerwijderClick));
    connect(BitBtnImport, &QPushButton::clicked, this, guard(this, &TFImport::BitBtnImportClick));
    return bottom;
}

TFImport::~TFImport()
{
    // The sheet view reads the sheet, which goes before the child widgets do.
    delete SheetView;
}

QString TFImport::cellText(int row, int col) const
{
    const QTableWidgetItem *item = Grid->item(row, col);
    return item ? item->text() : QString();
}

void TFImport::setCellText(int row, int col, const QString &text)
{
    if (QTableWidgetItem *item = Grid->item(row, col)) {
        item->setText(text);
        return;
    }
    auto *item = new QTableWidgetItem(text);
    if (row == 0 || col == 0)
        item->setFlags(Qt::ItemIsEnabled);
    Grid->setItem(row, col, item);
}

void TFImport::clearRow1()
{
    for (int k = 1; k <= static_cast<int>(m_layout.fields.size()); ++k)
        setCellText(1, k, QString());
}

void TFImport::FormShow()
{
    Grid->setRowCount(2);
    for (std::size_t k = 0; k < m_layout.fields.size(); ++k)
        setCellText(0, static_cast<int>(k) + 1, QString::fromUtf16(m_layout.fields[k].heading));
    clearRow1();
}

void TFImport::BitBtnLaadClick()
{
    const int van = SpinEditVan->value();
    const int tot = SpinEditTot->value();
    std::vector<int> columns;
    for (QSpinBox *spin : columnEdits)
        columns.push_back(spin->value());
    // A grid of two rows counts as empty: its row 1 is filled anew.
    int row = Grid->rowCount() == 2 ? 0 : Grid->rowCount() - 1;
    Grid->setRowCount(std::max(1, row + (tot - van) + 2));
    for (int i = van; i <= tot; ++i) {
        ++row;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            if (columns[k] > 0)
                setCellText(row, static_cast<int>(k) + 1, m_sheet.cell(i, columns[k]));
        }
    }
}

void TFImport::BitBtnResetClick()
{
    Grid->setRowCount(2);
    clearRow1();
}

void TFImport::BitBtnVerwijderClick() { GridDeleteRow(Grid->currentRow(), Grid); }

void TFImport::importRow(int row)
{
    // Every number is checked before anything of the row is stored.
    QVariantList values;
    for (std::size_t k = 0; k < m_layout.fields.size(); ++k) {
        const ImportField &f = m_layout.fields[k];
        const QString name = QLatin1StringView(f.field);
        const QString text = cellText(row, static_cast<int>(k) + 1);
        const FieldType type = m_table.fieldDef(m_table.checkedFieldIndex(name)).type;
        if (type == FieldType::Float || type == FieldType::Integer) {
            const auto number = importNumber(text);
            if (!number)
                throw RowFailure{false, u"kolom %1: \"%2\" is geen geldig getal (gebruik een decimale komma, "
                                        "zonder punten: 1234,50)"_s.arg(QString::fromUtf16(f.heading), text)};
            values << (*number ? QVariant(**number) : QVariant());
        } else {
            values << text;
        }
    }
    const auto failed = [this](const QString &why) {
        // The record in hand is never left half-edited: one that its post did not store is dropped.
        const bool stored = m_table.state() != DatasetState::Insert;
        if (!stored)
            m_table.cancel();
        return RowFailure{stored, why};
    };
    try {
        m_table.append();
        for (std::size_t k = 0; k < m_layout.fields.size(); ++k)
            m_table.setValue(QLatin1StringView(m_layout.fields[k].field), values[static_cast<qsizetype>(k)]);
        m_table.post();
    } catch (const SilentAbort &) {
        throw failed(u"de server is niet bereikbaar"_s);
    } catch (const Error &e) {
        throw failed(e.text());
    } catch (const std::exception &e) {
        throw failed(QString::fromUtf8(e.what()));
    }
}

void TFImport::endEarly(int stored, const QString &why)
{
    // The stored rows leave the grid, so that a second "Import" does not store them twice.
    const int remaining = Grid->rowCount() - 1 - stored;
    for (int r = 1; r <= remaining; ++r)
        for (int k = 1; k < Grid->columnCount(); ++k)
            setCellText(r, k, cellText(r + stored, k));
    if (remaining > 0) {
        Grid->setRowCount(remaining + 1);
    } else {
        Grid->setRowCount(2);
        clearRow1();
    }
    Toon_Melding(why + (stored == 0 ? u"\n\nEr is niets opgeslagen."_s
                                    : u"\n\n%1 regel(s) zijn opgeslagen en uit de lijst gehaald."_s.arg(stored)));
}

void TFImport::BitBtnImportClick()
{
    const int rows = Grid->rowCount() - 1;
    int posted = 0;
    QString stop;
    QString failure;
    const std::optional<qint64> lastKey = lastRowKey(m_table);
    try {
        ImportTransaction transaction(m_table.database());
        SpreadsheetProgressDialog progress(u"Regels importeren..."_s, this);
        for (int row = 1; row <= rows; ++row) {
            try {
                importRow(row);
            } catch (const RowFailure &failure) {
                posted += failure.stored ? 1 : 0;
                stop = (failure.stored ? u"De import is gestopt na regel %1: %2."_s
                                       : u"De import is gestopt bij regel %1: %2."_s)
                           .arg(row)
                           .arg(failure.why);
                break;
            }
            ++posted;
            if ((posted % 25 == 0 || posted == rows) && !progress.update(posted, rows)) {
                stop = u"De import is afgebroken."_s;
                break;
            }
        }
        failure = transaction.commit();
    } catch (const Error &e) {
        // Whatever else went wrong while storing ends here too, in the import's own message.
        failure = e.text();
    }
    // The file decides what the message says: a write that failed on a full disk can take back the
    // rows posted before it, and the row in hand is never stored by its cancel.
    const std::optional<qint64> inFile = lastKey ? rowsAfter(m_table, *lastKey) : std::nullopt;
    const int stored = inFile ? static_cast<int>(*inFile) : (failure.isEmpty() ? posted : 0);
    try {
        // No half-made record is left behind to be posted by the next move, and the list shows
        // what the file holds.
        if (m_table.isEditing())
            m_table.cancel();
        if (stored != posted || !failure.isEmpty())
            m_table.refresh();
    } catch (const Error &e) {
        if (failure.isEmpty())
            failure = e.text();
    }
    if (stop.isEmpty() && !failure.isEmpty())
        stop = u"De import kon niet worden opgeslagen: %1"_s.arg(failure);
    if (!stop.isEmpty()) {
        endEarly(stored, stop);
        return;
    }
    close();
}

TFImportOD::TFImportOD(SheetData sheet, Dataset &table, QWidget *parent)
    : TFImport(importLayoutOnderdelen(), std::move(sheet), table, parent), StringGridOdd(Grid)
{}

TFImportOG::TFImportOG(SheetData sheet, Dataset &table, QWidget *parent)
    : TFImport(importLayoutOpdrachtgevers(), std::move(sheet), table, parent), StringGridOG(Grid)
{}

void GridDeleteRow(int RowNumber, QTableWidget *Grid)
{
    const int last = Grid->rowCount() - 1;
    if (RowNumber < 1 || RowNumber > last)
        return;
    if (RowNumber < last) {
        for (int k = RowNumber; k < last; ++k)
            for (int c = 0; c < Grid->columnCount(); ++c) {
                QTableWidgetItem *below = Grid->takeItem(k + 1, c);
                delete Grid->takeItem(k, c);
                if (below)
                    Grid->setItem(k, c, below);
            }
    }
    Grid->setRowCount(last);
}

// --- commands ------------------------------------------------------------------------------------

void Toon_FImportOD(SheetData sheet, Dataset &table)
{
    if (!FImportOD)
        FImportOD = new TFImportOD(std::move(sheet), table);
    FImportOD->exec();
}

void Toon_FImportOG(SheetData sheet, Dataset &table)
{
    if (!FImportOG)
        FImportOG = new TFImportOG(std::move(sheet), table);
    FImportOG->exec();
}

std::optional<SheetData> readSheetWithProgress(const QString &path, QWidget *parent)
{
    SheetReadControl control;
    std::atomic<bool> done{false};
    std::exception_ptr error;
    SheetData sheet;
    // A thread of Qt's own: the reader program is watched through Qt's process handling there.
    std::unique_ptr<QThread> reader(QThread::create([&] {
        try {
            sheet = readSheet(path, &control);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    }));
    reader->start();
    {
        SpreadsheetProgressDialog progress(u"Werkboek lezen..."_s, parent);
        while (!done) {
            if (!progress.update(control.rowsRead, kMaxSheetRows))
                control.cancel = true;
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(10);
        }
    }
    reader->wait();
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const SheetReadCancelled &) {
            return std::nullopt;
        }
    }
    return sheet;
}

namespace {

QString chooseWorkbook(QWidget *parent)
{
    QFileDialog dialog(parent, u"Open Excel bestand"_s);
    dialog.setObjectName(u"OpenDialogXLS"_s);
    dialog.setNameFilters({u"Excel bestand (*.xls*)"_s, u"OpenDocument werkblad (*.ods)"_s});
    dialog.setDefaultSuffix(u"xlsx"_s);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

template <typename Show>
void importeer(Dataset &table, QWidget *parent, Show show)
{
    const QString path = chooseWorkbook(parent);
    if (path.isEmpty())
        return;
    std::optional<SheetData> sheet = readSheetWithProgress(path, parent);
    if (sheet)
        show(std::move(*sheet), table);
}

} // namespace

void importeerOnderdelen(Dataset &table, QWidget *parent) { importeer(table, parent, Toon_FImportOD); }
void importeerOpdrachtgevers(Dataset &table, QWidget *parent) { importeer(table, parent, Toon_FImportOG); }

} // namespace klusvel
