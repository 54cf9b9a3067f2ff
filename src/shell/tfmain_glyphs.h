#pragma once

#include <QIcon>

namespace klusvel {

/// The small pictures of the main window's buttons, drawn at run time.
enum class Glyph { Exit, Trash, Reset, Filter, Download, Upload, SelectAll, Mail, Delete };

QIcon glyphIcon(Glyph glyph);

} // namespace klusvel
