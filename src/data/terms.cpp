/*
 * Looks up the label by exact name in kRenamableTerms; the first match wins.
 */
#include "data/terms.h"

namespace klusvel {

QString defaultTerm(QStringView label)
{
    for (const RenamableTerm &t : kRenamableTerms) {
        if (t.label == label)
            return t.term.toString();
    }
    return {};
}

} // namespace klusvel
