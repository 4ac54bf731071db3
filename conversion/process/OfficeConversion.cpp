/*
 * Runs LibreOffice headless on one document inside a work folder owned by an OfficeConversion
 * object. Convert and ConvertBytes both begin with Prepare, which drops any earlier folder and
 * output, finds the program and makes a fresh folder holding "profile" and "out". They then place
 * the source there as "document" plus its extension and hand over to Run. Run spawns the program
 * through RunChildProcess with that profile and output folder and maps the child's status. It
 * records the output path only when the expected result file exists. The destructor removes the
 * folder and everything in it.
 */
#include "process/OfficeConversion.h"

#include "process/ChildProcess.h"

#include "FVUtil.h"

#include <cctype>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The path as a file URL: every byte but unreserved characters and "/" percent-encoded.
std::string FileURL(const fs::path &path) {
    static const char digits[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += digits[c >> 4];
            url += digits[c & 15];
        }
    }
    return url;
}

// The source's extension in lower case when it is plain letters and digits (LibreOffice reads it as a
// hint), else none.
std::string SourceExtension(const fs::path &source) {
    std::string extension = source.extension().string();
    // extension() includes the dot, so under two characters there is nothing after it; ".DOCX"
    // gives "docx", ".tar-gz" gives none.
    if (extension.size() < 2)
        return {};
    extension.erase(0, 1);
    for (char &c : extension) {
        const auto byte = static_cast<unsigned char>(c);
        if (!std::isalnum(byte))
            return {};
        c = static_cast<char>(std::tolower(byte));
    }
    return extension;
}

fs::path OfficeProgram() {
    fs::path program = FindProgramOnPath("soffice");
    return program.empty() ? FindProgramOnPath("libreoffice") : program;
}

// A new folder, private to the process, in the kit's temporary directory; empty when none can be made.
fs::path MakeWorkFolder() {
    const std::optional<fs::path> name = GetTemporaryURL();
    if (!name)
        return {};
    std::error_code error;
    // Whatever has the name is removed first, since create_directory reports false for a folder
    // that already exists.
    fs::remove(*name, error);
    if (error || !fs::create_directory(*name, error))
        return {};
    // Read, write and search for the owner only.
    fs::permissions(*name, fs::perms::owner_all, error);
    return *name;
}

} // namespace

OfficeConversion::~OfficeConversion() {
    RemoveWorkFolder();
}

void OfficeConversion::RemoveWorkFolder() {
    std::error_code error;
    if (!m_WorkFolder.empty())
        fs::remove_all(m_WorkFolder, error);
    m_WorkFolder.clear();
    m_Output.clear();
}

OfficeStatus OfficeConversion::Prepare(fs::path &executable) {
    // Starts over: any earlier folder and output are gone before a new run is set up.
    RemoveWorkFolder();
    executable = program.empty() ? OfficeProgram() : program;
    if (!IsExecutableProgram(executable))
        return OfficeStatus::ProgramMissing;
    m_WorkFolder = MakeWorkFolder();
    std::error_code error;
    if (m_WorkFolder.empty() || !fs::create_directory(m_WorkFolder / "profile", error) ||
        !fs::create_directory(m_WorkFolder / "out", error))
        return OfficeStatus::Failed;
    // Converted here only means ready to run.
    return OfficeStatus::Converted;
}

OfficeStatus OfficeConversion::Convert(const fs::path &source, const std::string &extension,
                                       const std::string &filter) {
    fs::path executable;
    const OfficeStatus prepared = Prepare(executable);
    if (prepared != OfficeStatus::Converted)
        return prepared;
    const std::string sourceExtension = SourceExtension(source);
    // A fixed base name makes the output name predictable in Run.
    const fs::path input =
        m_WorkFolder / (sourceExtension.empty() ? "document" : "document." + sourceExtension);
    std::error_code error;
    // A missing source or a directory fails before LibreOffice is started.
    if (!fs::is_regular_file(source, error) || !fs::copy_file(source, input, error))
        return OfficeStatus::Failed;
    return Run(executable, input, extension, filter);
}

OfficeStatus OfficeConversion::ConvertBytes(std::string_view bytes, const std::string &sourceExtension,
                                            const std::string &extension, const std::string &filter) {
    fs::path executable;
    const OfficeStatus prepared = Prepare(executable);
    if (prepared != OfficeStatus::Converted)
        return prepared;
    const fs::path input = m_WorkFolder / ("document." + sourceExtension);
    if (writeFile(input, bytes.data(), bytes.size()) != 0)
        return OfficeStatus::Failed;
    return Run(executable, input, extension, filter);
}

OfficeStatus OfficeConversion::Run(const fs::path &executable, const fs::path &input,
                                   const std::string &extension, const std::string &filter) {
    const fs::path outputFolder = m_WorkFolder / "out";
    // The private profile keeps this instance apart from any other LibreOffice running for the
    // same user.
    const std::vector<std::string> arguments = {
        executable.string(), "-env:UserInstallation=" + FileURL(m_WorkFolder / "profile"),
        "--headless",        "--invisible",
        "--nologo",          "--nodefault",
        "--norestore",       "--nolockcheck",
        "--convert-to",      filter.empty() ? extension : extension + ":" + filter,
        "--outdir",          outputFolder.string(),
        input.string(),
    };
    // The work folder is also the child's working folder.
    const ChildResult result = RunChildProcess(arguments, m_WorkFolder, timeout, isCancelled);
    switch (result.status) {
    case ChildStatus::NotStarted:
        return OfficeStatus::ProgramMissing;
    case ChildStatus::TimedOut:
        return OfficeStatus::TimedOut;
    case ChildStatus::Cancelled:
        return OfficeStatus::Cancelled;
    case ChildStatus::Crashed:
        return OfficeStatus::Failed;
    case ChildStatus::Exited:
        break;
    }
    // LibreOffice exits with 0 also when it could not load the source; the result file tells.
    const fs::path output = outputFolder / ("document." + extension);
    std::error_code error;
    // symlink_status does not follow links, so only a real regular file counts as the result; a
    // non-zero exit code fails too.
    if (!result.Succeeded() || !fs::is_regular_file(fs::symlink_status(output, error)))
        return OfficeStatus::Failed;
    m_Output = output;
    return OfficeStatus::Converted;
}
