#include "shell/tfmain_dragdrop.h"

#include <QAbstractItemView>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTableWidget>
#include <QToolButton>

#include "data/globals.h"
#include "data/meldingen.h"
#include "shell/listpanel.h"
#include "shell/tfmain.h"
#include "widgets/standarderror.h"
#include "widgets/tcrdbgrid.h"
#include "workorder/bewerken.h"
#include "workorder/financieelpage.h"
#include "workorder/model.h"
#include "workorder/slepen.h"

namespace klusvel {

namespace {

// A drag begins once the mouse has moved this far with the button held; less stays a click.
constexpr int kDrempel = 5;

Dataset *lijstTabel(SleepBron bron)
{
    switch (bron) {
    case SleepBron::Klusvel:
        return &FGlobals->Bontable;
    case SleepBron::Opdrachtgever:
        return &FGlobals->OpdrachtgeverTable;
    case SleepBron::Onderdeel:
        return &FGlobals->OnderdeelTable;
    case SleepBron::Gebruikt:
    case SleepBron::Benodigd:
        break;
    }
    return nullptr;
}

int lijstVan(SleepBron bron) { return bron == SleepBron::Gebruikt ? kLijstGebruikt : kLijstBenodigd; }

// Starts drags from one grid. A press arms it when it is on something that may be dragged: a record
// row of a list grid (not the empty area below the last row, where no record was pointed at), or a
// part line of a parts grid (a press on the heading keeps the line that was selected). The drag
// starts when the mouse has moved far enough with the left button held.
class SleepStarter final : public QObject {
public:
    SleepStarter(QAbstractItemView *view, SleepBron bron) : QObject(view), m_view(view), m_bron(bron)
    {
        view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto *e = static_cast<QMouseEvent *>(event);
            m_gewapend = e->button() == Qt::LeftButton && kanStarten(e->position().toPoint());
            m_start = e->position().toPoint();
            break;
        }
        case QEvent::MouseMove: {
            const auto *e = static_cast<QMouseEvent *>(event);
            if (!m_gewapend || !(e->buttons() & Qt::LeftButton))
                break;
            const QPoint d = e->position().toPoint() - m_start;
            if (std::max(std::abs(d.x()), std::abs(d.y())) >= kDrempel) {
                m_gewapend = false;
                runGuarded([this] { start(); });
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            m_gewapend = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool kanStarten(const QPoint &pos)
    {
        const QModelIndex index = m_view->indexAt(pos);
        if (lijstTabel(m_bron))
            return index.isValid();
        // The heading row is row 0 of a parts grid; a press there leaves the line selected before.
        m_rij = index.isValid() && index.row() >= 1 ? index.row() : m_view->currentIndex().row();
        return bestaatRegel(lijstVan(m_bron), m_rij);
    }

    void start()
    {
        Sleep sleep{m_bron, 0, sleutelVan(FGlobals->Bontable), QString()};
        if (Dataset *tabel = lijstTabel(m_bron))
            sleep.recordSleutel = sleutelVan(*tabel);
        else
            sleep.rij = m_rij;
        auto *mime = new QMimeData;
        mime->setData(kSleepMime, sleep.naarBytes());
        auto *drag = new QDrag(m_view);
        drag->setMimeData(mime);
        // While the drag runs the polling download waits: it would change the lists the drop works on.
        const SleepBezig bezig;
        if (sleepGestart)
            sleepGestart(*mime);
        drag->exec(Qt::MoveAction);
    }

    QAbstractItemView *m_view;
    SleepBron m_bron;
    bool m_gewapend = false;
    QPoint m_start;
    int m_rij = 0;
};

// Takes drops on one target: answers the drag-over with the acceptance rules and runs the drop.
class SleepDoelFilter final : public QObject {
public:
    SleepDoelFilter(QWidget *widget, SleepDoel doel) : QObject(widget), m_doel(doel)
    {
        widget->setAcceptDrops(true);
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *e = static_cast<QDragMoveEvent *>(event);
            const std::optional<Sleep> sleep = leesSleep(e->mimeData());
            if (sleep && accepteert(m_doel, sleep->bron))
                e->acceptProposedAction();
            else
                e->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto *e = static_cast<QDropEvent *>(event);
            const std::optional<Sleep> sleep = leesSleep(e->mimeData());
            // Judged again on the lists as they are now: they may have changed since the drag-over.
            if (!sleep || !accepteert(m_doel, sleep->bron)) {
                e->ignore();
                return true;
            }
            e->acceptProposedAction();
            runGuarded([&] { laatVallen(*sleep); });
            return true;
        }
        default:
            return false;
        }
    }

private:
    static std::optional<Sleep> leesSleep(const QMimeData *mime)
    {
        if (!mime || !mime->hasFormat(kSleepMime))
            return std::nullopt;
        return Sleep::uitBytes(mime->data(kSleepMime));
    }

    // The work order the drag started on must still be the current one.
    static bool zelfdeBon(const Sleep &sleep)
    {
        Dataset &bon = FGlobals->Bontable;
        if (!eisHuidigeBon(bon))
            return false;
        if (sleutelVan(bon) != sleep.bonSleutel) {
            Toon_Melding(kAndereBon);
            return false;
        }
        return true;
    }

    void laatVallen(const Sleep &sleep) const
    {
        Dataset &bon = FGlobals->Bontable;
        if (Dataset *tabel = lijstTabel(sleep.bron)) {
            if (sleutelVan(*tabel) != sleep.recordSleutel || sleep.recordSleutel.isEmpty()) {
                Toon_Melding(kAnderRecord);
                return;
            }
            if (m_doel == SleepDoel::Trash) {
                // Only the record that was pressed goes, whatever else is marked.
                tabel->remove();
                return;
            }
            if (zelfdeBon(sleep))
                Add_GB(bon, *tabel, m_doel == SleepDoel::Gebruikt ? kLijstGebruikt : kLijstBenodigd);
            return;
        }
        const int lijst = lijstVan(sleep.bron);
        if (!zelfdeBon(sleep) || !bestaatRegel(lijst, sleep.rij))
            return;
        if (m_doel == SleepDoel::Trash)
            Verwijder_GB(bon, lijst, sleep.rij);
        else
            Switch_GB(bon, lijst, sleep.rij);
    }

    SleepDoel m_doel;
};

} // namespace

void installDragDrop(TFMain &window)
{
    FinancieelPage &page = window.financieel();
    new SleepStarter(&window.klusvelPanel().grid(), SleepBron::Klusvel);
    new SleepStarter(&window.opdrachtgeverPanel().grid(), SleepBron::Opdrachtgever);
    new SleepStarter(&window.onderdeelPanel().grid(), SleepBron::Onderdeel);
    new SleepStarter(page.StringGridGebruikt, SleepBron::Gebruikt);
    new SleepStarter(page.StringGridBenodigd, SleepBron::Benodigd);
    page.StringGridGebruikt->setAcceptDrops(true);
    page.StringGridBenodigd->setAcceptDrops(true);
    new SleepDoelFilter(page.StringGridGebruikt->viewport(), SleepDoel::Gebruikt);
    new SleepDoelFilter(page.StringGridBenodigd->viewport(), SleepDoel::Benodigd);
    new SleepDoelFilter(window.BBTrash, SleepDoel::Trash);
}

} // namespace klusvel
