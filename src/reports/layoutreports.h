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

/// Loads a layout and prepares its run. A missing layout gives null and shows nothing; one that
/// cannot be read or used (damaged, too large, unknown names, a script that does not compile)
/// throws Error naming the file and the reason, for the standard error box.
std::unique_ptr<rpt::Report> openReport(const QString &path, const rpt::Environment &env);

/// Opens the preview of a layout; null when there is no layout file (Error as openReport).
TFPreview *previewLayout(const QString &path, const rpt::Environment &env, QWidget *parent);

/// Writes the report of a layout to `pdfPath`, replacing a file of that name. False when there is
/// no layout file; throws Error when the layout cannot be used or the file cannot be written.
/// Scripts that had to be interrupted are named in one message afterwards.
bool exportLayout(const QString &path, const rpt::Environment &env, const QString &pdfPath,
                  const rpt::Report::Progress &progress = {});

/// The message on the scripts of a run that were interrupted; empty when there were none.
QString stoppedScriptsMessage(const QString &layoutName, const rpt::Report &report);

} // namespace klusvel
