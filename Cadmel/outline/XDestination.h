// Where a hyperlink or an outline entry leads, independent of any output format. Owners hold
// destinations through a base pointer and delete them through it.
#pragma once

#include <cstdint>

class XDestination {
public:
    static constexpr std::int32_t kGoto = 1;
    static constexpr std::int32_t kURI = 2;
    static constexpr std::int32_t kNamed = 4;

    XDestination() = default;
    virtual ~XDestination() = default;
    XDestination(const XDestination &) = delete;
    XDestination &operator=(const XDestination &) = delete;

    // kGoto, kURI or kNamed; 0 in a bare base object.
    const std::int32_t kind = 0;

protected:
    explicit XDestination(std::int32_t kind) : kind(kind) {}
};
