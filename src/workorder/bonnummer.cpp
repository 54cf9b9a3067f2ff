#include "workorder/bonnummer.h"

#include <QVariant>

#include "data/dataset.h"

namespace klusvel {

namespace {

const QString kIntdev = QStringLiteral("intdev");
const QString kIntbon = QStringLiteral("intbon");
const QString kBonnr = QStringLiteral("bonnr");

// A text read as one whole integer; anything else (a letter, a blank before or after the digits,
// an empty text, a number too large) gives 0.
qint64 alsGetal(const QString &tekst)
{
    // toInt would step over blanks around the digits; "3-7 " is no running number 7.
    if (tekst.isEmpty() || tekst.front().isSpace() || tekst.back().isSpace())
        return 0;
    bool ok = false;
    const int v = tekst.toInt(&ok);
    return ok ? v : 0;
}

// Keeps the number dataset open only for the length of one proposal: it must see every work order
// posted until then and nothing of it may linger between proposals.
class OpenDevBonNr {
public:
    OpenDevBonNr(Dataset &table, const FilterCondition &conditie) : m_table(table)
    {
        m_table.close();
        m_table.setFilter({conditie});
        m_table.setFiltered(true);
        m_table.open();
    }
    ~OpenDevBonNr()
    {
        m_table.close();
        m_table.setFilter({});
        m_table.setFiltered(false);
    }
    OpenDevBonNr(const OpenDevBonNr &) = delete;
    OpenDevBonNr &operator=(const OpenDevBonNr &) = delete;

private:
    Dataset &m_table;
};

} // namespace

QString Nulstring(int k) { return k > 0 ? QString(k, u'0') : QString(); }

void check_dev_en_bonnr(Dataset &bon, const BonnrRegels &regels)
{
    const QString s = bon.asString(kBonnr);
    const qint64 intbon = bon.asInteger(kIntbon);
    if (regels.methode == 0) {
        const int p = static_cast<int>(s.indexOf(u'-')) + 1;
        if (p < 1)
            return;
        const qint64 dev = alsGetal(s.left(p - 1));
        const qint64 nr = alsGetal(s.mid(p, std::max(0, kBonnrLengte - p)));
        // The device part is written also when only it changed: otherwise the work order keeps
        // counting for its old device and the next proposal for the new one offers its number again.
        if (nr > 0 && (nr != intbon || dev != bon.asInteger(kIntdev))) {
            bon.setValue(kIntdev, dev);
            bon.setValue(kIntbon, nr);
        }
    } else if (regels.methode == 1) {
        const QString &prefix = regels.prefix;
        if (prefix.isEmpty() || !s.startsWith(prefix, Qt::CaseSensitive))
            return;
        const int len = static_cast<int>(prefix.size());
        const qint64 nr = alsGetal(s.mid(len, std::max(0, kBonnrLengte - len)));
        if (nr > 0 && nr != intbon)
            bon.setValue(kIntbon, nr);
    }
}

int Niet_Gebruikt_Nr(Dataset &devBonNr, int n)
{
    // The running numbers of the whole list in one read: stepping the dataset back row by row would
    // load every column of each work order on the way down.
    const std::vector<QVariant> nummers = devBonNr.columnValues(devBonNr.checkedFieldIndex(kIntbon));
    const int start = std::min(devBonNr.currentRow(), static_cast<int>(nummers.size()) - 1);
    for (int row = start; row >= 0; --row) {
        const qint64 c = nummers[static_cast<std::size_t>(row)].toLongLong();
        if (n - 1 > c)
            return n - 1;
        n = static_cast<int>(c);
    }
    return 0;
}

std::optional<QString> voorstelBonnr(Dataset &devBonNr, const BonnrRegels &regels, const QString &veldTekst)
{
    if (regels.methode != 0 && regels.methode != 1)
        return std::nullopt;
    const bool standaard = regels.methode == 0;
    const qint64 dev = standaard ? alsGetal(veldTekst) : 0;
    const QString begin = standaard ? QString::number(dev) + u'-' : regels.prefix;
    const FilterCondition conditie = standaard
                                         ? FilterCondition{kIntdev, FilterCondition::Op::Equal, dev}
                                         : FilterCondition{kBonnr, FilterCondition::Op::BeginsWith, regels.prefix};

    OpenDevBonNr open(devBonNr, conditie);
    devBonNr.last();
    int n = devBonNr.isEmpty() ? 1 : static_cast<int>(devBonNr.asInteger(kIntbon)) + 1;
    if (regels.ontbrekend) {
        const int v = Niet_Gebruikt_Nr(devBonNr, n);
        if (v > 0)
            n = v;
    }
    const QString nr = QString::number(n);
    if (regels.vasteLengte)
        return begin + Nulstring(kBonnrLengte - static_cast<int>(begin.size()) - static_cast<int>(nr.size())) + nr;
    return begin + nr;
}

} // namespace klusvel
