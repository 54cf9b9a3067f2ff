#pragma once

#include <memory>

#include <QMainWindow>

#include "reports/reportengine.h"

class QLabel;
class QScrollArea;
class QTimer;

namespace klusvel {

/// The preview of a layout report: a window of its own that stays open beside the main window,
/// maximised, with page navigation, zoom, printing and saving as PDF. The first page shows as soon
/// as it is laid out; the rest follow without holding up the program.
class TFPreview final : public QMainWindow {
    Q_OBJECT

public:
    TFPreview(std::unique_ptr<rpt::Report> report, const QString &title, QWidget *parent = nullptr);
    ~TFPreview() override;

    rpt::Report &report() { return *m_report; }
    int currentPage() const { return m_page; }
    double zoom() const { return m_zoom; }
    void showPage(int page);
    void setZoom(double zoom);
    /// Lays out the pages still to come.
    void finishLayout();
    void print();
    void saveAsPdf(const QString &path);

private:
    void layOutMore();
    void render();
    void updateControls();
    /// Once the last page is done: names the scripts that had to be interrupted, once.
    void tellStoppedScripts();

    std::unique_ptr<rpt::Report> m_report;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_canvas = nullptr;
    QLabel *m_pageLabel = nullptr;
    QTimer *m_layoutTimer = nullptr;
    int m_page = 0;
    double m_zoom = 1.0;
    bool m_stoppedTold = false;
};

} // namespace klusvel
