#pragma once

#include <utility>
#include <vector>

#include "reports/layout.h"

namespace klusvel::test {

/// An element of a layout built in a test.
inline rpt::Element element(rpt::ElementKind kind, QRectF rect, QString text = {})
{
    rpt::Element e;
    e.kind = kind;
    e.rect = rect;
    e.text = std::move(text);
    return e;
}

/// A band of a layout built in a test.
inline rpt::Band bandOf(rpt::BandKind kind, double height, std::vector<rpt::Element> elements = {}, QString field = {})
{
    rpt::Band b;
    b.kind = kind;
    b.height = height;
    b.field = std::move(field);
    b.elements = std::move(elements);
    return b;
}

} // namespace klusvel::test
