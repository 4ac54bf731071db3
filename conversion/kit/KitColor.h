// A colour of the stamp settings: red, green, blue and alpha from 0 to 1 in sRGB.
#pragma once

class KitColor {
public:
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
};
