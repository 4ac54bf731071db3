// Small page images for a list of pages: the page on a white swatch with a soft shadow, 47 points on its
// longer side.
#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>

namespace Poppler {
class Page;
}

// A page of aspect a = width / height: 47 wide and 45 / a + 2 high when landscape (a > 1), else
// 45 a + 2 wide and 47 high, rounded to whole pixels.
QSize SmallPageImageSize(QSizeF page);
// The image of the page; null when the page cannot be rendered.
QImage SmallPageImage(const Poppler::Page &page);
