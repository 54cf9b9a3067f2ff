#include <cstdio>
#include <exception>
#include <fstream>
#include <new>
#include <sstream>

#include "workbookreader.h"

namespace workbookreader {

namespace {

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
    }
    return "beschadigd";
}

void writeFailure(const Failure &f)
{
    std::printf("f %s %zu\n", word(f.reason), f.detail.size());
    put(f.detail);
}

void run(const char *path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        fail(Reason::Damaged, "het bestand kan niet geopend worden");
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size > kMaxFileBytes)
        fail(Reason::TooLarge);
    file.seekg(0);
    std::string content(static_cast<std::size_t>(std::max<std::streamoff>(size, 0)), '\0');
    if (!file.read(content.data(), size))
        fail(Reason::Damaged, "het bestand kan niet helemaal gelezen worden");
    Sink sink;
    static constexpr std::string_view zip("PK\x03\x04", 4);
    static constexpr std::string_view compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (content.starts_with(zip))
        readZipWorkbook(content, sink);
    else if (content.starts_with(compound))
        readXls(path, content, sink);
    else
        fail(Reason::NotAWorkbook);
}

} // namespace

void Sink::number(int row, int col, double value) { std::printf("n %d %d %.17g\n", row + 1, col + 1, value); }

void Sink::text(int row, int col, std::string_view text)
{
    if (text.empty())
        return;
    std::printf("s %d %d %zu\n", row + 1, col + 1, text.size());
    put(text);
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
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    try {
        run(argv[1]);
        put("e\n");
    } catch (const Failure &f) {
        writeFailure(f);
    } catch (const std::bad_alloc &) {
        writeFailure({Reason::TooLarge, {}});
    } catch (const std::exception &) {
        // A library's own text is English and means nothing to the user.
        writeFailure({Reason::Damaged, {}});
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
