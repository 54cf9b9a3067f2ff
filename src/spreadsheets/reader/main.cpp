/*
 * Reads the one workbook named on the command line and writes its cells to standard output as
 * records: "n row col value" for a number, "s row col length" then the text's bytes, "b tab
 * length" then the chosen sheet's name, "t" when rows were cut off, and "e" once run returns
 * without throwing. run picks a reader by the file's first bytes: a zip signature goes to
 * readZipWorkbook, a compound-file signature has the whole file loaded for readXls. A Failure, an
 * allocation failure or any other std::exception ends the output with one "f reason length" record
 * followed by its detail bytes, after whatever cells were already written.
 */
#include <cstdio>
#include <exception>
#include <fstream>
#include <new>
#include <sstream>

#include "workbookreader.h"

namespace workbookreader {

namespace {

// fwrite with an explicit size writes every byte of the view, NUL included, which printf with %s
// would stop at.
void put(std::string_view s) { std::fwrite(s.data(), 1, s.size(), stdout); }

const char *word(Reason reason)
{
    switch (reason) {
    case Reason::NotAWorkbook:
        return "geen-werkboek";
    case Reason::Damaged:
        return "beschadigd";
    case Reason::Password:
        return "wachtwoord";
    case Reason::TooLarge:
        return "te-groot";
    case Reason::BinaryWorkbook:
        return "xlsb";
    case Reason::NoWorksheet:
        return "geen-werkblad";
    }
    // Reached only for a value outside the listed enumerators, and keeps every path returning a
    // word.
    return "beschadigd";
}

void writeFailure(const Failure &f)
{
    // The detail's byte count comes first, so a reader of the stream can take the detail (which
    // may hold spaces or line breaks) without needing a delimiter.
    std::printf("f %s %zu\n", word(f.reason), f.detail.size());
    put(f.detail);
}

void run(const char *path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        fail(Reason::Damaged, "het bestand kan niet geopend worden");
    static constexpr std::string_view zip("PK\x03\x04", 4);
    static constexpr std::string_view compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    std::string head(8, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than eight bytes leaves head shorter, so neither signature can match and it
    // is refused as not a workbook.
    head.resize(static_cast<std::size_t>(file.gcount()));
    if (head.starts_with(zip)) {
        Sink sink;
        return readZipWorkbook(path, sink);
    }
    if (!head.starts_with(compound))
        fail(Reason::NotAWorkbook);
    // An .xls is read whole; its format reaches no further than 65,536 rows.
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size > kMaxFileBytes)
        fail(Reason::TooLarge, "xls-bestand groter dan de lezer neemt");
    file.seekg(0);
    // The buffer holds the whole file, whose size was checked against kMaxFileBytes above.
    std::string content(static_cast<std::size_t>(std::max<std::streamoff>(size, 0)), '\0');
    if (!file.read(content.data(), size))
        fail(Reason::Damaged, "het bestand kan niet helemaal gelezen worden");
    Sink sink;
    readXls(path, content, sink);
}

} // namespace

// Rows and columns arrive 0-based and go out 1-based; %.17g gives enough digits for the double to
// read back as the same value.
void Sink::number(int row, int col, double value) { std::printf("n %d %d %.17g\n", row + 1, col + 1, value); }

void Sink::text(int row, int col, std::string_view text)
{
    // An empty text writes nothing, so an empty cell and an absent one look alike in the output.
    if (text.empty())
        return;
    std::printf("s %d %d %zu\n", row + 1, col + 1, text.size());
    put(text);
}

void Sink::sheetChosen(int tab, std::string_view name)
{
    std::printf("b %d %zu\n", tab + 1, name.size());
    put(name);
}

void Sink::truncated() { put("t\n"); }

} // namespace workbookreader

int main(int argc, char **argv)
{
    using namespace workbookreader;
    if (argc != 2) {
        std::fputs("gebruik: klusvel-werkboeklezer WERKBOEK\n", stderr);
        return 2;
    }
    // Large blocks of output: the cells of a long sheet go out at disk speed.
    static char buffer[1 << 16];
    // Full buffering means stdout is written in 64 KiB blocks rather than line by line; the final
    // fflush in main writes the rest, and its result sets the exit code.
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    try {
        run(argv[1]);
        put("e\n");
    } catch (const Failure &f) {
        writeFailure(f);
    } catch (const std::bad_alloc &) {
        writeFailure({Reason::TooLarge, "geheugen op"});
    } catch (const std::exception &e) {
        writeFailure({Reason::Damaged, e.what()});
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
