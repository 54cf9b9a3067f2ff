/*
 * Pins down how IniFile reads and rewrites INI text: integers in decimal or 0x hex with a fallback
 * default, booleans read as integers, sections and keys matched without regard to letter case or
 * surrounding blanks, and files in UTF-8, Windows-1252 or UTF-16. Each test writes its input bytes
 * into a QTemporaryDir through writeFile and builds an IniFile on that path. It then compares the
 * reads with expected values, or compares the saved bytes, read raw with readFile, with an exact
 * text. Writes must change only their own line, put new keys at the end of their section and new
 * sections at the end of the file. A failed save must throw klusvel::Error naming the file and
 * leave the old file in place.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "data/errors.h"
#include "data/inifile.h"
#include "testsupport.h"

using klusvel::IniFile;

namespace {

// Every call in the same dir overwrites the one file test.ini, which lets the loops reuse a single
// temporary folder for all their cases.
QString writeFile(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath(QStringLiteral("test.ini"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Returns the raw bytes on disk, so tests can compare the exact encoding and line ends IniFile
// saved, not just what it reads back.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// One text stored under key k and the integer readInteger must give for it; -99 is the default the
// test passes in, so an expected -99 means the text was rejected.
struct IntegerCase {
    const char *value;
    int expected;
};

} // namespace

TEST(IniFile, IntegerValues)
{
    // Hex needs at least one digit after 0x or 0X and no sign after it, and trailing text,
    // decimals and '$' are rejected. 0xFFFFFFFF gives -1, its 32-bit pattern taken as signed,
    // while 99999999999 and 0x100000000 go past 32 bits and fall back to the default. Blanks
    // around the number are allowed, and leading zeros still read as decimal, so 00012 is 12.
    const IntegerCase cases[] = {
        {"12", 12},           {"-5", -5},           {"+3", 3},     {" 7 ", 7},
        {"0x1F", 31},         {"0X1f", 31},         {"0x0", 0},    {"0x", -99},
        {"0X", -99},          {"yes", -99},         {"", -99},     {"1.5", -99},
        {"0x1G", -99},        {"0x-1", -99},        {"12a", -99},  {"0xFFFFFFFF", -1},
        {"99999999999", -99}, {"0x100000000", -99}, {"00012", 12}, {"$1F", -99},
    };
    QTemporaryDir dir;
    for (const IntegerCase &c : cases) {
        // Each case overwrites the one file and builds a new IniFile on it, so every read sees
        // only that case's line.
        const QString path = writeFile(dir, QByteArray("[S]\nk=") + c.value + "\n");
        const IniFile ini(path);
        EXPECT_EQ(ini.readInteger(QStringLiteral("S"), QStringLiteral("k"), -99), c.expected)
            << "value '" << c.value << "'";
    }
}

TEST(IniFile, BooleansAreIntegers)
{
    // Any integer other than zero is true, including 2, -1 and 0x1. Text that does not parse as an
    // integer, such as yes, true or an empty value, gives the default, which is why yes yields
    // false with default false and true with default true.
    const struct {
        const char *value;
        bool def;
        bool expected;
    } cases[] = {
        {"1", false, true},    {"0", true, false},  {"2", false, true}, {"-1", false, true},    {"0x1", false, true},
        {"yes", false, false}, {"yes", true, true}, {"", false, false}, {"true", false, false},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        const IniFile ini(writeFile(dir, QByteArray("[S]\nb=") + c.value + "\n"));
        EXPECT_EQ(ini.readBool(QStringLiteral("S"), QStringLiteral("b"), c.def), c.expected)
            << "value '" << c.value << "'";
    }
    // b.ini does not exist yet: the first write creates it with the section and key, the second
    // adds to that same section, and booleans are saved as 1 and 0 with \n line ends.
    IniFile ini(dir.filePath(QStringLiteral("b.ini")));
    ini.writeBool(QStringLiteral("S"), QStringLiteral("t"), true);
    ini.writeBool(QStringLiteral("S"), QStringLiteral("f"), false);
    EXPECT_EQ(readFile(ini.fileName()), QByteArray("[S]\nt=1\nf=0\n"));
}

TEST(IniFile, SectionsAndKeysIgnoreLetterCaseAndBlanks)
{
    QTemporaryDir dir;
    // The input uses CRLF line ends, blanks around a key and its value, a section name with blanks
    // inside the brackets, a repeated key and a line starting with ';'.
    const IniFile ini(writeFile(dir, "[Cloud]\r\n"
                                     "user=abc\r\n"
                                     "  Server  =  host.example  \r\n"
                                     "quoted=\"a b\"\r\n"
                                     "eq=a=b\r\n"
                                     "user=second\r\n"
                                     "; comment=not a key\r\n"
                                     "[ mail ]\r\n"
                                     "Onderwerp=x\r\n"));
    // Passes <default> so that a key that is not found can be told apart from one whose value is
    // empty.
    const auto read = [&](const char *section, const char *key) {
        return ini.readString(QLatin1String(section), QLatin1String(key), QStringLiteral("<default>"));
    };
    EXPECT_EQ(read("CLOUD", "User"), QStringLiteral("abc")); // the first of two keys wins
    EXPECT_EQ(read("cloud", "SERVER"), QStringLiteral("host.example"));
    EXPECT_EQ(read("CLOUD", "quoted"), QStringLiteral("a b")); // the quotes go, as on Windows
    // Only the first '=' splits the key from the value; any later '=' stays in the value.
    EXPECT_EQ(read("CLOUD", "eq"), QStringLiteral("a=b"));
    // A line starting with ';' is a comment, so even asking for its text as a key finds nothing.
    EXPECT_EQ(read("CLOUD", "; comment"), QStringLiteral("<default>"));
    EXPECT_EQ(read("MAIL", "ONDERWERP"), QStringLiteral("x"));
    // A key belongs only to the section above it: user exists in CLOUD but not in MAIL.
    EXPECT_EQ(read("MAIL", "user"), QStringLiteral("<default>"));
    EXPECT_EQ(read("NONE", "user"), QStringLiteral("<default>"));
}

TEST(IniFile, MissingFileGivesDefaults)
{
    QTemporaryDir dir;
    // The constructor only stores the path. Reading a missing file gives every default, and
    // neither read creates the file.
    const IniFile ini(dir.filePath(QStringLiteral("none.ini")));
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("S"), QStringLiteral("k"), 4), 4);
    EXPECT_FALSE(QFile::exists(ini.fileName()));
}

TEST(IniFile, WritesKeepEveryOtherLine)
{
    QTemporaryDir dir;
    // Holds a comment before the first section, a line without '=' inside SYNC, blank lines
    // between sections and a section name in mixed case, all of which must survive the writes byte
    // for byte.
    const QString path = writeFile(dir, "; settings\n"
                                        "[SYNC]\n"
                                        "DEV0=Kantoor\n"
                                        "loose line\n"
                                        "\n"
                                        "[Mail]\n"
                                        "onderwerp=oud\n"
                                        "regel=blijft\n"
                                        "\n"
                                        "[OTHER]\n"
                                        "x=1\n");
    IniFile ini(path);
    // MAIL matches [Mail] and ONDERWERP matches onderwerp; the line keeps its stored spelling of
    // the key and only its value changes.
    ini.writeString(QStringLiteral("MAIL"), QStringLiteral("ONDERWERP"), QStringLiteral("nieuw"));
    // A new key goes after the last non-blank line of its section, ahead of the blank line that
    // separates SYNC from [Mail].
    ini.writeString(QStringLiteral("SYNC"), QStringLiteral("DEV1"), QStringLiteral("Jan"));
    // No BONNR section exists, so a new one is appended at the end of the file.
    ini.writeInteger(QStringLiteral("BONNR"), QStringLiteral("MTH"), -3);
    // Written in lower case, this finds the DEV1 line added two steps before and replaces its
    // value, so the expected text holds DEV1 only once.
    ini.writeString(QStringLiteral("sync"), QStringLiteral("dev1"), QStringLiteral("Piet"));
    EXPECT_EQ(readFile(path).toStdString(), std::string("; settings\n"
                                                        "[SYNC]\n"
                                                        "DEV0=Kantoor\n"
                                                        "loose line\n"
                                                        "DEV1=Piet\n"
                                                        "\n"
                                                        "[Mail]\n"
                                                        "onderwerp=nieuw\n"
                                                        "regel=blijft\n"
                                                        "\n"
                                                        "[OTHER]\n"
                                                        "x=1\n"
                                                        "[BONNR]\n"
                                                        "MTH=-3\n"));
    // A fresh pass reads what the writes left.
    const IniFile again(path);
    EXPECT_EQ(again.readString(QStringLiteral("Sync"), QStringLiteral("Dev1"), {}), QStringLiteral("Piet"));
    EXPECT_EQ(again.readInteger(QStringLiteral("bonnr"), QStringLiteral("mth"), 0), -3);
}

TEST(IniFile, EncodingUtf8WithWindows1252Fallback)
{
    QTemporaryDir dir;
    // Builds a throw-away IniFile for each input and reads S/naam, so each byte string is judged
    // on its own.
    const auto naam = [&](const QByteArray &bytes) {
        return IniFile(writeFile(dir, bytes)).readString(QStringLiteral("S"), QStringLiteral("naam"), {});
    };
    // Valid UTF-8 is read as UTF-8.
    EXPECT_EQ(naam("[S]\nnaam=Jos\xc3\xa9\n"), QStringLiteral("Jos\u00e9"));
    // A byte that is not valid UTF-8 makes the reader fall back to Windows-1252, which gives the
    // same character as the line above.
    EXPECT_EQ(naam("[S]\nnaam=Jos\xe9\n"), QStringLiteral("Jos\u00e9"));
    // A UTF-8 byte-order mark before the first section is skipped, so [S] is still found.
    EXPECT_EQ(naam("\xef\xbb\xbf[S]\nnaam=x\n"), QStringLiteral("x"));

    // Saving a file that was read as Windows-1252 rewrites all of it in UTF-8, so the old naam
    // value is re-encoded too, not only the new plaats line.
    IniFile ini(writeFile(dir, "[S]\nnaam=Jos\xe9\n"));
    ini.writeString(QStringLiteral("S"), QStringLiteral("plaats"), QStringLiteral("\u00c9pinal"));
    EXPECT_EQ(readFile(ini.fileName()), QByteArray("[S]\nnaam=Jos\xc3\xa9\nplaats=\xc3\x89pinal\n"));
}

TEST(IniFile, FailedWriteThrowsNamingTheFile)
{
    QTemporaryDir dir;
    // A folder that does not exist can't be written by anyone.
    const QString missing = dir.filePath(QStringLiteral("nodata/klusvel.ini"));
    // Building an IniFile on a path whose folder is missing succeeds; only the write fails.
    IniFile none(missing);
    try {
        none.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
        FAIL() << "no error";
    } catch (const klusvel::Error &e) {
        // The message is 'Unable to write to ' followed by the path exactly as it was given to the
        // constructor.
        EXPECT_EQ(e.text(), QStringLiteral("Unable to write to ") + missing);
    }
    // A failed write leaves no partial file behind.
    EXPECT_FALSE(QFile::exists(missing));
}

TEST(IniFile, FailedWriteInAReadOnlyFolderLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("ro"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/klusvel.ini");
    {
        // The file gets its old content before any permission is changed.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("[S]\nk=old\n");
    }
    // Readable by everyone, writable by no one but root: the write runs as the user nobody.
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                          QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    klusvel::test::openFolderToOthers(folder);
    // Other users may read and write the file itself, so the refusal can only come from the
    // folder, and the old content must survive untouched.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOther | QFileDevice::WriteOther);
    // Takes write permission on the folder away from everyone, its owner included.
    QFile::setPermissions(folder, readOnly);
    // The lambda's QString comes back as result: the error text and the value read after it joined
    // by '|', or 'written' if no error was thrown.
    const QString result = klusvel::test::runInChild(
        [&] {
            IniFile ini(path);
            try {
                ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("new"));
            } catch (const klusvel::Error &e) {
                // The pass keeps reading the old value.
                return e.text() + u'|' + ini.readString(QStringLiteral("S"), QStringLiteral("k"), {});
            }
            return QStringLiteral("written");
        },
        {.unprivileged = true});
    // Gives the owner write permission on the folder again, so QTemporaryDir can remove it at the
    // end.
    QFile::setPermissions(folder, readOnly | QFileDevice::WriteOwner);
    // The same IniFile still reads old after its failed write, so a failed save does not change
    // what it returns.
    EXPECT_EQ(result, QStringLiteral("Unable to write to ") + path + QStringLiteral("|old"));
    EXPECT_EQ(readFile(path), QByteArray("[S]\nk=old\n"));
}

namespace {

QString fixture(const char *name)
{
    // The fixtures sit in the source tree, whose path KLUSVEL_SOURCE_DIR supplies. In this file
    // they are only copied, never opened by IniFile directly.
    return QStringLiteral(KLUSVEL_SOURCE_DIR "/tests/data/ini/") + QLatin1String(name);
}

/// A copy of a fixture in `dir`, to be read and written.
QString copyFixture(const QTemporaryDir &dir, const char *name)
{
    QFile f(fixture(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    // The copy is saved as test.ini in dir through writeFile, so the test's saves change only the
    // copy.
    return writeFile(dir, f.readAll());
}

} // namespace

// Files that Windows programs wrote: Notepad's code page (Windows-1252) and its "Unicode" (UTF-16
// with a byte-order mark). They read as written, and the first save keeps every value as it was
// read and writes the whole file as UTF-8.
TEST(IniFile, FilesFromWindowsReadAsWrittenAndSaveAsUtf8)
{
    // Each fixture gets its own dir so the copies never meet, and both fixtures must give the same
    // values.
    for (const char *name : {"jargon-windows1252.ini", "jargon-utf16le.ini"}) {
        QTemporaryDir dir;
        const QString path = copyFixture(dir, name);
        // Runs before the save and again on a fresh IniFile after it, so the values read from the
        // original encoding must equal those read from the UTF-8 rewrite.
        const auto check = [&](const IniFile &ini) {
            const auto read = [&](const char *key) {
                return ini.readString(QStringLiteral("Jargon"), QLatin1String(key), QStringLiteral("<->"));
            };
            EXPECT_EQ(read("Opdrachtgever"), QStringLiteral("Klant\u2019s \u20ac")) << name;
            EXPECT_EQ(read("Werklocatie"), QStringLiteral("Plaats \u2013 buiten")) << name;
            EXPECT_EQ(read("Monteur"), QStringLiteral("Chauffeur ")) << name;
            EXPECT_EQ(read("Code"), QStringLiteral("Caf\u00e9")) << name;
        };
        IniFile ini(path);
        check(ini);
        ini.writeString(QStringLiteral("Jargon"), QStringLiteral("Contact"), QStringLiteral("Persoon"));
        const QByteArray saved = readFile(path);
        // Neither a UTF-16 little-endian byte-order mark nor any zero byte remains, so the UTF-16
        // file was re-encoded rather than copied through.
        EXPECT_FALSE(saved.startsWith("\xFF\xFE")) << name;
        // The value is saved as UTF-8 and its line ends in a plain \n.
        EXPECT_TRUE(saved.contains("Opdrachtgever=Klant\xE2\x80\x99s \xE2\x82\xAC\n")) << saved.toStdString();
        EXPECT_FALSE(saved.contains('\0')) << name;
        const IniFile again(path);
        check(again);
        EXPECT_EQ(again.readString(QStringLiteral("Jargon"), QStringLiteral("Contact"), {}), QStringLiteral("Persoon"));
    }

    QTemporaryDir dir;
    // A third fixture in big-endian UTF-16 is only read, for strings and a boolean from two
    // sections.
    const IniFile be(copyFixture(dir, "klusvel-utf16be.ini"));
    EXPECT_EQ(be.readString(QStringLiteral("SYNC"), QStringLiteral("DEV1"), {}), QStringLiteral("Jan "));
    EXPECT_TRUE(be.readBool(QStringLiteral("SYNC"), QStringLiteral("ACT1"), false));
    EXPECT_EQ(be.readString(QStringLiteral("MAIL"), QStringLiteral("ONDERWERP"), {}),
              QStringLiteral("Werkbon \u2013 \u20ac"));
}

// No value written ever breaks its line, and every value reads back as it was written: blanks at
// either end and quotes around it included. The keys after it stay readable.
TEST(IniFile, EveryValueStaysOnItsLineAndReadsBackAsWritten)
{
    // A run of line breaks of any kind (CR, LF, CRLF, CR CR or U+2028) becomes one blank, even at
    // the start. Blanks at either end, quotes of any count and text that looks like a section
    // header come back unchanged, even though reading strips quotes and blanks, so the writer must
    // store such values in a form the reader undoes.
    const struct {
        const char *written;
        const char *readBack;
    } cases[] = {
        {"Klant\r\nEerste regel\nTweede", "Klant Eerste regel Tweede"},
        {"a\r\rb\u2028c", "a b c"},
        {"\nvoor", " voor"},
        {"Jan ", "Jan "},
        {"  twee blanks voor", "  twee blanks voor"},
        {"\"Klant\"", "\"Klant\""},
        {"'x'", "'x'"},
        {"\"", "\""},
        {"\"\"", "\"\""},
        {"a \"b\" c", "a \"b\" c"},
        {"", ""},
        {"[Sectie]", "[Sectie]"},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        // Each case gets a fresh dir and a file with two keys, so the key after the rewritten one
        // can be checked.
        const QString path = writeFile(dir, "[S]\nvoor=1\nna=2\n");
        const QString value = QString::fromUtf8(c.written);
        // Separate IniFile objects make the second write start from what the first saved: one
        // replaces an existing line, the other appends a new key.
        IniFile(path).writeString(QStringLiteral("S"), QStringLiteral("voor"), value);
        IniFile(path).writeString(QStringLiteral("S"), QStringLiteral("nieuw"), value);
        // Four lines: [S], voor, na and the new key. Any line break left in a value would add a
        // line.
        EXPECT_EQ(readFile(path).count('\n'), 4) << c.written;
        // No CR survives anywhere, so line ends are written as \n only.
        EXPECT_FALSE(readFile(path).contains('\r')) << c.written;
        const IniFile ini(path);
        EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("voor"), {}), QString::fromUtf8(c.readBack))
            << c.written;
        EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("nieuw"), {}), QString::fromUtf8(c.readBack))
            << c.written;
        EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("na"), {}), QStringLiteral("2")) << c.written;
    }
}
