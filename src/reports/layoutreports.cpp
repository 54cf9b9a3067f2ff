#include "reports/layoutreports.h"

#include <cstdio>

#include <QDir>
#include <QFileInfo>

#include "data/errors.h"
#include "reports/tfpreview.h"

namespace klusvel {

QString layoutPath(const QString &folder, const QString &name)
{
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QString exact = folder + name;
    if (QFileInfo::exists(exact))
        return exact;
    const QStringList matches = dir.entryList({name}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &m : matches)
        if (m.compare(name, Qt::CaseInsensitive) == 0)
            return folder + m;
    return exact;
}

std::unique_ptr<rpt::Report> openReport(const QString &path, const rpt::Environment &env)
{
    try {
        return std::make_unique<rpt::Report>(rpt::loadLayout(path), env);
    } catch (const Error &e) {
        std::fprintf(stderr, "klusvel: report layout not used: %s\n", e.what());
        return nullptr;
    }
}

TFPreview *previewLayout(const QString &path, const rpt::Environment &env, QWidget *parent)
{
    std::unique_ptr<rpt::Report> report = openReport(path, env);
    if (!report)
        return nullptr;
    auto *preview = new TFPreview(std::move(report), QFileInfo(path).fileName(), parent);
    preview->showMaximized();
    return preview;
}

bool exportLayout(const QString &path, const rpt::Environment &env, const QString &pdfPath)
{
    std::unique_ptr<rpt::Report> report = openReport(path, env);
    if (!report)
        return false;
    report->writePdf(pdfPath);
    return true;
}

} // namespace klusvel
