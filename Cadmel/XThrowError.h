// Failure with a diagnostic: the message goes to standard output, then the code is thrown.
#pragma once

// Prints `message` as it is (no line end is added) and throws `code` as an `XException`.
[[noreturn]] void ThrowError(int code, const char *message);

// Prints `format` filled in with the arguments as printf does (no line end is added) and throws `code`
// as an `XException`.
[[noreturn]] void ThrowFormattedError(int code, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
