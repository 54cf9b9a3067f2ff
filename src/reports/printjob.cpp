#include "reports/printjob.h"

#include <algorithm>
#include <cmath>

#include <cups/cups.h>

#include <QLineEdit>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTransform>

#include "data/errors.h"
#include "data/globals.h"
#include "data/meldingen.h"

namespace klusvel {

namespace {

/// How long the print system may take to answer whether it runs at all.
constexpr int kConnectTimeoutMs = 5000;

QString cannotPrint(const QString &why) { return QStringLiteral("Er kan niet worden afgedrukt: %1").arg(why); }

/// " (reason)" when the print system gave one.
QString reasonSuffix(const char *reason)
{
    const QString text = QString::fromUtf8(reason ? reason : "").trimmed();
    return text.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(text);
}

/// What the print system says of one printer just before a job goes to it.
struct Destination {
    bool found = false;
    bool accepting = true;
    bool paused = false;
    QString reason;
};

/// The text the printer's owner gave when stopping or refusing it ("Papier op"), if any.
QString stateMessage(const QByteArray &queue)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.constData());
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state-message");
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    ipp_attribute_t *message = response ? ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT) : nullptr;
    const QString text = reasonSuffix(message ? ippGetString(message, 0, nullptr) : nullptr);
    ippDelete(response);
    return text;
}

Destination destination(const QString &printerName)
{
    // A name "queue/instance" names a saved set of options of a queue.
    const QByteArray full = printerName.toUtf8();
    const qsizetype slash = full.indexOf('/');
    const QByteArray queue = slash < 0 ? full : full.left(slash);
    const QByteArray instance = slash < 0 ? QByteArray() : full.mid(slash + 1);
    Destination d;
    cups_dest_t *dest =
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), instance.isEmpty() ? nullptr : instance.constData());
    if (!dest)
        return d;
    d.found = true;
    const char *accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    d.accepting = !accepting || qstrcmp(accepting, "false") != 0;
    const char *state = cupsGetOption("printer-state", dest->num_options, dest->options);
    d.paused = state && qstrcmp(state, "5") == 0; // IPP_PSTATE_STOPPED
    if (!d.accepting)
        d.reason = stateMessage(queue);
    cupsFreeDests(1, dest);
    return d;
}

/// The paper a queue prints on unless told otherwise, or an invalid size when the print system
/// does not say.
QPageSize defaultPaper(const QString &printerName)
{
    const QByteArray queue = printerName.toUtf8().split('/').constFirst();
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), nullptr);
    if (!dest)
        return {};
    QPageSize paper;
    if (cups_dinfo_t *info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        cups_size_t size{};
        if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &size) && size.width > 0 && size.length > 0)
            paper = QPageSize(QSizeF(size.width / 100.0, size.length / 100.0), QPageSize::Millimeter);
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return paper;
}

bool samePaper(const QPageSize &a, const QPageSize &b)
{
    if (!a.isValid() || !b.isValid())
        return false;
    // Within a point: the print system rounds its sizes to hundredths of a millimetre.
    const QSizeF d = a.size(QPageSize::Point) - b.size(QPageSize::Point);
    return std::abs(d.width()) < 1.5 && std::abs(d.height()) < 1.5;
}

/// Puts the report's own paper back where the print dialog changed it only because the chosen
/// printer has another default: a report is laid out for its paper, and printing it on another
/// cuts it. A paper the user chose in the dialog stays; the page is then fitted onto it.
void keepReportPaper(QPrinter &printer, const QPageLayout &report)
{
    const QPageSize chosen = printer.pageLayout().pageSize();
    if (samePaper(chosen, report.pageSize()) && printer.pageLayout().orientation() == report.orientation())
        return;
    const bool byPrinter =
        printer.outputFormat() != QPrinter::NativeFormat || samePaper(chosen, defaultPaper(printer.printerName()));
    if (byPrinter || samePaper(chosen, report.pageSize()))
        setReportPage(printer, report.pageSize(), report.orientation());
}

/// Maps the report's sheet, at the printer's resolution, onto the printer's sheet: one to one when
/// the papers agree, otherwise scaled down whole and centred.
QTransform fitOnPaper(const QPrinter &printer, const QPageLayout &report)
{
    const double dotsPerPoint = printer.resolution() / 72.0;
    const QSizeF own = report.fullRect(QPageLayout::Point).size() * dotsPerPoint;
    const QSizeF paper = printer.paperRect(QPrinter::DevicePixel).size();
    if (own.isEmpty() || paper.isEmpty())
        return {};
    const double scale = std::min({1.0, paper.width() / own.width(), paper.height() / own.height()});
    QTransform fit;
    fit.translate((paper.width() - own.width() * scale) / 2, (paper.height() - own.height() * scale) / 2);
    fit.scale(scale, scale);
    return fit;
}

/// Whether the print system answers at all.
bool printSystemAnswers()
{
    http_t *http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr);
    if (!http)
        return false;
    httpClose(http);
    return true;
}

const QString kNoPrintSystem =
    QStringLiteral("het afdruksysteem (CUPS) antwoordt niet. Start de printerservice, of sla "
                   "het rapport op als PDF.");

} // namespace

void setReportPage(QPrinter &printer, const QPageSize &size, QPageLayout::Orientation orientation)
{
    printer.setFullPage(true);
    printer.setPageSize(size);
    printer.setPageOrientation(orientation);
}

QString noPrinterReason()
{
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    cupsFreeDests(count, dests);
    if (count > 0)
        return {};
    // No printer: because the print system does not answer, or because it has none.
    if (!printSystemAnswers())
        return cannotPrint(kNoPrintSystem);
    return cannotPrint(QStringLiteral("er is geen printer ingesteld. Voeg een printer toe in de printerinstellingen "
                                      "van het systeem, of sla het rapport op als PDF."));
}

bool printPages(QWidget *parent, QPrinter &printer, int pageCount, int currentPage, const PaintPage &paint)
{
    if (const QString why = noPrinterReason(); !why.isEmpty())
        throw Error(why);

    const QPageLayout report = printer.pageLayout();
    printer.setFromTo(1, pageCount);
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    // "Print to file" proposes the report's own name in the export folder.
    if (auto *file = dialog.findChild<QLineEdit *>(QStringLiteral("filename"));
        file && !printer.docName().isEmpty() && !paths().Exportpad.isEmpty())
        file->setText(paths().Exportpad + printer.docName() + QStringLiteral(".pdf"));
    dialog.setMinMax(1, pageCount);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, pageCount > 1);
    if (dialog.exec() != QDialog::Accepted)
        return false;

    int from = 1;
    int to = pageCount;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::clamp(printer.fromPage(), 1, pageCount);
        to = std::clamp(printer.toPage() > 0 ? printer.toPage() : pageCount, from, pageCount);
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        from = to = std::clamp(currentPage + 1, 1, pageCount);
    }

    // A real printer (not the dialog's "print to file"): is it there, and does it take jobs? Asked
    // last thing before printing, this also leaves the print system's last answer at "fine", so
    // that what it says after the job went is the job's own answer.
    const bool toPrintSystem = printer.outputFormat() == QPrinter::NativeFormat;
    const QString name = printer.printerName();
    Destination dest;
    if (toPrintSystem) {
        dest = destination(name);
        // Not found: gone from the print system, or the print system itself stopped meanwhile.
        if (!dest.found)
            throw Error(cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || !printSystemAnswers()
                            ? cannotPrint(kNoPrintSystem)
                            : cannotPrint(QStringLiteral("de printer \"%1\" bestaat niet (meer).").arg(name)));
        if (!dest.accepting)
            throw Error(cannotPrint(QStringLiteral("de printer \"%1\" neemt geen afdrukopdrachten aan%2. Kies een "
                                                   "andere printer, of probeer het later opnieuw.")
                                        .arg(name, dest.reason)));
    }

    keepReportPaper(printer, report);
    const QTransform fit = fitOnPaper(printer, report);
    QPainter painter;
    if (!painter.begin(&printer))
        throw Error(QStringLiteral("Afdrukken op \"%1\" is mislukt: de printer kan niet worden geopend.")
                        .arg(name.isEmpty() ? printer.outputFileName() : name));
    for (int page = from; page <= to; ++page) {
        if (page > from && !printer.newPage())
            break;
        painter.save();
        painter.setTransform(fit, true);
        paint(painter, page - 1);
        painter.restore();
    }
    // Closing the painter hands the job to the print system; Qt keeps its answer to itself.
    const bool ended = painter.end();
    if (!ended || printer.printerState() == QPrinter::Error)
        throw Error(QStringLiteral("Afdrukken op \"%1\" is mislukt.").arg(name));
    if (toPrintSystem && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        throw Error(
            QStringLiteral("Afdrukken op \"%1\" is mislukt: %2").arg(name, QString::fromUtf8(cupsLastErrorString())));
    if (toPrintSystem && dest.paused)
        Toon_Melding(QStringLiteral("De printer \"%1\" is gepauzeerd: de afdruk wacht in de wachtrij tot de printer "
                                    "weer wordt gestart.")
                         .arg(name));
    return true;
}

} // namespace klusvel
