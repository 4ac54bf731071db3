#include "render/XPSRenderInternal.h"

#include "XException.h"
#include "document/XPSDocument.h"
#include "font/XFontRegistryEntry.h"
#include "font/XFreeTypeLibrary.h"
#include "package/XPSPackage.h"
#include "package/XPSPackageInternal.h"
#include "render/XPSRenderContext.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The simulations a StyleSimulations text asks for: bold when it holds "Bold", italic when it holds
// "Italic".
struct Simulations {
    bool bold = false;
    bool italic = false;
};

Simulations ReadSimulations(const char *text) {
    if (!text)
        return {};
    // These are substring tests, so "BoldItalic" sets both flags and text holding neither word
    // sets none.
    return {std::strstr(text, "Bold") != nullptr, std::strstr(text, "Italic") != nullptr};
}

// The suffix that keeps fonts with different simulations apart in the cache.
const char *KeySuffix(const Simulations &simulations) {
    if (simulations.bold && simulations.italic)
        return "#BoldItalic";
    if (simulations.bold)
        return "#Bold";
    if (simulations.italic)
        return "#Italic";
    return "";
}

XFontPtr LoadFont(XPSRenderContext &context, const std::string &partName, int32_t faceIndex,
                  const Simulations &simulations) {
    // This throws before any part is read, and GetXPSGlyphsFont turns the throw into null.
    if (faceIndex < 0 || faceIndex > kXPSMaxFaceIndex)
        XThrow(kFontCannotLoad);
    std::unique_ptr<XPSPart> part = ReadXPSPart(*context.package, partName, XPSPartKind::Font);
    // The extension is recognised in all lower case or all upper case.
    if (part->name.find(".odttf") != std::string::npos)
        DeobfuscateXPSFont(*part);
    if (part->name.find(".ODTTF") != std::string::npos)
        DeobfuscateXPSFont(*part);

    if (!*context.fontLibrary)
        *context.fontLibrary = std::make_shared<XFreeTypeLibrary>();

    // The part's bytes move into a shared buffer. The aliasing pointer given to XFontData shares
    // that ownership, so the bytes stay alive while that pointer is held.
    const std::shared_ptr<uint8_t[]> bytes(std::move(part->data));
    XFontData data(bytes.get(), size_t(part->length), std::shared_ptr<const void>(bytes, bytes.get()));
    XFontPtr font(new XFont());
    font->LoadFromMemory(*context.fontLibrary, std::move(data), faceIndex, true, context.document->fontLocks);
    font->SetFakeBold(simulations.bold);
    font->SetFakeItalic(simulations.italic);
    SelectXPSCharMap(*font);
    return font;
}

} // namespace

XFontPtr GetXPSGlyphsFont(XPSRenderContext &context, std::string_view baseUri, const char *fontUri,
                          const char *styleSimulations) {
    if (!fontUri || !context.package || !context.fontCache || !context.fontLibrary || !context.document)
        return nullptr;
    std::string partName = ResolveXPSReference(baseUri, fontUri);
    // Checked on the resolved name with its fragment, before the fragment is cut off.
    if (partName.size() > kXPSMaxFontNameLength)
        return nullptr;
    int32_t faceIndex = 0;
    if (const size_t hash = partName.rfind('#'); hash != std::string::npos) {
        faceIndex = ParseXPSInteger(partName.c_str() + hash + 1);
        partName.resize(hash);
    }

    const Simulations simulations = ReadSimulations(styleSimulations);
    const std::string key = partName + KeySuffix(simulations);
    // A hit returns the cached font without reading the part again.
    if (XFontPtr cached = XFontRegistryEntry::Find(context.fontCache->get(), key.c_str()))
        return cached;

    XFontPtr font;
    try {
        font = LoadFont(context, partName, faceIndex, simulations);
    } catch (const XException &) {
        return nullptr;
    }
    AddXPSFontToCache(context, key, *font);
    return font;
}

void DeobfuscateXPSFont(XPSPart &part) {
    const size_t slash = part.name.rfind('/');
    const std::string_view lastComponent =
        std::string_view(part.name).substr(slash == std::string::npos ? 0 : slash + 1);
    std::array<int, kXPSObfuscationKeyDigits> digits{};
    size_t count = 0;
    // Collects the first 32 hexadecimal digits in order and skips other characters such as
    // hyphens; digits after the 32nd, for example in the extension, are not read.
    for (const char c : lastComponent) {
        if (count == digits.size())
            break;
        if (IsHexDigit(c))
            digits[count++] = HexDigitValue(c);
    }
    // With fewer digits the part is left as it is and read as a plain font.
    if (count < digits.size())
        return;
    if (part.length < kXPSObfuscatedLength || !part.data)
        XThrow(kFontCannotLoad);

    std::array<uint8_t, kXPSObfuscationKeyDigits / 2> key{};
    for (size_t j = 0; j < key.size(); ++j)
        key[j] = uint8_t(digits[2 * j] * 16 + digits[2 * j + 1]);
    for (size_t k = 0; k < key.size(); ++k) {
        part.data[k] ^= key[key.size() - 1 - k];
        part.data[key.size() + k] ^= key[key.size() - 1 - k];
    }
}

// The new entry takes the previous head as its next link, so lookups reach the newest entry first.
void AddXPSFontToCache(XPSRenderContext &context, const std::string &key, XFont &font) {
    *context.fontCache =
        std::make_unique<XFontRegistryEntry>(key.c_str(), font, std::move(*context.fontCache));
}
