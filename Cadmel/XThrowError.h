// Failure with a diagnostic: the message goes to standard output, then the code is thrown.
#pragma once

// Prints `message` as it is (no line end is added) and throws `code` as an `XException`.
[[noreturn]] void ThrowError(int code, const char *message);
