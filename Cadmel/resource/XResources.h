// Locates the files the program ships beside itself (ICC profiles and other bundled data).
#pragma once

#include <string>
#include <string_view>

class XResources {
public:
    // The resource folder: $FOLIVO_RESOURCES when set; else "resources" beside the executable or
    // "../share/folivo/resources" relative to it, whichever exists first; else the folder fixed at build
    // time.
    static std::string ResourceDirectory();

    // Path of the regular file `name`.`extension` in the resource folder, or empty when there is none.
    // Names holding a slash or starting with a dot are refused.
    static std::string PathForResource(std::string_view name, std::string_view extension);
};
