#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

class QCalendarWidget;
class QFrame;
class QPushButton;

namespace klusvel {

/// The calendar window: picks a date, a week, a month or a year. One instance lives from start-up
/// to the end of the program and keeps the date it last showed between openings.
class TFKalender final : public QDialog {
    Q_OBJECT

public:
    /// The dialog results; Wissen closes with Ignore.
    enum Resultaat { Cancel = QDialog::Rejected, OK = QDialog::Accepted, Ignore = 2 };

    explicit TFKalender(QWidget *parent = nullptr);

    void FormCreate();
    void BitBtnOkClick();
    void BitBtnCancelClick();
    void BitBtnWissenClick();

    /// Shows `datum` in the calendar.
    void ZetBeginDatum(const QDate &datum);
    /// Shows the date in the text "yyyy-mm-dd", or today when it cannot be decoded.
    void ZetBeginDatum(const QString &datumStr);

    /// Sets the mode of the next opening: 1 date, 2 week, 3 month, 4 year.
    void setSoort(int soort) { m_soort = soort; }
    /// What the OK button left behind.
    const QString &dateResult() const { return m_dateResult; }

    QFrame *Panel1 = nullptr;
    QCalendarWidget *MonthCalendar1 = nullptr;
    QPushButton *BitBtnCancel = nullptr;
    QPushButton *BitBtnWissen = nullptr;
    QPushButton *BitBtnOk = nullptr;

public slots:
    /// Escape and the window's close come here as well as the Annuleren button.
    void reject() override;

private:
    int m_soort = 1;
    QString m_dateResult;
};

/// Opens the calendar on `datumStr` (today when unreadable). OK gives the picked date
/// "yyyy-mm-dd", Annuleren gives `datumStr` back, Wissen an empty text.
QString Datum_via_Kalender(const QString &datumStr);
/// Open the calendar on the date it last showed. OK gives the week number (no leading zero) of the
/// picked day, or the month "mm" or the year "yyyy" of the page shown; Annuleren and Wissen give an
/// empty text.
QString Week_via_Kalender();
QString Maand_via_Kalender();
QString Jaar_via_Kalender();

} // namespace klusvel
