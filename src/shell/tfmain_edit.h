#pragma once

namespace klusvel {

class TFGlobals;
class TFMain;

/// Wires the editing of the current work order on the main window: the proposal of a number on a
/// double-click of the number field, the day window from the week grid's day headings, the parts
/// window from a double-click on a part line, the client choice that copies the client's data, the
/// client list following the work order's client, the mechanic list and the date from the calendar.
void installWorkOrderEditing(TFMain &window, TFGlobals &globals);

/// TFMain.DBEditBonnrDblClick: proposes the next work-order number in the number field.
void DBEditBonnrDblClick(TFMain &window);
/// TFMain.DBLookupComboBoxOGCloseUp after a choice: the chosen client's data into the work order.
void DBLookupComboBoxOGCloseUp(TFMain &window);
/// TFMain.DBEditDatumClick: the work order's date picked in the calendar.
void DBEditDatumClick(TFMain &window);
/// TFMain.DBComboBoxMonteurDropDown: the names of devices 1 to 10 as the mechanic list.
void DBComboBoxMonteurDropDown(TFMain &window);

} // namespace klusvel
