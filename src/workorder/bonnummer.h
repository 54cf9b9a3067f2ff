#pragma once

#include <optional>

#include <QString>

namespace klusvel {

class Dataset;

/// The numbering settings as they stand at the moment of use.
struct BonnrRegels {
    /// 0 "Standaard": device, "-", running number; 1 "Prefix": prefix, running number; any other
    /// value switches the numbering off.
    int methode = 0;
    QString prefix;
    /// Pad with zeros to 15 characters.
    bool vasteLengte = false;
    /// Propose the highest missing running number.
    bool ontbrekend = false;
};

/// Numbers are padded to this many characters, and only this many are read.
inline constexpr int kBonnrLengte = 15;

/// k zeros; empty for k of 0 or less.
QString Nulstring(int k);

/// Splits the number of the work order being posted into `intdev` (method 0) and `intbon`.
/// A number that does not follow the method, or whose running part is not a positive integer,
/// leaves both as they are.
void check_dev_en_bonnr(Dataset &bon, const BonnrRegels &regels);

/// The highest missing running number below n among the rows of `devBonNr` (sorted on `intbon`),
/// walking back from its current row; 0 when there is none. An empty `intbon` counts as 0.
int Niet_Gebruikt_Nr(Dataset &devBonNr, int n);

/// The next number for a work order: opens `devBonNr` (a dataset on the work orders sorted on
/// `intbon`) on the numbers of the device typed in `veldTekst` (method 0) or on those that begin
/// with the prefix (method 1), and closes it again. Nothing for a method other than 0 and 1.
std::optional<QString> voorstelBonnr(Dataset &devBonNr, const BonnrRegels &regels, const QString &veldTekst);

} // namespace klusvel
