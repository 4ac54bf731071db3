/*
 * Asks for an extension for every image format code in the range and for the registry's CMYK and
 * gray profiles. Each gap is reported by the name of the resource file behind it.
 */
#include "platform/InstalledResources.h"

#include "color/XICCProfileRegistry.h"
#include "kit/ImageFormats.h"

QStringList MissingResources() {
    QStringList missing;
    // Every format the commands write takes its extension from the table.
    for (int32_t code = kImageFormatPhotoshop; code <= kImageFormatMultiPageTIFF; ++code) {
        if (GetImageFileExtension(code).empty()) {
            missing << QStringLiteral("ImageExtension.plist");
            // One missing extension is enough to name the table, so the scan stops.
            break;
        }
    }
    const std::shared_ptr<XICCProfileRegistry> profiles = XICCProfileRegistry::GetInstance();
    if (!profiles->GetCMYKProfile())
        missing << QStringLiteral("USWebCoatedSWOP.icc");
    if (!profiles->GetGrayProfile())
        missing << QStringLiteral("GenericGray.icc");
    return missing;
}
