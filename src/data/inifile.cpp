#include "data/inifile.h"

#include <optional>

#include <QFile>
#include <QStringDecoder>

#include "data/savefile.h"

namespace klusvel {

namespace {

/// A section header "[name]" (blanks around the brackets and the name ignored): the name, or
/// nothing for any other line.
std::optional<QString> sectionName(const QString &line)
{
    const QString t = line.trimmed();
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (!t.startsWith(QLatin1Char('[')) || close < 0)
        return std::nullopt;
    return t.mid(1, close - 1).trimmed();
}

QString unquoted(QString value);

/// Splits a key line at its first "="; false for comments and lines without "=".
bool splitKey(const QString &line, QString *key, QString *value)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || line.trimmed().startsWith(QLatin1Char(';')))
        return false;
    if (key)
        *key = line.left(eq).trimmed();
    if (value)
        *value = unquoted(line.mid(eq + 1));
    return true;
}

/// Windows-1252 for the bytes 0x80 to 0x9F; the five it leaves undefined keep their code, as
/// Windows itself reads them. Every other byte is the Latin-1 character of the same code.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString fromWindows1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = QChar(b >= 0x80 && b <= 0x9F ? kWindows1252[b - 0x80] : char16_t{b});
    }
    return text;
}

/// INI files come from Windows programs and editors too: UTF-16 with its byte-order mark (what
/// Notepad calls "Unicode"), UTF-8 with or without one, and otherwise the Windows code page of
/// Western Europe, Windows-1252.
QString decode(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        return utf16.decode(QByteArrayView(bytes).sliced(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = fromWindows1252(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

/// A value as Windows' profile functions read it: blanks around it go, and then one pair of
/// matching quotation marks around it (double or single), so that a value can keep blanks.
QString unquoted(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

/// A value as it goes into its line: on one line, and put in double quotation marks when reading
/// would change it otherwise (blanks at either end, quotation marks around it); reading takes
/// them off again.
QString lineValue(const QString &value)
{
    const QString v = oneLine(value);
    if (!v.isEmpty() && (v.front().isSpace() || v.back().isSpace() || unquoted(v) != v))
        return u'"' + v + u'"';
    return v;
}

} // namespace

QString oneLine(const QString &text)
{
    const auto isLineBreak = [](QChar c) {
        return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    };
    QString v;
    v.reserve(text.size());
    bool inBreak = false;
    for (const QChar c : text) {
        if (isLineBreak(c)) {
            if (!inBreak)
                v += u' ';
            inBreak = true;
            continue;
        }
        inBreak = false;
        v += c;
    }
    return v;
}

IniFile::IniFile(QString fileName) : m_fileName(std::move(fileName))
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QString text = decode(file.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_lines = text.split(QLatin1Char('\n'));
    // The last line break ends the last line; it does not start an empty one.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
}

IniFile::Position IniFile::find(const QString &section, const QString &key) const
{
    Position pos;
    const QString wantedSection = section.trimmed();
    const QString wantedKey = key.trimmed();
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const std::optional<QString> name = sectionName(m_lines.at(i));
        if (!name || name->compare(wantedSection, Qt::CaseInsensitive) != 0)
            continue;
        pos.section = i;
        pos.end = i + 1;
        for (qsizetype j = i + 1; j < m_lines.size() && !sectionName(m_lines.at(j)); ++j) {
            if (!m_lines.at(j).trimmed().isEmpty())
                pos.end = j + 1;
            QString k;
            if (pos.key < 0 && splitKey(m_lines.at(j), &k, nullptr) && k.compare(wantedKey, Qt::CaseInsensitive) == 0)
                pos.key = j;
        }
        return pos;
    }
    return pos;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Position pos = find(section, key);
    QString value;
    if (pos.key < 0 || !splitKey(m_lines.at(pos.key), nullptr, &value))
        return def;
    return value;
}

int IniFile::toInteger(const QString &value, int def)
{
    const QString t = value.trimmed();
    bool ok = false;
    if (t.size() > 2 && (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X")))) {
        const QStringView digits = QStringView(t).mid(2);
        // Only hexadecimal digits: no sign and no blanks after the prefix.
        for (QChar c : digits)
            if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
                return def;
        // Eight hexadecimal digits fill the 32 bits, so 0xFFFFFFFF is -1.
        const uint v = digits.toUInt(&ok, 16);
        return ok ? static_cast<int>(v) : def;
    }
    const int v = t.toInt(&ok, 10);
    return ok ? v : def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const Position pos = find(section, key);
    QString value;
    if (pos.key < 0 || !splitKey(m_lines.at(pos.key), nullptr, &value))
        return def;
    return toInteger(value, def);
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const QString &sectionName, const QString &keyName, const QString &value)
{
    const QString section = oneLine(sectionName).trimmed();
    const QString key = oneLine(keyName).trimmed();
    const QStringList before = m_lines;
    const Position pos = find(section, key);
    const QString stored = lineValue(value);
    const QString line = key + QLatin1Char('=') + stored;
    if (pos.key >= 0) {
        // The key keeps its spelling in the file; only its value changes.
        QString existing;
        splitKey(m_lines.at(pos.key), &existing, nullptr);
        m_lines[pos.key] = existing + QLatin1Char('=') + stored;
    } else if (pos.section >= 0) {
        m_lines.insert(pos.end, line);
    } else {
        m_lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        m_lines.append(line);
    }
    try {
        save();
    } catch (...) {
        // The file still holds the old text; so should this pass.
        m_lines = before;
        throw;
    }
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::save() const
{
    QString text;
    for (const QString &line : m_lines) {
        text += line;
        text += QLatin1Char('\n');
    }
    writeWholeFile(m_fileName, text.toUtf8(), QStringLiteral("Unable to write to %1").arg(m_fileName));
}

} // namespace klusvel
