#pragma once

#include <optional>
#include <vector>

#include <QDialog>
#include <QPointer>
#include <QString>

#include "spreadsheets/spreadsheetreader.h"

class QAbstractTableModel;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;
class QTableWidget;

namespace klusvel {

class Dataset;

/// One field of an import: its grid heading, the label above its column box, the box's name and
/// starting column, and the record field it fills.
struct ImportField {
    const char16_t *heading;
    const char16_t *label;
    const char *spinEdit;
    int column;
    const char *field;
};

/// What the import dialogs differ in.
struct ImportLayout {
    const char *objectName;
    const char16_t *caption;
    QSize clientSize;
    bool centred;
    const char *gridName;
    std::vector<int> columnWidths; ///< the fixed column first
    std::vector<ImportField> fields;
};

/// The import dialog: sheet 1 of the chosen workbook read-only at the top (row numbers and column
/// letters), the rows and columns to take, the grid of rows to import, and "Laad", "Reset",
/// "Verwijder" and "Import".
class TFImport : public QDialog {
    Q_OBJECT

public:
    TFImport(const ImportLayout &layout, SheetData sheet, Dataset &table, QWidget *parent = nullptr);
    ~TFImport() override;

    QSpinBox *SpinEditVan = nullptr;
    QSpinBox *SpinEditTot = nullptr;
    std::vector<QSpinBox *> columnEdits; ///< one per field, in grid-column order
    QTableView *SheetView = nullptr;
    QLabel *LabelTruncated = nullptr;
    QTableWidget *Grid = nullptr;
    QPushButton *BitBtnLaad = nullptr;
    QPushButton *BitBtnReset = nullptr;
    QPushButton *BitBtnVerwijder = nullptr;
    QPushButton *BitBtnImport = nullptr;

    /// The text of a grid cell (row 0 holds the headings).
    QString cellText(int row, int col) const;
    void setCellText(int row, int col, const QString &text);

    void FormShow();
    void BitBtnLaadClick();
    void BitBtnResetClick();
    void BitBtnVerwijderClick();
    void BitBtnImportClick();

private:
    QWidget *buildTopPanel();
    void buildSheetView();
    void buildGrid();
    QWidget *buildButtons();
    void clearRow1();
    /// Stores grid row `row` as a new record; throws what ends the import, with no record left
    /// half-edited in the table.
    void importRow(int row);
    void endEarly(int stored, const QString &why);

    const ImportLayout &m_layout;
    SheetData m_sheet;
    Dataset &m_table;
    QAbstractTableModel *m_sheetModel = nullptr;
};

/// The parts import ("Import Onderdelen").
class TFImportOD final : public TFImport {
    Q_OBJECT
public:
    TFImportOD(SheetData sheet, Dataset &table, QWidget *parent = nullptr);
    QTableWidget *StringGridOdd = nullptr;
};

/// The clients import ("Import Opdrachtgevers").
class TFImportOG final : public TFImport {
    Q_OBJECT
public:
    TFImportOG(SheetData sheet, Dataset &table, QWidget *parent = nullptr);
    QTableWidget *StringGridOG = nullptr;
};

/// Removes one row of the grid: the rows below it move up one place.
void GridDeleteRow(int RowNumber, QTableWidget *Grid);

/// A grid text as a number for a number field: empty for an empty text; the decimal comma, no
/// thousands separator ("12,5", "-3", "1,5E3"). Nothing when the text is not such a number.
std::optional<std::optional<double>> importNumber(const QString &text);

const ImportLayout &importLayoutOnderdelen();
const ImportLayout &importLayoutOpdrachtgevers();

inline QPointer<TFImportOD> FImportOD;
inline QPointer<TFImportOG> FImportOG;

/// Shows the parts or clients import dialog modally over sheet 1 of `sheet`; returns when it has
/// closed. The dialog is made anew each time and frees itself when closed.
void Toon_FImportOD(SheetData sheet, Dataset &table);
void Toon_FImportOG(SheetData sheet, Dataset &table);

/// The import commands: the open dialog, reading the workbook (with a progress dialog that can
/// cancel), then the import dialog. Nothing happens when the user cancels.
void importeerOnderdelen(Dataset &table, QWidget *parent);
void importeerOpdrachtgevers(Dataset &table, QWidget *parent);

/// Reads sheet 1 on a thread of its own while a progress dialog with "Annuleren" stays responsive.
/// Empty when the user cancelled; throws Error for a bad file.
std::optional<SheetData> readSheetWithProgress(const QString &path, QWidget *parent);

} // namespace klusvel
