/*
 * Runs the application and returns its result as exit status.
 */
#include "app/MainWindow.h"

int main() {
    return runApplication();
}
