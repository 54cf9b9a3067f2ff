/*
 * Decides from the first argument alone whether the program stops before Qt starts: help and
 * version print to standard output with status 0, an unknown option prints the usage to standard
 * error with status 2, and anything else lets the start go on. Qt's own options pass through
 * untouched, in one-dash or two-dash form, alone or as "option=value".
 */
#include "shell/commandline.h"

#include <cstdio>
#include <cstring>

#include <QString>

namespace klusvel {

namespace {

const char *const kUsage = "Gebruik: klusvel [BASISMAP]\n"
                           "Start Klusvel DeskTop, het kantoorprogramma van de Klusvel-werkbonnendienst.\n"
                           "\n"
                           "  BASISMAP        de map met de database, de instellingen, de lay-outs en de\n"
                           "                  export- en mailboxmappen. Zonder BASISMAP werkt het\n"
                           "                  programma in ~/.local/share/klusvel/. Een map die nog niet\n"
                           "                  bestaat of leeg is, wordt gemaakt en gevuld met een lege\n"
                           "                  database, de geluiden, de lay-outs en de handleiding.\n"
                           "  -h, --help      toont deze hulp en stopt\n"
                           "  -V, --version   toont het versienummer en stopt\n"
                           "\n"
                           "Meer in: man klusvel\n";

// True when `arg` equals either spelling, so each option's long and short form share one test.
bool is(const char *arg, const char *a, const char *b) { return std::strcmp(arg, a) == 0 || std::strcmp(arg, b) == 0; }

} // namespace

std::optional<int> answerCommandLine(int argc, char **argv)
{
    // With no argument there is nothing to answer and the program starts with its default base
    // folder.
    if (argc < 2)
        return std::nullopt;
    const char *arg = argv[1];
    if (is(arg, "--help", "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (is(arg, "--version", "-V")) {
        std::printf("Klusvel DeskTop %s\n", KLUSVEL_VERSION);
        return 0;
    }
    // Qt's own options ("-platform", "-style", ...) are left to Qt; anything else that looks like
    // an option is not a folder the user meant.
    static const char *const qtOptions[] = {"-platform",      "-platformpluginpath",
                                            "-platformtheme", "-plugin",
                                            "-qmljsdebugger", "-qwindowgeometry",
                                            "-qwindowicon",   "-qwindowtitle",
                                            "-reverse",       "-session",
                                            "-display",       "-geometry",
                                            "-style",         "-stylesheet",
                                            "-widgetcount",   "-title",
                                            "-name",          "-visual",
                                            "-ncols",         "-cmap",
                                            "-nograb",        "-dograb",
                                            "-sync"};
    // "--" itself returns nothing here, so the folder name after it reaches the start-up as a
    // folder.
    if (arg[0] == '-' && std::strcmp(arg, "--") != 0) {
        // One leading dash is dropped from a two-dash option, so "--style" is compared as
        // "-style".
        const char *bare = arg[1] == '-' ? arg + 1 : arg;
        for (const char *option : qtOptions) {
            // The '=' test keeps prefixes apart: "--style=Fusion" becomes "-style=Fusion" and
            // matches "-style", while "-stylesheet" fails it (the character after "-style" is 's')
            // and matches its own entry later.
            if (std::strcmp(bare, option) == 0 ||
                (std::strncmp(bare, option, std::strlen(option)) == 0 && bare[std::strlen(option)] == '='))
                return std::nullopt;
        }
        // The usage follows the message, so the user sees the options right away.
        std::fprintf(stderr, "klusvel: onbekende optie \"%s\"\n%s", arg, kUsage);
        return 2;
    }
    return std::nullopt;
}

} // namespace klusvel
