#include "platform/InstalledResources.h"

#include "color/XICCProfileRegistry.h"
#include "controls/CustomAlert.h"
#include "kit/ImageFormats.h"
#include "platform/LocalizedString.h"
#include "resource/XResources.h"

#include <cstdio>

QStringList MissingResources() {
    QStringList missing;
    // Every format the commands write takes its extension from the table.
    for (int32_t code = kImageFormatPhotoshop; code <= kImageFormatMultiPageTIFF; ++code) {
        if (GetImageFileExtension(code).empty()) {
            missing << QStringLiteral("ImageExtension.plist");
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

bool CheckInstalledResources() {
    const QStringList missing = MissingResources();
    if (missing.isEmpty())
        return true;
    const QString folder = QString::fromStdString(XResources::ResourceDirectory());
    const QString title = LocalizedString("ResourcesMissingTitle");
    const QString message = LocalizedString("ResourcesMissingMsg")
                                .arg(missing.join(QStringLiteral(", ")),
                                     folder.isEmpty() ? LocalizedString("NoResourceFolder") : folder);
    std::fprintf(stderr, "folivo: %s %s\n", qPrintable(title), qPrintable(message));
    ShowCustomAlert(title, message, LocalizedString("OkButtonString"), QString(), QString(), nullptr,
                    CustomAlert::kCriticalStyle);
    return false;
}
