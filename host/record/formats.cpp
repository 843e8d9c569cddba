// The kinds of export, by the ending of the name given to --export.  A new
// kind is one line here and its output's file.
#include <filesystem>

#include "host/record/recording.h"

namespace recording {

namespace {

struct ExportFormat {
    const char* ending;  // in small letters
    std::unique_ptr<Output> (*open)(const Options&, std::string& error);
};

const ExportFormat kExportFormats[] = {
    {".gif", openGifExport},
    {".mp4", [](const Options& o, std::string& e) { return openVideoExport(o, VideoKind::Mp4, e); }},
    {".mkv", [](const Options& o, std::string& e) { return openVideoExport(o, VideoKind::Mkv, e); }},
    {".webm", [](const Options& o, std::string& e) { return openVideoExport(o, VideoKind::WebM, e); }},
};

// The ending of name, in small letters.
std::string endingOf(const std::string& name) {
    std::string ext = std::filesystem::path(name).extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

std::string exportEndings() {
    std::string all;
    size_t n = sizeof kExportFormats / sizeof kExportFormats[0];
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) all += i + 1 == n ? " or " : ", ";
        all += kExportFormats[i].ending;
    }
    return all;
}

std::vector<std::string> exportKinds() {
    std::vector<std::string> kinds;
    for (const ExportFormat& f : kExportFormats) kinds.push_back(f.ending + 1);
    return kinds;
}

std::unique_ptr<Output> openExport(const Options& o, std::string& error) {
    std::string ext = endingOf(o.exportPath);
    for (const ExportFormat& f : kExportFormats)
        if (ext == f.ending) return f.open(o, error);
    error = "--export writes " + exportEndings() + " files, not \"" + o.exportPath + "\"";
    return nullptr;
}

}  // namespace recording
