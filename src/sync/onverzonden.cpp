/*
 * Keeps the records that still have to reach a device, mirrored in a tab-separated text file in
 * the data folder. Every public method first calls follow(), which rereads the file only when
 * nothing was loaded yet or the data folder changed. add and remove write the whole list back
 * after a change, and forget deletes the file. Without a data folder the path is empty, so reading
 * yields nothing and saving is skipped.
 */
#include "sync/onverzonden.h"

#include <algorithm>
#include <cstdio>

#include <QFile>

#include "data/globals.h"
#include "data/savefile.h"
#include "sync/servertables.h"

using namespace Qt::StringLiterals;

namespace klusvel {

namespace {

QString listPath()
{
    const QString data = paths().Datapad;
    // An empty data folder gives an empty path, which readList and save take as "memory only".
    return data.isEmpty() ? QString() : data + u"onverzonden.txt"_s;
}

bool knownPrefix(const QString &p) { return p == u"kl" || p == u"og" || p == u"od"; }

std::vector<Onverzonden> readList(const QString &path)
{
    std::vector<Onverzonden> entries;
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return entries;
    while (!f.atEnd()) {
        // Each line is prefix, id and device split by tabs; a line with another field count, an
        // unknown prefix, an empty id or a device outside 1..kMaxDevices is skipped, so
        // "kl\t12\t0" is dropped.
        const QStringList parts = QString::fromUtf8(f.readLine()).trimmed().split(u'\t');
        if (parts.size() != 3)
            continue;
        bool ok = false;
        const int device = parts[2].toInt(&ok);
        if (ok && knownPrefix(parts[0]) && !parts[1].isEmpty() && device >= 1 && device <= kMaxDevices)
            entries.push_back({parts[0], parts[1], device});
    }
    return entries;
}

} // namespace

void OnverzondenLijst::follow()
{
    const QString path = listPath();
    // With the same path already loaded the list in memory stays, so entries whose save failed are
    // kept for this run.
    if (m_loaded && path == m_path)
        return;
    m_path = path;
    m_entries = readList(path);
    m_loaded = true;
}

void OnverzondenLijst::save()
{
    if (m_path.isEmpty())
        return;
    QByteArray bytes;
    for (const Onverzonden &e : m_entries)
        bytes += (e.prefix + u'\t' + e.id + u'\t' + QString::number(e.device) + u'\n').toUtf8();
    // The list in memory still goes out in this run; only a restart before then would forget it.
    if (const QString why = tryWriteWholeFile(m_path, bytes); !why.isEmpty())
        std::fprintf(stderr, "Klusvel DeskTop: %s: %s\n", qPrintable(m_path), qPrintable(why));
}

void OnverzondenLijst::add(const RecordKind &kind, const QString &id, const QList<int> &devices)
{
    follow();
    bool changed = false;
    for (int device : devices) {
        const Onverzonden e{kind.prefix, id, device};
        // An entry already present is not added again: adding the same id and device twice leaves
        // one entry and writes nothing.
        if (std::find(m_entries.begin(), m_entries.end(), e) == m_entries.end()) {
            m_entries.push_back(e);
            changed = true;
        }
    }
    if (changed)
        save();
}

void OnverzondenLijst::remove(const Onverzonden &entry)
{
    follow();
    const auto it = std::find(m_entries.begin(), m_entries.end(), entry);
    if (it == m_entries.end())
        return;
    m_entries.erase(it);
    save();
}

bool OnverzondenLijst::contains(const Onverzonden &entry)
{
    follow();
    return std::find(m_entries.begin(), m_entries.end(), entry) != m_entries.end();
}

bool OnverzondenLijst::isEmpty()
{
    follow();
    return m_entries.empty();
}

std::vector<Onverzonden> OnverzondenLijst::entries()
{
    follow();
    return m_entries;
}

void OnverzondenLijst::forget()
{
    follow();
    m_entries.clear();
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

OnverzondenLijst &onverzonden()
{
    // A function-local static, so every caller shares the one list, built on the first call.
    static OnverzondenLijst lijst;
    return lijst;
}

} // namespace klusvel
