// Failure in the graphics library and the XPS engine: a thrown integer code.
#pragma once

// The single exception type the engines throw; `code` keeps the documented numbers.
struct XException {
    int code;
};

// Memory could not be allocated, or a size lies beyond what the engines allocate (the pixel budget,
// 32-bit counts).
inline constexpr int kAllocationFailed = -122;

[[noreturn]] inline void XThrow(int code) { throw XException{code}; }
