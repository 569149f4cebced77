// Writes the program's icon as a PNG file, for installing: writeicon FILE.
#include <cstdio>

#include "app/icon.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.png\n", argv[0]);
        return 2;
    }
    return ZelkIconImage().save(argv[1], "PNG") ? 0 : 1;
}
