#include "shell/tfkalender.h"

#include <QCalendarWidget>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include "data/errors.h"
#include "data/weeks.h"
#include "shell/klusvel.h"
#include "shell/tfmain_glyphs.h"
#include "widgets/screencentre.h"
#include "widgets/standarderror.h"

namespace klusvel {

namespace {

constexpr int kBreedte = 229;
constexpr int kHoogte = 193;

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    button->setAutoDefault(false);
    return button;
}

} // namespace

TFKalender::TFKalender(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FKalender"));
    setWindowTitle(QStringLiteral("Kalender"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    MonthCalendar1 = new QCalendarWidget(Panel1);
    MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
    // The calendar's own week numbers are ISO weeks, which the week picker does not count (its week
    // 1 starts on the first Monday of the year); a row of days may even hold two of its weeks. So
    // none are shown rather than numbers that contradict the pick.
    MonthCalendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    MonthCalendar1->setGridVisible(false);
    // Weekends in red, as calendars show them, but in a shade that reads on the calendar's own
    // background: the pure red the calendar brings is faint on white and on a dark theme alike.
    const bool dark = MonthCalendar1->palette().color(QPalette::Base).lightnessF() < 0.5;
    QTextCharFormat weekend = MonthCalendar1->weekdayTextFormat(Qt::Saturday);
    weekend.setForeground(dark ? QColor(0xff, 0x8a, 0x80) : QColor(0xc0, 0x00, 0x00));
    for (const Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
        MonthCalendar1->setWeekdayTextFormat(day, weekend);
    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    panelLayout->addWidget(MonthCalendar1);
    // The calendar's table eats Enter itself; it then counts as OK, like Enter elsewhere in the dialog.
    connect(MonthCalendar1, &QCalendarWidget::activated, this, guard(this, &TFKalender::BitBtnOkClick));

    BitBtnCancel = makeButton(this, QStringLiteral("BitBtnCancel"), QStringLiteral("Annuleren"));
    BitBtnWissen = makeButton(this, QStringLiteral("BitBtnWissen"), QString());
    BitBtnWissen->setIcon(glyphIcon(Glyph::Trash));
    BitBtnWissen->setToolTip(QStringLiteral("Datum wissen"));
    BitBtnOk = makeButton(this, QStringLiteral("BitBtnOk"), QStringLiteral("OK"));
    BitBtnOk->setDefault(true);
    connect(BitBtnCancel, &QPushButton::clicked, this, guard(this, &TFKalender::BitBtnCancelClick));
    connect(BitBtnWissen, &QPushButton::clicked, this, guard(this, &TFKalender::BitBtnWissenClick));
    connect(BitBtnOk, &QPushButton::clicked, this, guard(this, &TFKalender::BitBtnOkClick));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnCancel);
    buttons->addStretch();
    buttons->addWidget(BitBtnWissen);
    buttons->addStretch();
    buttons->addWidget(BitBtnOk);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(Panel1, 1);
    layout->addLayout(buttons);
    // The calendar needs more room than the old window gave it with today's fonts; never less.
    const QSize hint = sizeHint();
    setFixedSize(std::max(kBreedte, hint.width()), std::max(kHoogte, hint.height()));

    FormCreate();
}

void TFKalender::FormCreate() { ZetBeginDatum(QDate::currentDate()); }

void TFKalender::ZetBeginDatum(const QDate &datum)
{
    MonthCalendar1->setSelectedDate(datum);
    MonthCalendar1->setCurrentPage(datum.year(), datum.month());
}

void TFKalender::ZetBeginDatum(const QString &datumStr)
{
    QDate datum;
    try {
        datum = decodeDatumString(datumStr);
    } catch (const Error &) {
        datum = QDate::currentDate();
    }
    ZetBeginDatum(datum);
}

void TFKalender::BitBtnOkClick()
{
    const QDate gekozen = MonthCalendar1->selectedDate();
    switch (m_soort) {
    case 1:
        m_dateResult = gekozen.toString(kDatumFormaat);
        break;
    case 2:
        m_dateResult = QString::number(day_to_week(gekozen.toString(kDatumFormaat)));
        break;
    // A month or a year is picked by paging: what the calendar shows counts, not the day last
    // clicked, which may lie on another page.
    case 3:
        m_dateResult = QStringLiteral("%1").arg(MonthCalendar1->monthShown(), 2, 10, QLatin1Char('0'));
        break;
    case 4:
        m_dateResult = QStringLiteral("%1").arg(MonthCalendar1->yearShown(), 4, 10, QLatin1Char('0'));
        break;
    default:
        break;
    }
    done(OK);
}

void TFKalender::BitBtnCancelClick() { reject(); }

void TFKalender::BitBtnWissenClick() { done(Ignore); }

void TFKalender::reject()
{
    m_dateResult.clear();
    QDialog::reject();
}

namespace {

// Shows the calendar modally in mode `soort`; gives the dialog result.
int openKalender(int soort)
{
    startup().FKalender->setSoort(soort);
    // On the calendar with OK as the default, also when it was last left with another button.
    startup().FKalender->MonthCalendar1->setFocus(Qt::OtherFocusReason);
    startup().FKalender->BitBtnOk->setDefault(true);
    centreOnScreen(*startup().FKalender);
    return startup().FKalender->exec();
}

QString pickVia(int soort)
{
    if (openKalender(soort) == TFKalender::Ignore)
        return {};
    return startup().FKalender->dateResult();
}

} // namespace

QString Datum_via_Kalender(const QString &datumStr)
{
    startup().FKalender->ZetBeginDatum(datumStr);
    switch (openKalender(1)) {
    case TFKalender::OK:
        return startup().FKalender->dateResult();
    case TFKalender::Cancel:
        return datumStr;
    default:
        return {};
    }
}

QString Week_via_Kalender() { return pickVia(2); }

QString Maand_via_Kalender() { return pickVia(3); }

QString Jaar_via_Kalender() { return pickVia(4); }

} // namespace klusvel
