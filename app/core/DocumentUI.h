// What a document asks of its window. The document calls these on the main thread; a test can stand in
// for the window.
#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>

class DocumentUI {
public:
    virtual ~DocumentUI() = default;

    virtual void BeginProgressSheet() = 0;
    // A maximum when given; the bar goes back to 0 and shows the label.
    virtual void ResetPageProcessingProgressBar(std::optional<int64_t> maximum, const QString &label) = 0;
    // One more page done.
    virtual void UpdatePageProgressStatus(const QString &label) = 0;
    virtual void EndProgressSheet() = 0;
    // A synchronous alert on the window with the icon of a CustomAlert style; returns 1 for the default
    // button, 0 the alternate, -1 the other.
    virtual int64_t ShowAlert(const QString &title, const QString &message, const QString &defaultButton,
                              const QString &alternateButton, uint64_t alertStyle) = 0;
    virtual void OpenDestination(const std::filesystem::path &folder) = 0;
    // Puts the converted PDF into the view; false when it cannot be read as a PDF.
    virtual bool DisplayConvertedXPSFile(const std::filesystem::path &pdf) = 0;
    // The conversion for viewing failed: the window says so instead of showing pages.
    virtual void ShowViewingFailure(const QString &message) = 0;
    virtual void CloseDocumentWindowOnCancel() = 0;
};
