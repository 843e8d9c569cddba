/*
 * Passes the command line to the launcher and returns its result as exit code.
 */
#include "host/launcher/launcher.h"

int main(int argc, char** argv) { return launcher::run(argc, argv); }
