#pragma once

// How field values are written as text and numbers read back, in the process number format:
// the same for the dataset's display text, the lists and the edit fields.

#include <optional>

#include <QLocale>
#include <QString>
#include <QVariant>

namespace klusvel {

struct FieldDef;

/// The process number format (the start-up makes it decimal comma and "." thousands separator).
QLocale processNumberLocale();
/// A field value as a list shows it: the display format ("#,##0.00") applied in the process number
/// format, other numbers without grouping, Booleans as "True"/"False", binary fields empty.
/// The same rules as Dataset::displayText, for any row of the list.
QString formatFieldValue(const FieldDef &def, const QVariant &value);
/// A number typed in the process number format ("1.250,5", "1250,50", "-3"). Thousands separators
/// count only in their places ("1.250" is 1250); a single "." that cannot be one, without a decimal
/// comma ("12.50", "0.125"), is the decimal point. Empty for text that is not a number, such as
/// "1.25.0" or "12.5,0". The same whatever the desktop's locale.
std::optional<double> parseProcessNumber(const QString &text);

} // namespace klusvel
