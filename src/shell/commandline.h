#pragma once

#include <optional>

namespace klusvel {

/// Answers the options that need no window, before the application object exists (so they work
/// without a display): "--help" and "-h" print the usage, "--version" and "-V" the version, both
/// on standard output with status 0; an unknown option ("-x", "--x") is named on standard error
/// with status 2. Returns the exit status when the program is done, nothing when it should start.
/// Only the first argument counts, as only the first is the base folder; "--" before a folder
/// whose name begins with "-" makes it a folder.
std::optional<int> answerCommandLine(int argc, char **argv);

} // namespace klusvel
