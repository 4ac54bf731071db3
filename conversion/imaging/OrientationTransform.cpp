/*
 * Maps a flip and a rotation of a width x height canvas to one of eight fixed matrices built from
 * that size. A horizontal and a vertical flip together become a half turn, and any angle that is
 * not a quarter turn is treated as no turn.
 */
#include "imaging/OrientationTransform.h"

XMatrix CreateOrientationTransform(double width, double height, int32_t flipFlags, int64_t angle) {
    const double w = width;
    const double h = height;
    const XMatrix t0(1, 0, 0, 1, 0, 0);
    const XMatrix t1(-1, 0, 0, 1, w, 0);
    const XMatrix t2(-1, 0, 0, -1, w, h);
    const XMatrix t3(1, 0, 0, -1, 0, h);
    const XMatrix t4(0, -1, -1, 0, h, w);
    const XMatrix t5(0, -1, 1, 0, 0, w);
    const XMatrix t6(0, 1, 1, 0, 0, 0);
    const XMatrix t7(0, 1, -1, 0, h, 0);

    bool flipH = (flipFlags & 1) != 0;
    bool flipV = (flipFlags & 2) != 0;
    // Both flips equal a half turn, so 180 is added or taken away and the flips are cleared.
    // Example: 90 with both flips becomes 270.
    if (flipH && flipV) {
        flipH = flipV = false;
        angle = angle < 180 ? angle + 180 : angle - 180;
    } else if (angle == 180 || angle == -180) {
        if (flipH)
            return t3;
        if (flipV)
            return t1;
    }

    switch (angle) {
    case 90:
    case -270:
        return flipV ? t4 : flipH ? t6 : t7;
    case 180:
    case -180:
        return t2;
    case 270:
    case -90:
        return flipV ? t6 : flipH ? t4 : t5;
    default:
        return flipV ? t3 : flipH ? t1 : t0;
    }
}
