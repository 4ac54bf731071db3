// Writes the bundled default gray profile: a gray output profile with a gamma of 2.2 and a D50 white point.
// Usage: folivo_make_gray_profile OUTPUT.icc
#include <lcms2.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct ProfileCloser {
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
struct CurveFreer {
    void operator()(cmsToneCurve *curve) const { cmsFreeToneCurve(curve); }
};
struct MLUFreer {
    void operator()(cmsMLU *mlu) const { cmsMLUfree(mlu); }
};

bool WriteText(cmsHPROFILE profile, cmsTagSignature tag, const char *text) {
    std::unique_ptr<cmsMLU, MLUFreer> mlu(cmsMLUalloc(nullptr, 1));
    return mlu && cmsMLUsetASCII(mlu.get(), "en", "US", text) && cmsWriteTag(profile, tag, mlu.get());
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.icc\n", argv[0]);
        return 2;
    }
    std::unique_ptr<cmsToneCurve, CurveFreer> gamma(cmsBuildGamma(nullptr, 2.2));
    if (!gamma)
        return 1;
    std::unique_ptr<void, ProfileCloser> profile(cmsCreateGrayProfile(cmsD50_xyY(), gamma.get()));
    if (!profile)
        return 1;
    cmsSetProfileVersion(profile.get(), 2.1);
    if (!WriteText(profile.get(), cmsSigProfileDescriptionTag, "Generic Gray Gamma 2.2 (D50)") ||
        !WriteText(profile.get(), cmsSigCopyrightTag, "No copyright, use freely"))
        return 1;

    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0)
        return 1;
    std::vector<unsigned char> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size))
        return 1;

    std::FILE *out = std::fopen(argv[1], "wb");
    if (!out)
        return 1;
    const bool written = std::fwrite(bytes.data(), 1, size, out) == size;
    return std::fclose(out) == 0 && written ? 0 : 1;
}
