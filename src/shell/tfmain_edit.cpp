#include "shell/tfmain_edit.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTableWidget>

#include "data/eigenschappen.h"
#include "data/globals.h"
#include "shell/klusvel.h"
#include "shell/tfkalender.h"
#include "shell/tfmain.h"
#include "widgets/dbcontrols.h"
#include "widgets/keyroute.h"
#include "widgets/standarderror.h"
#include "workorder/bewerken.h"
#include "workorder/bonnummer.h"
#include "workorder/financieelpage.h"
#include "workorder/tfgb.h"
#include "workorder/tfspec.h"

namespace klusvel {

namespace {

// Keeps the client list on the current work order's client: the client tabs and the mailbox then
// show whom the work order is for. Brought up to date once per turn of the event loop, so a walk
// through the work orders does not move the client list at every step.
class ClientVolger final : public QObject, public DeferredRefresh {
public:
    ClientVolger(TFGlobals &globals, QObject *parent) : QObject(parent), m_globals(globals)
    {
        connect(&globals.Bontable, &Dataset::currentChanged, this, [this] { markStale(); });
    }

protected:
    void refreshStale() override
    {
        const Dataset &bon = m_globals.Bontable;
        Dataset &og = m_globals.OpdrachtgeverTable;
        // A client being edited stays where it is: moving would post the edit behind the user's back.
        if (!bon.isActive() || !og.isActive() || og.isEditing())
            return;
        const QString naam = bon.asString(QStringLiteral("opdrachtgever"));
        if (naam.isEmpty() || og.asString(QStringLiteral("naam")) == naam)
            return;
        og.locate(QStringLiteral("naam"), naam);
    }

private:
    TFGlobals &m_globals;
};

// Runs `work` on a click (the left button released) or a double-click of the watched widget.
class Klik final : public QObject {
public:
    Klik(QWidget *widget, QEvent::Type soort, std::function<void()> work)
        : QObject(widget), m_soort(soort), m_work(std::move(work))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A click whose work failed goes no further.
        if (event->type() == m_soort && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
            !runGuarded(m_work))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type m_soort;
    std::function<void()> m_work;
};

BonnrRegels huidigeRegels()
{
    return BonnrRegels{eigenschappen().BonnrMth, eigenschappen().BonnrPrefix, eigenschappen().BonnrLengte,
                       eigenschappen().BonnrVul};
}

} // namespace

void DBEditBonnrDblClick(TFMain &window)
{
    Dataset &bon = FGlobals->Bontable;
    if (!bon.isEditing())
        return;
    const std::optional<QString> nummer =
        voorstelBonnr(FGlobals->DevBonNrTable, huidigeRegels(), window.DBEditBonnr->text());
    if (nummer)
        bon.setValue(QStringLiteral("bonnr"), *nummer);
}

void DBLookupComboBoxOGCloseUp(TFMain &window)
{
    Dataset &bon = FGlobals->Bontable;
    Dataset &og = FGlobals->OpdrachtgeverTable;
    // The lookup has written the chosen name; the client list goes to the first client of that name,
    // also when it stood on a later one of the same name.
    if (!og.isActive() || !og.locate(QStringLiteral("naam"), window.DBLookupComboBoxOG->currentText()))
        return;
    kopieerOpdrachtgever(bon, og);
}

void DBEditDatumClick(TFMain &window)
{
    Dataset &bon = FGlobals->Bontable;
    bon.edit();
    // OK gives the picked date, Cancel the text as it was, the clear button an empty text; it is
    // stored as a typed value would be, with the next post.
    bon.setValue(QStringLiteral("datum"), Datum_via_Kalender(window.DBEditDatum->text()));
}

void DBComboBoxMonteurDropDown(TFMain &window)
{
    QStringList namen;
    for (int i = 1; i <= kMaxDevices; ++i)
        namen << syncState().SyncDevs[static_cast<std::size_t>(i)].naam;
    DBComboBox *box = window.DBComboBoxMonteur;
    box->clear();
    box->addItems(namen);
}

void installWorkOrderEditing(TFMain &window, TFGlobals &globals)
{
    new ClientVolger(globals, &window);
    new Klik(window.DBEditBonnr, QEvent::MouseButtonDblClick, [&window] { DBEditBonnrDblClick(window); });
    new PickerClick(window.DBEditDatum, [&window] { DBEditDatumClick(window); });
    window.FinancieelPage1->onDayHeadingClicked = [](int dag) { Toon_FSpec(dag); };
    // Enter or Space on a day heading opens that day, as a click does.
    new KeyRoute(
        window.FinancieelPage1->StringGridWeek,
        [](const QKeyEvent &key) { return isEnterKey(key) || (key.key() == Qt::Key_Space && !key.modifiers()); },
        [&window] {
            const QTableWidget *grid = window.FinancieelPage1->StringGridWeek;
            if (grid->currentRow() != 0 || grid->currentColumn() < 1 || grid->currentColumn() > 7)
                return false;
            window.FinancieelPage1->StringGridWeekFixedCellClick(grid->currentColumn(), 0);
            return true;
        });
    // A double-click or Enter on a part line opens it; on the heading or an empty row nothing happens.
    const auto opent = [](QTableWidget *grid, int soort) {
        QObject::connect(grid, &QTableWidget::cellDoubleClicked, grid, guard([soort](int row, int) {
                             if (row >= 1)
                                 Toon_FGB(soort, row);
                         }));
        new KeyRoute(grid, isEnterKey, [grid, soort] {
            if (grid->currentRow() < 1)
                return false;
            Toon_FGB(soort, grid->currentRow());
            return true;
        });
    };
    opent(window.FinancieelPage1->StringGridGebruikt, kLijstGebruikt);
    opent(window.FinancieelPage1->StringGridBenodigd, kLijstBenodigd);
    // Only a choice copies: closing the list without one leaves the work order as it is.
    QObject::connect(window.DBLookupComboBoxOG, &DBLookupComboBox::chosen, &window,
                     guard([&window] { DBLookupComboBoxOGCloseUp(window); }));
    QObject::connect(window.DBComboBoxMonteur, &DBComboBox::dropDown, &window,
                     guard([&window] { DBComboBoxMonteurDropDown(window); }));
}

} // namespace klusvel
