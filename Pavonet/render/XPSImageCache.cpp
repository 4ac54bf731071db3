#include "render/XPSImageCache.h"

#include "XException.h"
#include "image/XXPSImage.h"
#include "pixmap/XPixelMap.h"

namespace {

int64_t SampleBytes(const XXPSImage *image) {
    const XPixelMap *map = image ? image->m_Pixmap : nullptr;
    return map ? int64_t{map->m_Width} * map->m_Height * map->m_Channels : 0;
}

} // namespace

XPSImageCache::~XPSImageCache() {
    for (auto &[name, entry] : m_Entries)
        if (entry.image)
            entry.image->Release();
}

XXPSImage *XPSImageCache::Get(const std::string &partName, int64_t maxPixels,
                              const std::function<XXPSImage *(int64_t)> &decode) {
    auto found = m_Entries.find(partName);
    if (found != m_Entries.end() && found->second.maxPixels < maxPixels) {
        Drop(found);
        found = m_Entries.end();
    }
    if (found == m_Entries.end()) {
        Entry entry;
        entry.maxPixels = maxPixels;
        try {
            entry.image = decode(maxPixels);
        } catch (const XException &e) {
            entry.code = e.code;
        }
        entry.bytes = SampleBytes(entry.image);
        m_Bytes += entry.bytes;
        found = m_Entries.emplace(partName, entry).first;
        Trim(partName);
    }
    Entry &entry = found->second;
    entry.lastUse = ++m_Clock;
    if (!entry.image)
        XThrow(entry.code);
    entry.image->Retain();
    return entry.image;
}

XXPSImage *XPSImageCache::GetForPage(const void *page, int64_t pagePixels, const std::string &partName,
                                     const std::function<XXPSImage *(int64_t)> &decode) {
    if (page != m_Page || pagePixels != m_PageBudget) {
        m_Page = page;
        m_PageBudget = pagePixels;
        m_PageImages.clear();
        m_PagePixels = 0;
    }
    if (const auto known = m_PageImages.find(partName); known != m_PageImages.end())
        return Get(partName, known->second, decode);
    const int64_t left = pagePixels - m_PagePixels;
    if (left <= 0)
        XThrow(kAllocationFailed);
    XXPSImage *image = Get(partName, left, decode);
    const int64_t pixels = int64_t{image->m_Width} * image->m_Height;
    if (pixels > left) {
        image->Release();
        XThrow(kAllocationFailed);
    }
    m_PageImages.emplace(partName, left);
    m_PagePixels += pixels;
    return image;
}

void XPSImageCache::Drop(std::unordered_map<std::string, Entry>::iterator entry) {
    m_Bytes -= entry->second.bytes;
    if (entry->second.image)
        entry->second.image->Release();
    m_Entries.erase(entry);
}

void XPSImageCache::Trim(const std::string &keep) {
    while (m_Bytes > kMaxBytes) {
        auto oldest = m_Entries.end();
        for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
            if (it->second.bytes > 0 && it->first != keep &&
                (oldest == m_Entries.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;
        if (oldest == m_Entries.end())
            return;
        Drop(oldest);
    }
}
