#pragma once

#include <functional>

#include <QObject>
#include <QString>

class QLabel;
class QTabWidget;
class QToolButton;
class QWidget;

namespace klusvel {

class Dataset;
class DBNavigator;
class TCRDBGrid;

/// One of the main window's three lists (work orders, clients, parts), built into its host panel:
/// a toolbar across the top (navigator, Reset, Filter, Download, Upload and the inbox badge), the
/// list grid on the left and the page control with the list's tabs on the right. It holds what the
/// three lists do alike: marking every record, deleting the marked ones, the badge's count, and the
/// toolbar's four buttons, whose work the window hands in.
class ListPanel final : public QObject {
    Q_OBJECT

public:
    /// The names that set the lists apart; each control's objectName is made from them as the
    /// window has always named it.
    struct Names {
        QString list; ///< "Klusvel": PanelTb…, DBNavigator…, SBReset…, SBFilter…, CRDBGrid…, PageControl…
        QString transferKind; ///< "Bon": SBDownload…, SBUpload…
        QString shape;        ///< the badge's red shape
        QString badge;        ///< the badge's count
        int pagesWidth;       ///< the page control's fixed width
    };
    /// The work of the toolbar's buttons; each runs through guard().
    struct Commands {
        std::function<void()> reset;
        std::function<void()> filter;
        std::function<void()> download;
        std::function<void()> upload;
    };

    ListPanel(QWidget *host, const Names &names);

    TCRDBGrid &grid() const { return *m_grid; }
    QTabWidget &pages() const { return *m_pages; }
    QLabel &badge() const { return *m_badge; }

    /// Binds the grid and the navigator to the list's table.
    void bind(Dataset &table);
    /// The first field of the list's first tab: where the keyboard goes after the navigator's
    /// Insert, and after its Edit unless it is in one of the list's fields already.
    void setFirstField(QWidget *field) { m_firstField = field; }
    void connectCommands(const Commands &commands);

    /// "Markeer": marks every record of the list, with a progress dialog on a long list.
    void markAll();
    /// "Verwijder": deletes the marked records once the user has said yes.
    void deleteMarked();

    /// Shows a count of waiting rows on a badge; the badge widens for a count that needs more
    /// room than its circle, so every digit stays readable.
    static void showBadgeCount(QLabel *badge, int count);

private:
    QWidget *buildToolbar(QWidget *host, const Names &names);
    void buildPages(QWidget *host, const Names &names);
    void focusRecord(bool keepField);

    Dataset *m_table = nullptr;
    DBNavigator *m_navigator = nullptr;
    QToolButton *m_reset = nullptr;
    QToolButton *m_filter = nullptr;
    QToolButton *m_download = nullptr;
    QToolButton *m_upload = nullptr;
    QLabel *m_badge = nullptr;
    TCRDBGrid *m_grid = nullptr;
    QTabWidget *m_pages = nullptr;
    QWidget *m_firstField = nullptr;
};

} // namespace klusvel
