// The font of a text stamp, known by its name (a fontconfig pattern such as "DejaVu Sans:bold").
#pragma once

#include <string>

class KitFont {
public:
    std::string name;
};
