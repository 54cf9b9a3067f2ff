#pragma once

#include <QString>
#include <QStringList>

namespace klusvel {

/// `text` on one line: each run of line breaks (CR, LF and the other Unicode line ends) becomes
/// one blank. A line break inside a value would end its line in the file and make the rest a line
/// of its own, lost or read as another key.
QString oneLine(const QString &text);

/// A Windows-style INI file ("[section]" lines, then "key=value" lines), read and written the way
/// the Windows profile functions do it, and not the way QSettings does (which quotes, escapes and
/// splits lists on commas):
/// - section and key names match without regard to letter case; the first matching section and
///   key win;
/// - blanks around section names, keys and values are stripped; then one pair of matching
///   quotation marks around a value (double or single) goes, so "Jan " reads as Jan with its
///   blank; backslashes and other quotes are part of the value;
/// - lines beginning with ";" and lines without "=" are no keys, but are kept;
/// - every write rewrites the whole file at once (through QSaveFile, so a failure leaves the old
///   file intact), keeping every other section, key and line; a key already in the file gets
///   the new value in place (keeping its spelling), a new key goes after the last line of its
///   section, a new section at the end of the file;
/// - no write puts a line break into the file inside a value (a run of them becomes one blank), and
///   a value that reading would change (blanks at either end, quotes around it) is written in
///   double quotes, so every value reads back as it was written;
/// - the file is read as UTF-16 when it begins with a UTF-16 byte-order mark, as UTF-8 (with or
///   without its mark) when it is valid UTF-8, and as Windows-1252 otherwise; it is written as
///   UTF-8 without a mark.
///
/// One object is one read or write pass: the file is read when the object is made.
class IniFile final {
public:
    /// Reads the file when it exists; a missing or unreadable file reads as empty.
    explicit IniFile(QString fileName);

    const QString &fileName() const { return m_fileName; }

    /// The value of the key, or `def` when the section or key is missing.
    QString readString(const QString &section, const QString &key, const QString &def) const;
    /// The value as a decimal integer, or as hexadecimal when it is longer than two characters and
    /// begins with "0x" or "0X"; `def` when missing or not an integer.
    int readInteger(const QString &section, const QString &key, int def) const;
    /// readInteger, any value other than 0 being true.
    bool readBool(const QString &section, const QString &key, bool def) const;

    /// Each write throws Error("Unable to write to <path>") when the file can't be written.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    /// Writes "1" or "0".
    void writeBool(const QString &section, const QString &key, bool value);

    /// The integer rule of readInteger applied to a text; `def` when it is not an integer.
    static int toInteger(const QString &value, int def);

private:
    struct Position {
        qsizetype section = -1; ///< line of the section header, -1 when the section is missing
        qsizetype key = -1;     ///< line of the key, -1 when the key is missing
        qsizetype end = -1;     ///< line after the last non-empty line of the section
    };
    Position find(const QString &section, const QString &key) const;
    void save() const;

    QString m_fileName;
    QStringList m_lines;
};

} // namespace klusvel
