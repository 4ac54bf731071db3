// A destination inside the document: a page (0-based) and a point on it, in page units.
#pragma once

#include "geometry/XPoint.h"
#include "outline/XDestination.h"

#include <memory>
#include <string>
#include <utility>

class XGotoDestination : public XDestination {
public:
    XGotoDestination() : XDestination(kGoto) {}
    XGotoDestination(std::int32_t page, std::int32_t reserved, XPoint topLeft, XPoint bottomRight,
                     std::shared_ptr<void> extra = nullptr, std::string extraText = {},
                     std::int32_t extraValue = 0)
        : XGotoDestination(kGoto, page, reserved, topLeft, bottomRight, std::move(extra),
                           std::move(extraText), extraValue) {}

    std::int32_t page = 0;
    // Carried for the creator; nothing reads it.
    std::int32_t reserved = 0;
    // The point a link or an outline entry goes to.
    XPoint topLeft{0, 0};
    // Second corner of the target area; kept, not read by any output.
    XPoint bottomRight{0, 0};
    // Data a creator may attach; freed with the destination.
    std::shared_ptr<void> extra;
    std::string extraText;
    std::int32_t extraValue = 0;

protected:
    XGotoDestination(std::int32_t kind, std::int32_t page, std::int32_t reserved, XPoint topLeft,
                     XPoint bottomRight, std::shared_ptr<void> extra, std::string extraText,
                     std::int32_t extraValue)
        : XDestination(kind), page(page), reserved(reserved), topLeft(topLeft), bottomRight(bottomRight),
          extra(std::move(extra)), extraText(std::move(extraText)), extraValue(extraValue) {}
};
