// One stop of a gradient brush: an offset along the gradient and the colour there.
#pragma once

// One stop, its colour in DeviceRGB; every value 0 to 1 once normalised.
struct XPSGradientStop {
    double offset = 0;
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
};
