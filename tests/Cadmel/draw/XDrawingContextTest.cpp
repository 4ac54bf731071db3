#include "draw/XDrawingContext.h"

#include "XRecordingDrawingContext.h"

#include <gtest/gtest.h>

#include <memory>

TEST(XDrawingContext, NewDeviceKeepsRawImagesAtSinglePrecisionEightTenths) {
    const XRecordingDrawingContext device;
    EXPECT_EQ(device.m_ImageCompression, XDrawingContext::kImageRaw);
    EXPECT_EQ(device.m_ImageQuality, static_cast<double>(0.8f));
    EXPECT_NEAR(device.m_ImageQuality, 0.800000011920929, 1e-15);
    EXPECT_NE(device.m_ImageQuality, 0.8);
}

TEST(XDrawingContext, SetImageCompressionStoresCodeAndQuality) {
    struct Case {
        int32_t compression;
        double quality;
    };
    for (const Case c : {Case{XDrawingContext::kImageJPEG, 0.25}, Case{XDrawingContext::kImageJPEG2000, 1.0},
                         Case{XDrawingContext::kImagePNG, 0.5}, Case{XDrawingContext::kImageRaw, 0.0}}) {
        std::unique_ptr<XDrawingContext> device = std::make_unique<XRecordingDrawingContext>();
        device->SetImageCompression(c.compression, c.quality);
        EXPECT_EQ(device->m_ImageCompression, c.compression);
        EXPECT_EQ(device->m_ImageQuality, c.quality);
    }
}
