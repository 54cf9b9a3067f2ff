#pragma once

#include <functional>

#include <QPageLayout>
#include <QString>

class QPainter;
class QPrinter;
class QWidget;

namespace klusvel {

/// Paints page `page` (counted from 0) of a report onto a painter that is open on the printer, the
/// report's own sheet in the printer's device pixels (its page size at printer.resolution()),
/// whatever paper the job ends up on.
using PaintPage = std::function<void(QPainter &painter, int page)>;

/// Prints a report of `pageCount` pages the way an office user expects: says plainly when there is
/// no printer to print on, shows the print dialog on the printer the desktop names as default (the
/// page range, the current page and the copies offered there), paints the pages asked for, and
/// checks with the print system that the job was taken. Set the report's page on `printer` first
/// (setReportPage) and its name (QPrinter::setDocName: the job's name in the queue, and the file
/// "print to file" proposes in the export folder): the job asks for that paper whatever the printer's default; a paper
/// the user chooses in the dialog gets the page scaled down whole onto it. Returns false when the user cancelled.
/// Throws Error, with a Dutch text, when there is no printer or the printer cannot take the job;
/// the caller's window stays as it was.
bool printPages(QWidget *parent, QPrinter &printer, int pageCount, int currentPage, const PaintPage &paint);

/// Sets a printer to a report's page: its paper size and orientation, the whole sheet addressable
/// (the report keeps its own margins). A real printer keeps its hardware margins: a page layout
/// with none would be refused whole, orientation and all.
void setReportPage(QPrinter &printer, const QPageSize &size, QPageLayout::Orientation orientation);

/// Why nothing can be printed at all (the print system is not running, or it has no printer), or
/// an empty text when there is a printer.
QString noPrinterReason();

} // namespace klusvel
