// Filter weight tables of the image scaler: per destination pixel, the run of source pixels it reads and
// their weights in units of 1/256, kept in caller-owned caches so that a repeated geometry reuses them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// A resampling filter: support in source pixels and its kernel of a distance d >= 0.
struct XScaleFilter {
    int32_t width;
    double (*kernel)(double d);
};

extern const XScaleFilter kScaleFilterBox;
extern const XScaleFilter kScaleFilterTriangle;
// The filter the scaler uses.
extern const XScaleFilter kScaleFilterCubic;
extern const XScaleFilter kScaleFilterLanczos2;
extern const XScaleFilter kScaleFilterLanczos3;
extern const XScaleFilter kScaleFilterMitchell;

// Weights of a run of destination pixels (the patch). Each entry is {min, len, len weights}: the first
// source index and the weights of sources min to min + len - 1.
struct XScaleWeights {
    int32_t m_Flip = 0;
    // Entries made so far, -1 before the first; at the end the number of entries.
    int32_t m_Count = -1;
    int32_t m_MaxLength = 0;
    int32_t m_NChannels = 0;
    // Set by InitWeights, cleared by the first weight added to the entry.
    int32_t m_NewEntry = 0;
    // Destination index of the first entry.
    int32_t m_PatchStart = 0;
    // Destinations covered; the index table holds this many positions, the entries follow it.
    int32_t m_EntryCount = 0;
    std::vector<int32_t> m_Data;

    // Entry of patch position `e` (0 to m_EntryCount - 1): min, len, then the weights.
    const int32_t *Entry(int32_t e) const { return m_Data.data() + m_Data[e]; }
    int32_t *Entry(int32_t e) { return m_Data.data() + m_Data[e]; }
};

// The weights of one axis as last made, with the ten parameters they were made for.
struct XScaleCache {
    int32_t m_SourceSize = 0;
    double m_DstOffset = 0;
    double m_DstScale = 0;
    const XScaleFilter *m_Filter = nullptr;
    int32_t m_Wrap = 0;
    int32_t m_DstCount = 0;
    int32_t m_PatchStart = 0;
    int32_t m_PatchEnd = 0;
    int32_t m_NChannels = 0;
    int32_t m_Flip = 0;
    std::unique_ptr<XScaleWeights> m_Weights;
};

// Starts the entry of destination `j` right after the previous one, empty.
void InitWeights(XScaleWeights &weights, int32_t j);
// Adds the weight of source `i` for destination `j`: `frac` is the offset of the image edge in the first
// destination pixel, `scale` the destination size, `F` the kernel's amplitude and `G` its distance factor.
void AddWeight(XScaleWeights &weights, int32_t j, int32_t i, const XScaleFilter &filter, int32_t sourceSize,
               double frac, double F, double G, double scale);
// Brings destination `j`'s weights to a sum of 256 where the destination pixel lies fully inside the image.
void NormaliseWeights(XScaleWeights &weights, int32_t j, int32_t count, double frac, double scale);
// Widens destination `j`'s entry to m_MaxLength weights stored at (source index mod m_MaxLength), for the
// ring of rows of the vertical pass.
void ReorderWeights(XScaleWeights &weights, int32_t j, int32_t sourceSize);

// The weights of destinations patchStart to patchEnd - 1 of `count` for a source of `sourceSize` pixels,
// from `cache` when its parameters match, else made and kept in `cache`. Throws kAllocationFailed when the
// table would pass the pixel budget.
const XScaleWeights &MakeWeights(int32_t sourceSize, const XScaleFilter &filter, int32_t wrap, int32_t count,
                                 int32_t patchStart, int32_t patchEnd, double frac, double scale,
                                 int32_t channels, int32_t flip, XScaleCache &cache);
