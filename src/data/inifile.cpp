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

/// Splits a key line at its first "="; false for comments and lines without "=".
bool splitKey(const QString &line, QString *key, QString *value)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || line.trimmed().startsWith(QLatin1Char(';')))
        return false;
    if (key)
        *key = line.left(eq).trimmed();
    if (value)
        *value = line.mid(eq + 1).trimmed();
    return true;
}

QString decode(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

} // namespace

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

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QStringList before = m_lines;
    const Position pos = find(section, key);
    const QString line = key.trimmed() + QLatin1Char('=') + value;
    if (pos.key >= 0) {
        // The key keeps its spelling in the file; only its value changes.
        QString existing;
        splitKey(m_lines.at(pos.key), &existing, nullptr);
        m_lines[pos.key] = existing + QLatin1Char('=') + value;
    } else if (pos.section >= 0) {
        m_lines.insert(pos.end, line);
    } else {
        m_lines.append(QLatin1Char('[') + section.trimmed() + QLatin1Char(']'));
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
