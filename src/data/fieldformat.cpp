#include "data/fieldformat.h"

#include "data/dataset.h"
#include "data/errors.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QRegularExpression>

namespace klusvel {

namespace {

/// Number of decimals and thousands grouping of a display format such as "#,##0.00".
struct NumberFormat {
    int decimals = 0;
    bool grouping = false;
};

NumberFormat parseDisplayFormat(const QString &format)
{
    NumberFormat f;
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    f.grouping = format.left(point < 0 ? format.size() : point).contains(QLatin1Char(','));
    if (point >= 0) {
        for (qsizetype i = point + 1; i < format.size(); ++i) {
            if (format.at(i) != QLatin1Char('0') && format.at(i) != QLatin1Char('#'))
                break;
            ++f.decimals;
        }
    }
    return f;
}

/// The value rounded to `decimals` places as a person would round it: from the number as it is
/// written (15 significant digits, so 1.005 is 1.005 and not 1.00499999999999989…), once, half
/// away from zero. Rounding the binary value itself would show 1.005 as 1,00.
double roundAsWritten(double value, int decimals)
{
    if (!std::isfinite(value) || value == 0.0)
        return value;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value)); // d.dddddddddddddde±XX
    QByteArray digits;
    for (const char *c = buf; *c && *c != 'e'; ++c) {
        if (*c != '.')
            digits += *c;
    }
    const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    const int keep = exponent + 1 + decimals; // digits before the cut
    if (keep >= digits.size())
        return value;
    if (keep < 0)
        return 0.0; // below half of the last place
    QByteArray kept = digits.left(keep);
    bool carry = digits.at(keep) >= '5';
    for (qsizetype i = kept.size() - 1; carry && i >= 0; --i) {
        if (kept[i] == '9') {
            kept[i] = '0';
        } else {
            ++kept[i];
            carry = false;
        }
    }
    int scale = exponent + 1;
    if (carry) {
        kept.prepend('1');
        ++scale;
    }
    // kept holds the digits of 0.kept × 10^scale.
    const QByteArray text = "0." + (kept.isEmpty() ? QByteArray("0") : kept) + 'e' + QByteArray::number(scale);
    const double rounded = std::strtod(text.constData(), nullptr);
    // A value that rounds to nothing shows as 0,00, never as -0,00.
    return value < 0 && rounded != 0.0 ? -rounded : rounded;
}

} // namespace

QLocale processNumberLocale() { return QLocale(); }

QString formatFieldValue(const FieldDef &def, const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (def.type) {
    case FieldType::Text:
    case FieldType::Memo:
        return value.toString();
    case FieldType::Integer:
        return QString::number(value.toLongLong());
    case FieldType::Float: {
        const double d = value.toDouble();
        QLocale locale = processNumberLocale();
        if (def.displayFormat.isEmpty()) {
            locale.setNumberOptions(QLocale::OmitGroupSeparator);
            return locale.toString(d, 'g', 15);
        }
        const NumberFormat f = parseDisplayFormat(def.displayFormat);
        if (!f.grouping)
            locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(roundAsWritten(d, f.decimals), 'f', f.decimals);
    }
    case FieldType::Boolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Binary:
        return {};
    }
    return {};
}

std::optional<double> parseProcessNumber(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const QLocale locale = processNumberLocale();
    t.remove(locale.groupSeparator());
    t.replace(locale.decimalPoint(), QStringLiteral("."));
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!number.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

} // namespace klusvel
