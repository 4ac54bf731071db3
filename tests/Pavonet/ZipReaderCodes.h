// The codes a damaged archive may end in, for tests that accept any of them.
#pragma once

#include "package/XPSPackageInternal.h"

#include <initializer_list>
#include <set>

// Every code the ZIP readers throw while a package is opened or its parts are read, and `more`.
inline std::set<int> ZipReaderCodes(std::initializer_list<int> more = {}) {
    std::set<int> codes = {kZipBadEndRecordSignature, kZipBadCentralSignature, kZipMissingPart,
                           kZipInflateInitFailed,     kZipInflateFailed,       kZipInflateEndFailed,
                           kZipUnknownMethod,         kZipBadLocalSignature,   kZipBadSize,
                           kZipNoZip64Locator,        kZipBadDirectory,        kZipBadZip64EndSignature};
    codes.insert(more);
    return codes;
}
