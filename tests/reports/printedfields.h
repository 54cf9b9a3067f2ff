#pragma once

#include <QStringList>

#include "reports/reportengine.h"

namespace klusvel::test {

/// The texts of the field elements on a layout's first page, in print order, joined by spaces.
inline QString printedFields(const rpt::Layout &layout, const rpt::Environment &env)
{
    rpt::Report report(layout, env);
    report.layOut();
    QStringList out;
    for (const QString &line : report.dump().split(u'\n'))
        if (line.startsWith(u"1 field"))
            out << line.section(u' ', -1);
    return out.join(u' ');
}

} // namespace klusvel::test
