/*
 * Builds the day window and carries one day of the work order's week through it. vul reads the day
 * with leesDag and fills the controls. Toon_FSpec shows the dialog modally and, on OK with the
 * same work order still current, writes invoer's day back with Assign_Spec. Each of the three time
 * rows has a minus and a plus button that step only that row's time field by half an hour.
 */
#include "workorder/tfspec.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/conversies.h"
#include "data/globals.h"
#include "data/meldingen.h"
#include "widgets/bewerkvenster.h"
#include "widgets/spinedit.h"
#include "widgets/standarderror.h"
#include "workorder/bewerken.h"
#include "workorder/model.h"

namespace klusvel {

namespace {

constexpr int kHalfUur = 1800;

QTimeEdit *tijdveld(QWidget *parent, const QString &name)
{
    auto *t = new QTimeEdit(parent);
    t->setObjectName(name);
    t->setDisplayFormat(QStringLiteral("HH:mm"));
    // The plus button goes past midnight to the start of the day, as a clock does.
    t->setWrapping(true);
    return t;
}

QToolButton *stapknop(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setFixedSize(23, 22);
    return b;
}

} // namespace

TFSpec::TFSpec(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FSpec"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *grid = new QGridLayout(GroupBox1);
    DateTimePicker1 = new QDateEdit(GroupBox1);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    DateTimePicker1->setCalendarPopup(true);
    grid->addWidget(new QLabel(QStringLiteral("Datum"), GroupBox1), 0, 0);
    grid->addWidget(DateTimePicker1, 0, 1, 1, 3);

    // Pointers to the member fields let one loop create the three time rows and store each widget
    // in its named field. Row k sits in grid row k + 1, below the date in row 0, and the
    // kilometres take row 4.
    QTimeEdit **pickers[] = {&TimePicker1, &TimePicker2, &TimePicker3};
    QToolButton **minus[] = {&SBMin1, &SBMin2, &SBMin3};
    QToolButton **plus[] = {&SBPlus1, &SBPlus2, &SBPlus3};
    const QString labels[] = {QStringLiteral("Werktijd"), QStringLiteral("Overwerk"), QStringLiteral("Reistijd")};
    for (int k = 0; k < 3; ++k) {
        const QString nr = QString::number(k + 1);
        QTimeEdit *picker = *pickers[k] = tijdveld(GroupBox1, QStringLiteral("TimePicker") + nr);
        QToolButton *min = *minus[k] = stapknop(GroupBox1, QStringLiteral("SBMin") + nr, QStringLiteral("-"));
        QToolButton *pl = *plus[k] = stapknop(GroupBox1, QStringLiteral("SBPlus") + nr, QStringLiteral("+"));
        // Each lambda captures its own row's field, so a button steps only the time beside it.
        connect(min, &QToolButton::clicked, this, guard([this, picker] { SBMinClick(picker); }));
        connect(pl, &QToolButton::clicked, this, guard([this, picker] { SBPlusClick(picker); }));
        grid->addWidget(new QLabel(labels[k], GroupBox1), k + 1, 0);
        grid->addWidget(min, k + 1, 1);
        grid->addWidget(picker, k + 1, 2);
        grid->addWidget(pl, k + 1, 3);
    }
    SpinEditKM = new SpinEdit(GroupBox1);
    SpinEditKM->setObjectName(QStringLiteral("SpinEditKM"));
    grid->addWidget(new QLabel(QStringLiteral("Kilometers"), GroupBox1), 4, 0);
    grid->addWidget(SpinEditKM, 4, 1, 1, 3);

    bewerkVenster(*this, GroupBox1, BitBtnCancel, BitBtnOK, QSize(281, 264));
    connect(BitBtnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TFSpec::vul(int dag)
{
    // Kept for Toon_FSpec, which writes back to this day after the dialog closes.
    DagInd = dag;
    setWindowTitle(DAG[static_cast<std::size_t>(dag)]);
    const DagInvoer dagWaarden = leesDag(dag);
    // A day that was never filled in has an empty date and gets voorgesteldeDag's suggestion for
    // today instead.
    DateTimePicker1->setDate(dagWaarden.datum.isEmpty() ? voorgesteldeDag(dag, QDate::currentDate())
                                                        : Str_2_DateO(dagWaarden.datum).date());
    // Converted all before any is shown: hours no time of day can hold stop the opening here.
    const QTime tijden[] = {Dec_2_Time(dagWaarden.uren[0]), Dec_2_Time(dagWaarden.uren[1]),
                            Dec_2_Time(dagWaarden.uren[2])};
    TimePicker1->setTime(tijden[0]);
    TimePicker2->setTime(tijden[1]);
    TimePicker3->setTime(tijden[2]);
    SpinEditKM->setValue(dagWaarden.km);
}

DagInvoer TFSpec::invoer() const
{
    DagInvoer d;
    // The date is stored with its time of day set to midnight.
    d.datum = Date_2_StrO(QDateTime(DateTimePicker1->date(), QTime(0, 0)));
    d.uren = {Time_2_Dec(TimePicker1->time()), Time_2_Dec(TimePicker2->time()), Time_2_Dec(TimePicker3->time())};
    d.km = SpinEditKM->waarde();
    return d;
}

void TFSpec::SBMinClick(QTimeEdit *picker)
{
    // QTime::addSecs wraps round midnight, so without this check minus at 00:15 would give 23:45.
    // A time that converts below 0.5 is left as it is.
    if (Time_2_Dec(picker->time()) < 0.5)
        return;
    picker->setTime(picker->time().addSecs(-kHalfUur));
}

void TFSpec::SBPlusClick(QTimeEdit *picker) { picker->setTime(picker->time().addSecs(kHalfUur)); }

void TFSpec::Toon_FSpec(Dataset &bon, int dag)
{
    if (!eisHuidigeBon(bon))
        return;
    vul(dag);
    const Bookmark geopend = bon.bookmark();
    if (toonGecentreerd(*this, DateTimePicker1, BitBtnOK) != QDialog::Accepted)
        return;
    // The bookmark taken before showing tells whether another work order became current while the
    // dialog ran; if so, nothing is written.
    if (!(bon.bookmark() == geopend)) {
        Toon_Melding(kAndereBon);
        return;
    }
    Assign_Spec(bon, DagInd, invoer());
}

} // namespace klusvel
