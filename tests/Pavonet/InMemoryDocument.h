// An XPS document opened from a package built in memory, for the tests of what is read after opening.
#pragma once

#include "XException.h"
#include "XPSDocument.h"
#include "XPSPackageBuilder.h"
#include "stream/XMemoryStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The archive's bytes live as long as the document that reads them.
struct InMemoryDocument {
    explicit InMemoryDocument(const XPSPackageBuilder &builder) : bytes(builder.Build().bytes) {
        testing::internal::CaptureStdout();
        opened = OpenXPSDocumentFromStream(
            document, std::make_unique<XMemoryStream>(bytes.data(), static_cast<int64_t>(bytes.size())));
        openOutput = testing::internal::GetCapturedStdout();
    }

    std::vector<uint8_t> bytes;
    XPSDocument document;
    bool opened = false;
    std::string openOutput; // what opening printed
};

// Runs `call` and returns the code it threw (0 for none) and what it printed.
template <typename Call> std::pair<int, std::string> CodeAndOutput(Call call) {
    testing::internal::CaptureStdout();
    int code = 0;
    try {
        call();
    } catch (const XException &e) {
        code = e.code;
    }
    return {code, testing::internal::GetCapturedStdout()};
}
