// The libjpeg set-up shared by the JPEG decoders: an error manager that jumps back to the caller, a
// source over bytes in memory, and the limits on working memory and scan count.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

// The standard error manager with a way back to the decoder; the library's message is kept here.
struct JPEGErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Library errors longjmp to `error->jump`; warnings and traces are not printed.
void InstallJPEGErrorManager(jpeg_decompress_struct *cinfo, JPEGErrorManager *error);

// After jpeg_create_decompress: reads `length` bytes at `bytes` (an end-of-image marker follows them
// as often as asked), caps the working memory and the number of progressive scans.
void InstallJPEGMemorySource(jpeg_decompress_struct *cinfo, jpeg_source_mgr *source,
                             jpeg_progress_mgr *progress, const uint8_t *bytes, int64_t length);
