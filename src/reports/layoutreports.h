#pragma once

#include <memory>

#include <QString>

#include "reports/reportengine.h"

class QWidget;

namespace klusvel {

class TFPreview;

/// The file for a layout named `name` in `folder`: the file of that name whatever the case of its
/// extension (the program names "….qr2", the designer saves "….QR2"), or the name as given when
/// there is none.
QString layoutPath(const QString &folder, const QString &name);

/// Loads a layout and prepares its run. A layout that is missing or cannot be used gives null,
/// shows nothing and says why on standard error.
std::unique_ptr<rpt::Report> openReport(const QString &path, const rpt::Environment &env);

/// Opens the preview of a layout; null when the layout could not be loaded.
TFPreview *previewLayout(const QString &path, const rpt::Environment &env, QWidget *parent);

/// Writes the report of a layout to `pdfPath`, replacing a file of that name. False when the
/// layout could not be loaded; throws Error when the file cannot be written.
bool exportLayout(const QString &path, const rpt::Environment &env, const QString &pdfPath);

} // namespace klusvel
