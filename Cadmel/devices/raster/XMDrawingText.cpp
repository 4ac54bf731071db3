#include "raster/XMDrawingContext.h"

#include "XException.h"
#include "font/XText.h"
#include "geometry/XRect.h"
#include "raster/XMDrawingSupport.h"

#include <cstdio>

void XMDrawingContext::ClipStrokeText(const XText &run, const XStrokeState &, const XMatrix &ctm) {
    const XIntRect bounds = XIntRect::Intersect(XRect::ToIntRect(XText::GetBounds(run, ctm)), Top().scissor);
    try {
        PushMaskedLevel(bounds);
    } catch (const XException &error) {
        std::printf("Error Code : %d", error.code);
        XMDrawingState *parent = PushState();
        MakeInert(Top(), *parent);
    }
}
