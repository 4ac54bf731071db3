// Where the JPEG XR decoder program is: the program that runs jxrlib in a process of its own.
#pragma once

#include <string>

// The program's file name.
inline constexpr const char *kJPEGXRDecoderProgramName = "folivo-jpegxr-decoder";

// The environment variable FOLIVO_JPEGXR_DECODER when set; else the program beside the running
// executable, or in ../libexec/folivo from it; else the one this build made. Empty when none of them is
// an executable file.
std::string JPEGXRDecoderProgramPath();
