// The main window's criteria tabs: the Filter and Reset buttons of the three lists, and the date
// pickers of the work-order criteria.
#include "shell/tfmain.h"

#include <functional>

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "data/errors.h"
#include "data/globals.h"
#include "shell/criteria.h"
#include "shell/tfkalender.h"
#include "widgets/dbcontrols.h"
#include "widgets/dropdowncombobox.h"
#include "widgets/keyroute.h"
#include "widgets/standarderror.h"

using namespace Qt::StringLiterals;

namespace klusvel {

namespace {

void setDates(QLineEdit *van, QLineEdit *tot, const DateRange &range)
{
    van->setText(range.first);
    tot->setText(range.second);
}

} // namespace

void TFMain::connectCriteria()
{
    new PickerClick(EditJaar, [this] { EditJaarClick(); });
    new PickerClick(EditMaand, [this] { EditMaandClick(); });
    new PickerClick(EditWeek, [this] { EditWeekClick(); });
    new PickerClick(EditDatumVan, [this] { EditDatumVanClick(); });
    new PickerClick(EditDatumTot, [this] { EditDatumTotClick(); });
    // textChanged comes only when the text really changes, which is when these handlers run.
    connect(EditJaar, &QLineEdit::textChanged, this, guard(this, &TFMain::EditJaarChange));
    connect(EditMaand, &QLineEdit::textChanged, this, guard(this, &TFMain::EditMaandChange));
    connect(EditWeek, &QLineEdit::textChanged, this, guard(this, &TFMain::EditWeekChange));

    auto *monteur = static_cast<DropDownComboBox *>(ComboBoxMonteur);
    monteur->setInsertPolicy(QComboBox::NoInsert);
    connect(monteur, &DropDownComboBox::dropDown, this, guard(this, &TFMain::ComboBoxMonteurDropDown));

    // The client criterion is bound to no record: it only lists the clients.
    DBLookupComboBoxOGSelect->setEnabled(true);
    connect(DBLookupComboBoxOGSelect, &DBLookupComboBox::chosen, this,
            guard(this, &TFMain::DBLookupComboBoxOGSelectChose));

    // Enter in a typed criterion applies its list's filter.
    for (QLineEdit *e : {EditProjectNr, EditOpdrachtNr, EditCode, EditWerklocatie, ComboBoxMonteur->lineEdit()})
        connect(e, &QLineEdit::returnPressed, this, guard(this, &TFMain::SBFilterKlusvelClick));
    for (QLineEdit *e : {EditPCVan, EditPCTot, EditPlaats, EditLand})
        connect(e, &QLineEdit::returnPressed, this, guard(this, &TFMain::SBFilterOpdrachtgeverClick));
    for (QLineEdit *e : {EditBestelNrVan, EditBestelNrTot})
        connect(e, &QLineEdit::returnPressed, this, guard(this, &TFMain::SBFilterOnderdeelClick));
}

// --- Filter and Reset ------------------------------------------------------------------------------

void TFMain::SBFilterKlusvelClick()
{
    KlusvelCriteria criteria;
    criteria.opdrachtgever = DBLookupComboBoxOGSelect->keyValue();
    criteria.monteur = ComboBoxMonteur->currentText();
    criteria.projectnr = EditProjectNr->text();
    criteria.opdrachtnr = EditOpdrachtNr->text();
    criteria.code = EditCode->text();
    criteria.werklocatie = EditWerklocatie->text();
    criteria.datumVan = EditDatumVan->text();
    criteria.datumTot = EditDatumTot->text();
    const QList<FilterCondition> conditions = klusvelFilter(criteria);

    // The list reports print the criteria as they stand, used or not.
    RapportLabeljaar->setText(EditJaar->text());
    RapportLabelMaand->setText(EditMaand->text());
    RapportLabelWeek->setText(EditWeek->text());
    RapportLabelDatumVan->setText(EditDatumVan->text());
    RapportLabelDatumTot->setText(EditDatumTot->text());
    RapportLabelMonteur->setText(criteria.monteur);
    RapportLabelProjectnr->setText(criteria.projectnr);
    RapportLabelOpdrachtgever->setText(criteria.opdrachtgever.toString());
    RapportLabelOpdrachtNr->setText(criteria.opdrachtnr);
    RapportLabelCode->setText(criteria.code);
    RapportLabelWerklocatie->setText(criteria.werklocatie);

    applyFilter(FGlobals->Bontable, conditions);
}

void TFMain::SBFilterOpdrachtgeverClick()
{
    applyFilter(FGlobals->OpdrachtgeverTable,
                opdrachtgeverFilter(EditPlaats->text(), EditLand->text(), EditPCVan->text(), EditPCTot->text()));
}

void TFMain::SBFilterOnderdeelClick()
{
    applyFilter(FGlobals->OnderdeelTable, onderdeelFilter(EditBestelNrVan->text(), EditBestelNrTot->text()));
}

void TFMain::SBResetKlusvelClick()
{
    for (QLineEdit *e : {EditDatumVan, EditDatumTot, EditJaar, EditMaand, EditWeek})
        e->clear();
    ComboBoxMonteur->setEditText(QString());
    EditProjectNr->clear();
    DBLookupComboBoxOGSelect->setKeyValue(QVariant());
    for (QLineEdit *e : {EditOpdrachtNr, EditCode, EditWerklocatie})
        e->clear();
    for (QLabel *l : {RapportLabeljaar, RapportLabelMaand, RapportLabelWeek, RapportLabelDatumVan, RapportLabelDatumTot,
                      RapportLabelMonteur, RapportLabelProjectnr, RapportLabelOpdrachtgever, RapportLabelOpdrachtNr,
                      RapportLabelCode, RapportLabelWerklocatie})
        l->clear();
    resetFilter(FGlobals->Bontable);
}

void TFMain::SBResetOpdrachtgeverClick()
{
    for (QLineEdit *e : {EditPlaats, EditLand, EditPCVan, EditPCTot})
        e->clear();
    resetFilter(FGlobals->OpdrachtgeverTable);
}

void TFMain::SBResetOnderdeelClick()
{
    EditBestelNrVan->clear();
    EditBestelNrTot->clear();
    resetFilter(FGlobals->OnderdeelTable);
}

// --- year, month, week and date pickers ------------------------------------------------------------

void TFMain::EditJaarClick()
{
    EditWeek->clear();
    EditMaand->clear();
    const QString shown = EditJaar->text();
    EditJaar->setText(Jaar_via_Kalender());
    // The same year picked again gets its range again: the week just emptied the dates, and a year
    // shown over empty dates would filter on every year.
    if (EditJaar->text() == shown)
        EditJaarChange();
}

void TFMain::EditJaarChange()
{
    if (const auto range = jaarRange(EditJaar->text()))
        setDates(EditDatumVan, EditDatumTot, *range);
}

void TFMain::EditMaandClick()
{
    EditWeek->clear();
    EditMaand->setText(Maand_via_Kalender());
}

void TFMain::EditMaandChange()
{
    try {
        if (const auto range = maandRange(EditJaar->text(), EditMaand->text()))
            setDates(EditDatumVan, EditDatumTot, *range);
    } catch (const Error &) {
        setDates(EditDatumVan, EditDatumTot, {});
    }
}

void TFMain::EditWeekClick()
{
    EditMaand->clear();
    EditWeek->setText(Week_via_Kalender());
}

void TFMain::EditWeekChange()
{
    try {
        setDates(EditDatumVan, EditDatumTot, weekRange(EditJaar->text(), EditWeek->text()));
    } catch (const Error &) {
        // An empty week clears the range, and a week needs a year.
        setDates(EditDatumVan, EditDatumTot, {});
    }
}

void TFMain::EditDatumVanClick() { EditDatumVan->setText(Datum_via_Kalender(EditDatumVan->text())); }

void TFMain::EditDatumTotClick() { EditDatumTot->setText(Datum_via_Kalender(EditDatumTot->text())); }

// --- mechanic and client ---------------------------------------------------------------------------

void TFMain::ComboBoxMonteurDropDown()
{
    // The device names, empty ones included, so that each line stands for its device.
    const QString typed = ComboBoxMonteur->currentText();
    ComboBoxMonteur->clear();
    for (int i = 1; i <= kMaxDevices; ++i)
        ComboBoxMonteur->addItem(syncState().SyncDevs[static_cast<std::size_t>(i)].naam);
    ComboBoxMonteur->setCurrentIndex(-1);
    ComboBoxMonteur->setEditText(typed);
}

void TFMain::DBLookupComboBoxOGSelectChose(const QString &naam)
{
    Dataset &clients = FGlobals->OpdrachtgeverTable;
    if (clients.isActive())
        clients.locate(u"naam"_s, naam);
}

} // namespace klusvel
