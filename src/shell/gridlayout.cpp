#include "shell/gridlayout.h"

#include <array>
#include <utility>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "data/errors.h"
#include "data/globals.h"
#include <QDir>

#include "data/savefile.h"
#include "shell/klusvel.h"
#include "shell/listpanel.h"
#include "shell/tfmain.h"
#include "widgets/tcrdbgrid.h"

namespace klusvel {

namespace {

constexpr int kLayoutVersion = 1;
constexpr int kMaxColumnWidth = 10000;
constexpr qint64 kMaxLayoutBytes = 1024 * 1024;
const QString kFormatName = QStringLiteral("klusvel-grid-layout");

} // namespace

QByteArray gridLayoutToBytes(const std::vector<GridColumn> &columns)
{
    QJsonArray list;
    for (const GridColumn &c : columns)
        list.append(QJsonObject{{QStringLiteral("field"), c.field},
                                {QStringLiteral("title"), c.title},
                                {QStringLiteral("width"), c.width}});
    const QJsonObject root{{QStringLiteral("format"), kFormatName},
                           {QStringLiteral("version"), kLayoutVersion},
                           {QStringLiteral("columns"), list}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<std::vector<GridColumn>> gridLayoutFromBytes(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != kFormatName ||
        root.value(QStringLiteral("version")).toInt(-1) != kLayoutVersion)
        return std::nullopt;
    const QJsonValue list = root.value(QStringLiteral("columns"));
    if (!list.isArray() || list.toArray().isEmpty())
        return std::nullopt;
    std::vector<GridColumn> columns;
    for (const QJsonValue &v : list.toArray()) {
        if (!v.isObject())
            return std::nullopt;
        const QJsonObject o = v.toObject();
        const QJsonValue field = o.value(QStringLiteral("field"));
        const QJsonValue title = o.value(QStringLiteral("title"));
        const QJsonValue width = o.value(QStringLiteral("width"));
        if (!field.isString() || field.toString().isEmpty() || !title.isString() || !width.isDouble())
            return std::nullopt;
        const int w = width.toInt(-1);
        if (w < 0 || w > kMaxColumnWidth)
            return std::nullopt;
        columns.push_back(GridColumn{field.toString(), title.toString(), w});
    }
    return columns;
}

bool loadGridLayout(TCRDBGrid &grid, const QString &path)
{
    QFile file(path);
    // A layout is a few kilobytes; anything far larger is not one of ours, and parsing it would
    // hold up the start.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxLayoutBytes)
        return false;
    const std::optional<std::vector<GridColumn>> columns = gridLayoutFromBytes(file.readAll());
    if (!columns)
        return false;
    const Dataset *ds = grid.dataset();
    if (!ds)
        return false;
    // Each field at most once, where it first appears: a grid of the table's columns, however
    // many a file lists. Thousands of columns made of a few dozen fields would make every paint,
    // and the saving at the close, take seconds.
    std::vector<GridColumn> shown;
    QSet<QString> seen;
    for (const GridColumn &c : *columns) {
        if (!ds->hasField(c.field))
            return false;
        const QString key = c.field.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        shown.push_back(c);
    }
    grid.setColumns(shown);
    return true;
}

void saveGridLayout(const TCRDBGrid &grid, const QString &path)
{
    const QString why = tryWriteWholeFile(path, gridLayoutToBytes(grid.columns()));
    if (!why.isEmpty())
        throw Error(QStringLiteral("De lijstindeling %1 kan niet opgeslagen worden: %2.")
                        .arg(QDir::toNativeSeparators(path), why));
}

namespace {

/// The three list grids of the main window with their layout files, in load and save order.
std::array<std::pair<TCRDBGrid *, QString>, 3> mainWindowGrids()
{
    return {{
        {&startup().FMain->klusvelPanel().grid(), kGridLayoutKlusvel},
        {&startup().FMain->opdrachtgeverPanel().grid(), kGridLayoutOpdrachtgever},
        {&startup().FMain->onderdeelPanel().grid(), kGridLayoutOnderdeel},
    }};
}

} // namespace

void Init_DBGrids()
{
    // A layout file that can't be used leaves its grid with the default columns; nothing is shown.
    for (const auto &[grid, file] : mainWindowGrids()) {
        if (grid)
            loadGridLayout(*grid, paths().Datapad + file);
    }
}

void Exit_DBGrids()
{
    for (const auto &[grid, file] : mainWindowGrids()) {
        if (grid)
            saveGridLayout(*grid, paths().Datapad + file);
    }
}

} // namespace klusvel
