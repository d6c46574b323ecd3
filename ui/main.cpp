/*
 * Entry point: passes the command line to RunDesktop and returns its result.
 */
#include "ui/ProcessEntry.h"

int main(int argc, char** argv) {
    return RunDesktop(argc, argv);
}
