/*
 * Hands the arguments to runCli and returns its status to the system.
 */
#include "cli/CliRun.h"

int main(int argc, char** argv) {
    return runCli(argc, argv);
}
