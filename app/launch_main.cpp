/*
 * Passes the arguments, as the platform layer gives them, to the launcher.
 */
#include "app/Launcher.h"
#include "platform/Platform.h"

int main(int argc, char** argv) {
    return runLauncher(platform::programArguments(argc, argv));
}
