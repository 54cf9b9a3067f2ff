/*
 * Shows one work-order page in a non-modal preview window, from the copy of the page that the
 * dialog took when it was built. The preview widget draws that copy through tekenOp each time it
 * asks for a repaint, on a printer owned by the dialog and set to A4 portrait. Printing and saving
 * as PDF work from the same copy: printing uses a fresh printer of its own, and saving writes the
 * file through writeRapportPdf.
 */
#include "reports/rapportpreview.h"

#include <QFileDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

#include "reports/printjob.h"
#include "widgets/standarderror.h"

namespace klusvel {

void zetRapportPrinter(QPrinter &printer) { setReportPage(printer, QPageSize(QPageSize::A4), QPageLayout::Portrait); }

RapportPreview::RapportPreview(RapportWaarden pagina, QWidget *parent) : QDialog(parent), m_pagina(std::move(pagina))
{
    setObjectName(QStringLiteral("RapportPreview"));
    setWindowTitle(QStringLiteral("Klusvel ") + m_pagina.bonnr);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowMinimizeButtonHint);
    setModal(false);

    // The preview widget gets this printer and lays its page out to the printer's settings, so the
    // paper size is set here, before the widget is built.
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    zetRapportPrinter(*m_printer);

    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("ToolBarPreview"));
    m_preview = new QPrintPreviewWidget(m_printer.get(), this);
    m_preview->setObjectName(QStringLiteral("PreviewWidget"));
    m_preview->setZoomMode(QPrintPreviewWidget::FitInView);
    // The widget calls tekenOp each time it renders the preview again, and tekenOp repaints from
    // m_pagina.
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &RapportPreview::tekenOp);

    // Every toolbar action gets an object name, and its slot is passed through guard with this
    // dialog.
    auto add = [&](const QString &name, const QString &text, auto slot) {
        QAction *action = toolbar->addAction(text, this, guard(this, slot));
        action->setObjectName(name);
        return action;
    };
    add(QStringLiteral("ActionHelePagina"), QStringLiteral("Hele pagina"),
        [this] { m_preview->setZoomMode(QPrintPreviewWidget::FitInView); });
    add(QStringLiteral("ActionInzoomen"), QStringLiteral("Inzoomen"), [this] { m_preview->zoomIn(); });
    add(QStringLiteral("ActionUitzoomen"), QStringLiteral("Uitzoomen"), [this] { m_preview->zoomOut(); });
    toolbar->addSeparator();
    add(QStringLiteral("ActionAfdrukken"), QStringLiteral("Afdrukken"), [this] { afdrukken(); });
    add(QStringLiteral("ActionOpslaan"), QStringLiteral("Opslaan als PDF"), [this] { opslaan(); });
    toolbar->addSeparator();
    add(QStringLiteral("ActionSluiten"), QStringLiteral("Sluiten"), [this] { close(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(m_preview, 1);
}

RapportPreview::~RapportPreview() = default;

void RapportPreview::tekenOp(QPrinter *printer)
{
    QPainter painter(printer);
    tekenPagina(painter, *printer);
}

void RapportPreview::tekenPagina(QPainter &painter, const QPrinter &printer) const
{
    // The rectangle starts at (0,0) and has the sheet's full size in device pixels, because the
    // page draws its own margins.
    const QRectF sheet = printer.paperRect(QPrinter::DevicePixel);
    paintRapport(painter, QRectF(0, 0, sheet.width(), sheet.height()), m_pagina);
}

void RapportPreview::afdrukken()
{
    QPrinter printer(QPrinter::HighResolution);
    zetRapportPrinter(printer);
    printer.setDocName(QStringLiteral("klusvel") + m_pagina.bonnr);
    printPages(this, printer, 1, 0, [this, &printer](QPainter &painter, int) {
        // A4 measures about 595 x 842 points; at 1200 dpi the factor is 1200/72 ≈ 16.67, which
        // gives a rectangle of about 9921 x 14031 device pixels.
        const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point) * (printer.resolution() / 72.0);
        paintRapport(painter, QRectF(QPointF(), a4), m_pagina);
    });
}

void RapportPreview::opslaan()
{
    QFileDialog dialog(this, QStringLiteral("Opslaan"), QString(),
                       QStringLiteral("PDF-bestand (*.pdf);;Alle bestanden (*)"));
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension still gets ".pdf".
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(QStringLiteral("klusvel") + m_pagina.bonnr + QStringLiteral(".pdf"));
    // Nothing is written when the user cancels or chooses no file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    writeRapportPdf(dialog.selectedFiles().constFirst(), m_pagina);
}

} // namespace klusvel
