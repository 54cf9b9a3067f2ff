/*
 * Builds the parts window and carries one part line of the current work order through it. Toon_FGB
 * copies the line into the controls, runs the dialog modally, reads the controls back through
 * invoer and writes the result with Assign_GB. OK goes through BitBtnOKClick, which uses the same
 * invoer to keep the dialog open while the price does not parse, so the later read does not fail
 * on the price. A key filter on the price field lets only single digits be typed.
 */
#include "workorder/tfgb.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/globals.h"
#include "data/meldingen.h"
#include "widgets/bewerkvenster.h"
#include "widgets/spinedit.h"
#include "widgets/standarderror.h"
#include "workorder/bewerken.h"
#include "workorder/model.h"

namespace klusvel {

namespace {

// Lets only digits be typed into the price; keys that type nothing (Backspace, the arrows, Tab)
// go through, so the decimal comma shown can be kept or deleted but not typed.
class AlleenCijfers final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const QString text = key->text();
            // Swallows a key whose text starts with a printable character unless it is one digit:
            // '5' goes through, but 'a', ',' and '.' stop here. Backspace's text is a control
            // character and the arrows have no text, so they pass.
            if (!text.isEmpty() && text.at(0).isPrint() && !(text.size() == 1 && text.at(0).isDigit()))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

TFGB::TFGB(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FGB"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *form = new QFormLayout(GroupBox1);
    EditBestelnr = new QLineEdit(GroupBox1);
    EditBestelnr->setObjectName(QStringLiteral("EditBestelnr"));
    EditOmschr = new QLineEdit(GroupBox1);
    EditOmschr->setObjectName(QStringLiteral("EditOmschr"));
    SpinEditAantal = new SpinEdit(GroupBox1);
    SpinEditAantal->setObjectName(QStringLiteral("SpinEditAantal"));
    EditPrijs = new QLineEdit(GroupBox1);
    EditPrijs->setObjectName(QStringLiteral("EditPrijs"));
    EditPrijs->setAlignment(Qt::AlignRight);
    EditPrijs->installEventFilter(new AlleenCijfers(EditPrijs));
    form->addRow(QStringLiteral("Bestelnr"), EditBestelnr);
    form->addRow(QStringLiteral("Omschrijving"), EditOmschr);
    form->addRow(QStringLiteral("Aantal"), SpinEditAantal);
    form->addRow(QStringLiteral("Prijs"), EditPrijs);

    bewerkVenster(*this, GroupBox1, BitBtnCancel, BitBtnOK, QSize(280, 225));
    connect(BitBtnOK, &QPushButton::clicked, this, guard(this, &TFGB::BitBtnOKClick));
}

std::optional<TOnderdeel> TFGB::invoer() const
{
    // The process writes numbers with a decimal comma and reads them only so.
    QString tekst = EditPrijs->text().trimmed();
    // A point is refused rather than read, so '1.250' cannot be taken as 1.25 by the C locale
    // below.
    if (tekst.contains(u'.'))
        return std::nullopt;
    tekst.replace(u',', u'.');
    bool ok = false;
    // Example: '12,50' becomes '12.50' and reads as 12.5, while '12,5,0' becomes '12.5.0' and
    // fails.
    const double prijs = QLocale::c().toDouble(tekst, &ok);
    if (!ok)
        return std::nullopt;
    TOnderdeel regel;
    regel.bestelnr = EditBestelnr->text();
    regel.omschr = EditOmschr->text();
    regel.aantal = SpinEditAantal->waarde();
    regel.prijs = prijs;
    // The amount is derived here: aantal 3 at 12.5 gives 37.5.
    regel.bedrag = regel.aantal * regel.prijs;
    return regel;
}

void TFGB::BitBtnOKClick()
{
    // Checked before anything is written: a line must never keep a new text beside an old price.
    if (!invoer()) {
        Toon_Melding(kGeenPrijs);
        EditPrijs->setFocus();
        return;
    }
    accept();
}

void TFGB::Toon_FGB(Dataset &bon, int soort, int index)
{
    if (!eisHuidigeBon(bon) || !bestaatRegel(soort, index))
        return;
    GBSoort = soort;
    GBInd = index;
    setWindowTitle(GBNaam[soort]);
    // index counts from 1, so row 1 is element 0 of the list.
    const TOnderdeel &regel = werkbon().MijnGB[static_cast<std::size_t>(soort)][static_cast<std::size_t>(index) - 1];
    EditBestelnr->setText(regel.bestelnr);
    EditOmschr->setText(regel.omschr);
    SpinEditAantal->setValue(regel.aantal);
    EditPrijs->setText(formatFixed(regel.prijs, 8));
    const Bookmark geopend = bon.bookmark();
    if (toonGecentreerd(*this, EditBestelnr, BitBtnOK) != QDialog::Accepted)
        return;
    const std::optional<TOnderdeel> nieuw = invoer();
    if (!nieuw)
        return;
    // The current record can move or the list can change while the dialog is open. The bookmark
    // taken before showing and a second row check make sure the edit goes to the same work order
    // and to a row that still exists.
    if (!(bon.bookmark() == geopend) || !bestaatRegel(GBSoort, GBInd)) {
        Toon_Melding(kAndereBon);
        return;
    }
    Assign_GB(bon, GBSoort, GBInd, *nieuw);
}

} // namespace klusvel
