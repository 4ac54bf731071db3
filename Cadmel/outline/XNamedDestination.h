// A page destination that also carries the name of its target; an empty name means "no name".
#pragma once

#include "outline/XGotoDestination.h"

#include <string_view>

class XNamedDestination : public XGotoDestination {
public:
    XNamedDestination() : XGotoDestination(kNamed, 0, 0, {0, 0}, {0, 0}, nullptr, {}, 0) {}
    XNamedDestination(std::string_view name, std::int32_t page, std::int32_t reserved, XPoint topLeft,
                      XPoint bottomRight, std::shared_ptr<void> extra = nullptr, std::string extraText = {},
                      std::int32_t extraValue = 0)
        : XGotoDestination(kNamed, page, reserved, topLeft, bottomRight, std::move(extra),
                           std::move(extraText), extraValue),
          name(name) {}

    std::string name;
};
