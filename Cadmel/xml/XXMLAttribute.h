// One attribute of a parsed XML element; an element's attributes form a list, the last one written first.
#pragma once

#include <string>

class XXMLAttribute {
public:
    XXMLAttribute() = default;
    XXMLAttribute(const XXMLAttribute &) = delete;
    XXMLAttribute &operator=(const XXMLAttribute &) = delete;
    ~XXMLAttribute() { Free(); }

    // Frees the name, the value and every following attribute of the list.
    void Free();

    std::string name;  // as written, prefix included
    std::string value; // entity references decoded
    XXMLAttribute *next = nullptr;
};
