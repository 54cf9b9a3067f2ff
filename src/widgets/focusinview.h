#pragma once

class QScrollArea;

namespace klusvel {

/// Brings the whole control that takes the keyboard focus inside `area` into view, not only its
/// text cursor (as the scroll area does by itself): a spin box or combo box half under the edge
/// cannot be read.
void keepFocusInView(QScrollArea *area);

} // namespace klusvel
