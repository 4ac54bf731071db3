// The bytes of a font file together with whatever keeps them alive; FreeType reads memory faces
// straight from them, so every face opened over them holds a copy of this record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class XFontData {
public:
    XFontData() = default;
    explicit XFontData(std::vector<std::uint8_t> bytes);
    // Bytes owned elsewhere, kept alive for as long as `owner` is.
    XFontData(const std::uint8_t *bytes, std::size_t length, std::shared_ptr<const void> owner);

    const std::uint8_t *Bytes() const { return m_Bytes; }
    std::size_t Length() const { return m_Length; }

private:
    const std::uint8_t *m_Bytes = nullptr;
    std::size_t m_Length = 0;
    std::shared_ptr<const void> m_Owner;
};
