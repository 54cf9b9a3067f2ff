#pragma once

// Damaged copies of a workbook for the runs that check a damaged file never takes the program
// down: bytes changed, cut off, wiped, repeated or put in.

#include <QByteArray>
#include <QRandomGenerator>

namespace klusvel::test {

inline QByteArray mutateWorkbook(const QByteArray &original, QRandomGenerator &random)
{
    QByteArray bytes = original;
    if (bytes.isEmpty())
        return bytes;
    const auto at = [&] { return static_cast<qsizetype>(random.bounded(static_cast<quint32>(bytes.size()))); };
    switch (random.bounded(5)) {
    case 0: // a few bytes changed
        for (int n = 1 + static_cast<int>(random.bounded(8)); n > 0; --n)
            bytes[at()] = static_cast<char>(random.bounded(256));
        break;
    case 1: // cut off
        bytes.truncate(at());
        break;
    case 2: { // a stretch wiped
        const qsizetype from = at();
        const char fill = random.bounded(2) ? '\0' : '\xFF';
        for (qsizetype i = from; i < std::min(bytes.size(), from + 1 + random.bounded(64)); ++i)
            bytes[i] = fill;
        break;
    }
    case 3: { // a stretch repeated
        const qsizetype from = at();
        bytes.insert(from, bytes.mid(from, 1 + random.bounded(256)));
        break;
    }
    default: { // bytes put in
        QByteArray noise(1 + random.bounded(32), '\0');
        for (char &c : noise)
            c = static_cast<char>(random.bounded(256));
        bytes.insert(at(), noise);
        break;
    }
    }
    return bytes;
}

} // namespace klusvel::test
