// .xls: the BIFF records of the first sheet through freexl.

#include <cstring>
#include <string>

#include <freexl.h>

#include "workbookreader.h"

namespace workbookreader {

namespace {

// The directory of a compound file names its streams in UTF-16; an encrypted .xlsx is a compound
// file with an "EncryptionInfo" stream instead of a zip archive.
bool hasStream(const std::string &content, std::u16string_view name)
{
    // The UTF-16 code units are taken as raw bytes, two per unit in memory order, and searched for
    // anywhere in the whole content.
    const std::string utf16(reinterpret_cast<const char *>(name.data()), name.size() * 2);
    return content.find(utf16) != std::string::npos;
}

// Once freexl_open has set the handle, it is closed on every way out of readXls; a handle left
// null is not closed.
struct FreexlHandle {
    const void *handle = nullptr;
    ~FreexlHandle()
    {
        if (handle)
            freexl_close(handle);
    }
};

} // namespace

void readXls(const char *path, const std::string &content, Sink &sink)
{
    // Checked first, from the raw content, so it decides the reason before freexl_open reports
    // anything.
    if (hasStream(content, u"EncryptionInfo"))
        fail(Reason::Password);
    FreexlHandle xls;
    const int opened = freexl_open(path, &xls.handle);
    if (opened == FREEXL_BIFF_WORKBOOK_NOT_FOUND)
        fail(Reason::NotAWorkbook); // another kind of compound file, such as an old word-processor document
    if (opened != FREEXL_OK)
        fail(Reason::Damaged);
    unsigned int password = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED)
        fail(Reason::Password);
    unsigned int rows = 0;
    unsigned short columns = 0;
    // Only the sheet with index 0 is read.
    if (freexl_select_active_worksheet(xls.handle, 0) != FREEXL_OK
        || freexl_worksheet_dimensions(xls.handle, &rows, &columns) != FREEXL_OK)
        fail(Reason::Damaged, "geen eerste blad");
    // Rows past kMaxRows are skipped; e.g. with a limit of 100 and 150 rows, rows 0 to 99 are sent
    // and sink.truncated() is called at the end.
    const unsigned int readRows = rows < static_cast<unsigned int>(kMaxRows) ? rows : kMaxRows;
    for (unsigned int r = 0; r < readRows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value{};
            if (freexl_get_cell_value(xls.handle, r, c, &value) != FREEXL_OK)
                fail(Reason::Damaged);
            const int row = static_cast<int>(r);
            switch (value.type) {
            case FREEXL_CELL_INT:
                sink.number(row, c, value.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                sink.number(row, c, value.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                sink.text(row, c, value.value.text_value);
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: {
                // "2021-03-05", "2021-03-05 08:15:00", "14:30:00"
                int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
                const char *t = value.value.text_value;
                const bool hasDate = value.type != FREEXL_CELL_TIME;
                const bool hasTime = value.type != FREEXL_CELL_DATE;
                // A date text that does not parse leaves the cell out: the break skips the sink
                // call.
                if (hasDate && std::sscanf(t, "%d-%d-%d", &y, &mo, &d) != 3)
                    break;
                // For a date with a time, the time is scanned after the first blank; at least
                // hours and minutes are needed, and seconds stay 0 when absent.
                if (hasTime && std::sscanf(hasDate ? t + std::strcspn(t, " ") : t, "%d:%d:%d", &h, &mi, &s) < 2)
                    break;
                // A time alone gets the date 1899-12-30, e.g. "14:30:00" becomes
                // valueDateText(1899, 12, 30, 14, 30, 0).
                sink.text(row, c, hasDate ? valueDateText(y, mo, d, h, mi, s) : valueDateText(1899, 12, 30, h, mi, s));
                break;
            }
            // Other cell types, such as FREEXL_CELL_NULL, send nothing to the sink.
            default:
                break;
            }
        }
    }
    if (rows > readRows)
        sink.truncated();
}

} // namespace workbookreader
