// The image parts a document has decoded, by part name, so that an image painted by several brushes or on
// several pages is decoded once; the pixels kept stay within a memory budget, least recently used first out.
// The distinct images of one page share one pixel budget, as a device holds them all until the page ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

class XXPSImage;

class XPSImageCache {
public:
    // Decoded samples kept at most, in bytes.
    static constexpr int64_t kMaxBytes = int64_t{256} << 20;

    XPSImageCache() = default;
    ~XPSImageCache();
    XPSImageCache(const XPSImageCache &) = delete;
    XPSImageCache &operator=(const XPSImageCache &) = delete;

    // The image of the part (one reference for the caller). `decode` makes it, within `maxPixels`, when the
    // cache holds nothing for the name or holds a decode made for fewer pixels; the code a decode threw is
    // thrown again for later uses.
    XXPSImage *Get(const std::string &partName, int64_t maxPixels,
                   const std::function<XXPSImage *(int64_t maxPixels)> &decode);

    // Get for an image painted on `page`, whose distinct images may have `pagePixels` between them: an image
    // new to the page is decoded within what they leave, and throws kAllocationFailed when it does not fit.
    XXPSImage *GetForPage(const void *page, int64_t pagePixels, const std::string &partName,
                          const std::function<XXPSImage *(int64_t maxPixels)> &decode);

private:
    struct Entry {
        XXPSImage *image = nullptr; // null after a failed decode
        int code = 0;               // what the failed decode threw
        int64_t maxPixels = 0;
        int64_t bytes = 0;
        uint64_t lastUse = 0;
    };

    void Drop(std::unordered_map<std::string, Entry>::iterator entry);
    // Drops the least recently used images other than `keep` until the pixels fit the budget.
    void Trim(const std::string &keep);

    std::unordered_map<std::string, Entry> m_Entries;
    int64_t m_Bytes = 0;
    uint64_t m_Clock = 0;

    // The page being painted and its budget; the pixels its images were given and have.
    const void *m_Page = nullptr;
    int64_t m_PageBudget = 0;
    std::unordered_map<std::string, int64_t> m_PageImages;
    int64_t m_PagePixels = 0;
};
