#pragma once

#include <QString>
#include <QStringView>

namespace klusvel {

/// A caption of the work order that the user may rename: the label's objectName and its default
/// term, which is also its key in the terminology file.
struct RenamableTerm {
    QStringView label;
    QStringView term;
};

/// Every renamable caption, in the order in which the stored terms are applied. The main window,
/// its layout and the work-order page all read their default captions from here.
inline constexpr RenamableTerm kRenamableTerms[] = {
    {u"LabelProjectNr", u"Projectnr"},
    {u"LabelOpdrachtNr", u"Opdrachtnr"},
    {u"LabelCode", u"Code"},
    {u"LabelOpdrachtgever", u"Opdrachtgever"},
    {u"LabelContact", u"Contact"},
    {u"LabelWerklocatie", u"Werklocatie"},
    {u"LabelWerkzaamheden", u"Werkzaamheden"},
    {u"LabelRegie", u"Regie"},
    {u"LabelProject", u"Project"},
    {u"LabelInspectie", u"Inspectie"},
    {u"LabelMeerwerk", u"Meerwerk"},
    {u"LabelGereed", u"Gereed"},
    {u"LabelWaakdienst", u"Waakdienst"},
    {u"LabelWerktijd", u"Werktijd"},
    {u"LabelOverwerk", u"Overwerk"},
    {u"LabelReistijd", u"Reistijd"},
    {u"LabelBTW", u"BTW"},
    {u"LabelMonteur", u"Monteur"},
    {u"LabelGebruikt", u"Gebruikte onderdelen"},
    {u"LabelBenodigd", u"Benodigde onderdelen"},
};

/// The default term of the renamable label named `label`; an empty text for any other name.
QString defaultTerm(QStringView label);

} // namespace klusvel
