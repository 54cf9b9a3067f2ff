#pragma once

class QJSEngine;

namespace klusvel::rpt {

/// The longest text, and the most elements of an array, that one built-in of a layout script may
/// make or walk.
inline constexpr int kScriptMaxLength = 1 << 20;

/// Gives a layout's scripts only what report expressions need: arithmetic, Math, Number and String
/// formatting, Date, arrays and texts of a report's size. A built-in runs to its end without
/// looking at the interrupt, so none is left that can work on more than kScriptMaxLength elements
/// or characters in one call: the bulk ones (JSON, binary buffers, typed arrays, maps, proxies,
/// eval) go, and the rest refuse work of that size with a RangeError. What scripts build step by
/// step the watchdog bounds in time and memory.
void limitBuiltIns(QJSEngine &engine);

} // namespace klusvel::rpt
