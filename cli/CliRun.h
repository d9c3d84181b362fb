// dravenmoss-cli: a command line over the session, for scripts, scheduled
// jobs and terminals. Nothing of the window.
#pragma once

// Runs the command line; the exit status (0 done, 1 failed, 2 wrong usage).
int runCli(int argc, char** argv);
