#pragma once

#include <memory>

#include <QDialog>

#include "reports/rapportpage.h"

class QPainter;
class QPrinter;
class QPrintPreviewWidget;

namespace klusvel {

/// The preview of one work-order page. It keeps its own copy of the page taken when it opened, and
/// shows, prints and saves that copy: a report filled meanwhile (another work order, a download)
/// does not change what this window prints. Not modal; it frees itself when closed.
class RapportPreview final : public QDialog {
    Q_OBJECT

public:
    explicit RapportPreview(RapportWaarden pagina, QWidget *parent = nullptr);
    ~RapportPreview() override;

    const RapportWaarden &pagina() const { return m_pagina; }
    QPrintPreviewWidget *previewWidget() const { return m_preview; }

    /// Asks for a printer and prints the page on it; throws Error when it cannot be printed.
    void afdrukken();
    /// Asks for a file name (PDF offered first) and writes the page there.
    void opslaan();

private:
    void tekenOp(QPrinter *printer);
    void tekenPagina(QPainter &painter, const QPrinter &printer) const;

    RapportWaarden m_pagina;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget *m_preview = nullptr;
};

/// Prepares a printer for the page: A4 portrait, the whole sheet addressable (the page sets its
/// own margins).
void zetRapportPrinter(QPrinter &printer);

} // namespace klusvel
