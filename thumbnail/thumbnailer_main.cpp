#include "thumbnail/Thumbnailer.h"

int main(int argc, char** argv) {
    return thumbnail::runThumbnailer(argc, argv);
}
