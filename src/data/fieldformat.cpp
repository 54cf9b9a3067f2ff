#include "data/fieldformat.h"

#include "data/dataset.h"
#include "data/errors.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include <QRegularExpression>

namespace klusvel {

using namespace Qt::StringLiterals;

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
    // The C++ conversions: the C library's own would follow the desktop's decimal comma.
    std::array<char, 64> buf{};
    const auto written =
        std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value), std::chars_format::scientific, 14);
    const std::string_view text(buf.data(), static_cast<std::size_t>(written.ptr - buf.data())); // d.ddde±XX
    const std::size_t e = text.find('e');
    std::string digits;
    for (const char c : text.substr(0, e)) {
        if (c != '.')
            digits += c;
    }
    int exponent = 0;
    const std::string_view exponentText = text.substr(e + 1 + (text.at(e + 1) == '+' ? 1 : 0));
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    const int keep = exponent + 1 + decimals; // digits before the cut
    if (keep >= static_cast<int>(digits.size()))
        return value;
    if (keep < 0)
        return 0.0; // below half of the last place
    std::string kept = digits.substr(0, static_cast<std::size_t>(keep));
    bool carry = digits.at(static_cast<std::size_t>(keep)) >= '5';
    for (auto i = kept.rbegin(); carry && i != kept.rend(); ++i) {
        if (*i == '9') {
            *i = '0';
        } else {
            ++*i;
            carry = false;
        }
    }
    int scale = exponent + 1;
    if (carry) {
        kept.insert(kept.begin(), '1');
        ++scale;
    }
    // kept holds the digits of 0.kept × 10^scale.
    const std::string roundedText = "0." + (kept.empty() ? std::string("0") : kept) + 'e' + std::to_string(scale);
    double rounded = 0.0;
    std::from_chars(roundedText.data(), roundedText.data() + roundedText.size(), rounded);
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
    const QString t = text.trimmed();
    const QLocale locale = processNumberLocale();
    const QString group = locale.groupSeparator();
    const QString point = QRegularExpression::escape(locale.decimalPoint());
    const QString groupPattern = QRegularExpression::escape(group);
    // Sign, whole part (with or without thousands separators in their places), fraction.
    QRegularExpressionMatch m =
        QRegularExpression(u"^([+-]?)(\\d*|[1-9]\\d{0,2}(?:%2\\d{3})+)(?:%1(\\d*))?$"_s.arg(point, groupPattern))
            .match(t);
    if (!m.hasMatch()) {
        // A single thousands separator without a decimal sign where it cannot be one (not followed
        // by exactly three digits, or after a leading 0) is a decimal point, as the decimal key of
        // a number pad types it on many keyboards: "12.50" is twelve and a half, never 1250.
        m = QRegularExpression(u"^([+-]?)(\\d*)%1(\\d*)$"_s.arg(groupPattern)).match(t);
        if (group.isEmpty() || !m.hasMatch())
            return std::nullopt;
    }
    const QString whole = m.captured(2).remove(group);
    const QString fraction = m.captured(3);
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    bool ok = false;
    // QString's own conversion reads this C form whatever the desktop's locale.
    const QString cForm = m.captured(1) + (whole.isEmpty() ? u"0"_s : whole) + u'.' + fraction + u'0';
    const double d = cForm.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

} // namespace klusvel
