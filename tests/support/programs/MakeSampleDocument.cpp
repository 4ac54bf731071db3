// Writes the viewer's sample document.
//
// make_sample_document OUTPUT

#include "SampleDocument.h"

#include <cstdio>
#include <exception>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: make_sample_document OUTPUT\n", stderr);
        return 2;
    }
    try {
        WriteSampleDocument(argv[1]);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "make_sample_document: %s\n", error.what());
        return 1;
    }
    return 0;
}
