/*
 * Hands the command line to runKlusvel and returns its result as the process's exit code.
 */
#include "shell/klusvel.h"

int main(int argc, char **argv) { return klusvel::runKlusvel(argc, argv); }
