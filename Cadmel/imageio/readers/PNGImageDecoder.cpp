/*
 * Decodes PNG files through XPNGDecoder into a DecodedFileImage and turns the decoder's errors
 * into the reader's two codes; PNGDecodedBytes estimates from the IHDR sides what a decode would
 * need.
 */
#include "imageio/readers/ImageDecoders.h"

#include "ByteOrder.h"
#include "XException.h"
#include "image/XPNGDecoder.h"
#include "imageio/DecodedFileImage.h"
#include "pixmap/XPixelBudgetCheck.h"
#include "pixmap/XPixelMap.h"

DecodedFileImage DecodePNGImage(const uint8_t *bytes, size_t length, int *decoderCode) {
    XPNGDecoder decoder;
    // Files without a pHYs chunk are read at 72 dots per inch, as image files are.
    decoder.m_XResolution = decoder.m_YResolution = 72;
    XPixelMap *decoded = nullptr;
    try {
        decoded = decoder.DecodeToPixelMap(bytes, static_cast<int64_t>(length));
    } catch (const XException &error) {
        // decoderCode, when given, gets the decoder's own code; a failed map becomes
        // kAllocationFailed and every other code kImageFileDamaged.
        if (decoderCode)
            *decoderCode = error.code;
        XThrow(error.code == kPNGMapFailed ? kAllocationFailed : kImageFileDamaged);
    }
    const XPixelMapPtr map(decoded);
    const bool alpha =
        decoder.m_TransparencyPresent || decoder.m_SamplesPerPixel == 2 || decoder.m_SamplesPerPixel == 4;
    DecodedFileImage image = FileImageFromPixelMap(*map, alpha);
    image.bitsPerComponent = decoder.m_BitDepth;
    return image;
}

int64_t PNGDecodedBytes(const uint8_t *bytes, size_t length) {
    // Width and height are the big-endian words at 16 and 20, after the signature, chunk length
    // and IHDR type; shorter data gives 0.
    if (length < 24)
        return 0;
    return XPixelBudgetCheck(ReadBigEndian32(bytes + 16), ReadBigEndian32(bytes + 20), 4, kAllocationFailed);
}
