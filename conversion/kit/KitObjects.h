// Values and objects the kit's settings records carry: points and sizes, and the object types that the
// converters reading fonts, colours, images and PDF files define (held by shared pointer; empty is none).
#pragma once

struct KitPoint {
    double x = 0;
    double y = 0;

    bool operator==(const KitPoint &) const = default;
};

struct KitSize {
    double width = 0;
    double height = 0;

    bool operator==(const KitSize &) const = default;
};

// A font chosen for a text stamp; its font name is what the stamp uses.
class KitFont;
// A colour in its own colour space.
class KitColor;
// An image object with one or more representations read from a file.
class KitImage;
// One representation of an image object.
class KitImageRep;
// A PDF file read as an image.
class KitPDFImageRep;
// An opened PDF document.
class KitPDFDocument;
// A decoded raster image handed back to the caller.
class KitRasterImage;
// Attributes given to every written file.
class KitFileAttributes;
