// One document converted by a headless LibreOffice child into another format: the source is copied into a
// private work folder, LibreOffice runs there with a profile of its own, and the result stays in the
// folder until the object goes, which removes the folder with everything in it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

enum class OfficeStatus {
    Converted,
    // Neither soffice nor libreoffice could be started.
    ProgramMissing,
    // The program failed, crashed or wrote no result.
    Failed,
    TimedOut,
    Cancelled,
};

class OfficeConversion {
public:
    OfficeConversion() = default;
    ~OfficeConversion();
    OfficeConversion(const OfficeConversion &) = delete;
    OfficeConversion &operator=(const OfficeConversion &) = delete;

    // The program to run; empty: soffice, else libreoffice, on $PATH.
    std::filesystem::path program;
    std::chrono::milliseconds timeout{std::chrono::minutes(2)};
    // Polled while the child runs; true kills it.
    std::function<bool()> isCancelled;

    // Converts `source` to the file type `extension` with LibreOffice's export filter `filter` (empty: the
    // default filter of the extension). On success OutputPath() names the result, with any files it refers
    // to beside it. A second call starts over in a new work folder.
    OfficeStatus Convert(const std::filesystem::path &source, const std::string &extension,
                         const std::string &filter = {});
    // Convert for a document given as bytes, with the extension of its file type.
    OfficeStatus ConvertBytes(std::string_view bytes, const std::string &sourceExtension,
                              const std::string &extension, const std::string &filter = {});
    const std::filesystem::path &OutputPath() const { return m_Output; }
    // The private folder of the last run; empty before the first.
    const std::filesystem::path &WorkFolder() const { return m_WorkFolder; }

private:
    void RemoveWorkFolder();
    // A new work folder with the profile and output folders, and the program to run; ProgramMissing or
    // Failed when either is not there.
    OfficeStatus Prepare(std::filesystem::path &executable);
    // Runs the program on the input in the work folder.
    OfficeStatus Run(const std::filesystem::path &executable, const std::filesystem::path &input,
                     const std::string &extension, const std::string &filter);

    std::filesystem::path m_WorkFolder;
    std::filesystem::path m_Output;
};
