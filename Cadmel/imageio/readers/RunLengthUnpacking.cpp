/*
 * Expands run-length input until exactly outLength bytes are made, checking each literal and run
 * against what is left of both buffers.
 */
#include "imageio/readers/RunLengthUnpacking.h"

#include "XException.h"
#include "imageio/DecodedFileImage.h"

#include <cstring>

void UnpackRunLength(const uint8_t *in, size_t inLength, uint8_t *out, size_t outLength,
                     RunLengthScheme scheme) {
    size_t at = 0;
    size_t made = 0;
    while (made < outLength) {
        if (at >= inLength)
            XThrow(kImageFileDamaged);
        const uint8_t code = in[at++];
        if (code < 128) {
            const size_t count = size_t{code} + 1;
            if (count > inLength - at || count > outLength - made)
                XThrow(kImageFileDamaged);
            std::memcpy(out + made, in + at, count);
            at += count;
            made += count;
            continue;
        }
        // PackBits 128 does nothing and consumes no data byte.
        if (scheme == RunLengthScheme::PackBits && code == 128)
            continue;
        // PackBits 129 gives 128 copies and 255 gives 2; AppleIcon 128 gives 3 and 255 gives 130.
        const size_t count = scheme == RunLengthScheme::PackBits ? 257 - size_t{code} : size_t{code} - 125;
        if (at >= inLength || count > outLength - made)
            XThrow(kImageFileDamaged);
        std::memset(out + made, in[at++], count);
        made += count;
    }
}
