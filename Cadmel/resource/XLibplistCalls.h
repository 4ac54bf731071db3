// The libplist calls that differ between the library versions we build with (2.2 and 2.6): reading a list
// from memory, freeing the bytes a list was written into, and making a signed integer.
#pragma once

#include <plist/plist.h>

#include <cstddef>
#include <cstdint>

// The list read from `size` bytes, XML or binary; null when libplist does not read them.
plist_t XPropertyListFromMemory(const char *bytes, uint32_t size);
// Frees what plist_to_xml or plist_to_bin wrote.
void XFreePropertyListMemory(char *bytes);
// An integer node that lists write as `value`, negative ones too (libplist 2.2 keeps one integer type,
// whose unsigned value holds a negative one in two's complement).
plist_t XNewPropertyListInteger(int64_t value);
