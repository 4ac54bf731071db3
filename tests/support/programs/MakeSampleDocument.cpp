// Writes the viewer's sample document.
//
// make_sample_document OUTPUT [PAGES]

#include "SampleDocument.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>

// Writes the sample document to OUTPUT with PAGES pages, 4 by default. A PAGES value that is not
// wholly an integer from 1 to 100000 clears argc so it exits 2 with usage; any std::exception from
// writing exits 1.
int main(int argc, char **argv) {
    int pages = 4;
    if (argc == 3) {
        const char *end = argv[2] + std::strlen(argv[2]);
        if (std::from_chars(argv[2], end, pages).ptr != end || pages < 1 || pages > 100000)
            argc = 0;
    }
    if (argc != 2 && argc != 3) {
        std::fputs("usage: make_sample_document OUTPUT [PAGES]\n", stderr);
        return 2;
    }
    try {
        WriteSampleDocument(argv[1], pages);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "make_sample_document: %s\n", error.what());
        return 1;
    }
    return 0;
}
