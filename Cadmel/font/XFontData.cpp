#include "font/XFontData.h"

#include <utility>

XFontData::XFontData(std::vector<std::uint8_t> bytes) {
    auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    m_Bytes = owner->data();
    m_Length = owner->size();
    m_Owner = std::move(owner);
}

XFontData::XFontData(const std::uint8_t *bytes, std::size_t length, std::shared_ptr<const void> owner)
    : m_Bytes(bytes), m_Length(length), m_Owner(std::move(owner)) {}
