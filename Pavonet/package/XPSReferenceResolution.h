// Resolution of a reference written in page markup (a part name, a hyperlink) against the folder of the
// part that holds it, without a length limit.
#pragma once

#include <string>
#include <string_view>

// The reference resolved against `base` and cleaned, as ResolveXPSPartName does, however long.
std::string ResolveXPSReference(std::string_view base, std::string_view reference);

// The folder of a part name: the text up to and including its last '/'; empty without one.
std::string_view XPSPartFolder(std::string_view partName);
