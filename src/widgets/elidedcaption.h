#pragma once

class QLabel;

namespace klusvel {

/// Lets a one-line caption that has less room than its text needs show the beginning of its text
/// with "…" instead of a text cut off mid-letter, and the whole text as its tooltip. The caption's
/// text itself stays whole (reports print it).
void elideWhenCut(QLabel &label);

/// Whether the caption's text is wider than the caption.
bool isCaptionCut(const QLabel &label);

} // namespace klusvel
