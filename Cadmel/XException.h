// Failure in the graphics library and the XPS engine: a thrown integer code.
#pragma once

// The single exception type the engines throw; `code` keeps the documented numbers.
struct XException {
    int code;
};

[[noreturn]] inline void XThrow(int code) { throw XException{code}; }
