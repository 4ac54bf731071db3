// The one lock around every call of the XPS engine's conversion entry, so conversions run one at a time.
#pragma once

#include <mutex>

std::recursive_mutex &EngineLock();
