#include "conversion.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "quiver2.h"

namespace q2wav {

namespace {

// Short, so that the end of a conversion is noticed soon: a whole file often decodes in a tenth
// of a second, and every millisecond waited after its end is added to the conversion. A poll
// is a few atomic reads, so even 32 workers polling this often cost a fraction of a percent.
constexpr std::chrono::milliseconds kPollInterval{2};

std::string EngineError(int32_t code) {
    return std::string(EngineMessage(code)) + " (engine error " + std::to_string(code) + ")";
}

uint32_t Le(const unsigned char *p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

// Format and length of the data chunk of the WAV file the engine has finished.
template <typename Facts> bool ReadWavFacts(const std::string &wav, Facts &result) {
    FILE *file = std::fopen(wav.c_str(), "rb");
    if (file == nullptr) return false;
    unsigned char header[12];
    bool found = false;
    int32_t blockAlign = 0;
    if (std::fread(header, 1, 12, file) == 12 && std::memcmp(header, "RIFF", 4) == 0 &&
        std::memcmp(header + 8, "WAVE", 4) == 0) {
        unsigned char chunk[8];
        while (std::fread(chunk, 1, 8, file) == 8) {
            const uint32_t size = Le(chunk + 4, 4);
            if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
                unsigned char format[16];
                if (std::fread(format, 1, 16, file) != 16) break;
                result.channels = static_cast<int32_t>(Le(format + 2, 2));
                result.rate = static_cast<int32_t>(Le(format + 4, 4));
                blockAlign = static_cast<int32_t>(Le(format + 12, 2));
                std::fseek(file, static_cast<long>(size - 16 + (size & 1)), SEEK_CUR);
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                result.samples = blockAlign > 0 ? size / blockAlign : 0;
                found = blockAlign > 0;
                break;
            } else {
                std::fseek(file, static_cast<long>(size + (size & 1)), SEEK_CUR);
            }
        }
    }
    std::fclose(file);
    return found;
}

// The engine's numbered names for `wav`: "NAME (2).wav" and on, in the same folder. Returns
// the number, or 0 for a file name that is not one of them.
struct NumberedNames {
    explicit NumberedNames(const std::string &wav) {
        const size_t slash = wav.find_last_of('/');
        folder = slash == std::string::npos ? "." : wav.substr(0, slash == 0 ? 1 : slash);
        prefix = slash == std::string::npos ? "" : wav.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? wav : wav.substr(slash + 1);
        size_t dot = name.find_last_of('.');
        if (dot == std::string::npos || dot == 0) dot = name.size();
        stem = name.substr(0, dot) + " (";
        extension = name.substr(dot);
        extension.insert(extension.begin(), ')');
    }

    long NumberOf(const std::string &name) const {
        if (name.size() <= stem.size() + extension.size() || name.compare(0, stem.size(), stem) != 0 ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
            return 0;
        const std::string digits = name.substr(stem.size(), name.size() - stem.size() - extension.size());
        if (digits.empty() || digits.size() > 6 || digits[0] == '0' ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return 0;
        const long number = std::stol(digits);
        return number >= 2 ? number : 0;
    }

    // The numbered files there now, as paths by number.
    std::vector<std::pair<long, std::string>> Present() const {
        std::vector<std::pair<long, std::string>> found;
        DIR *dir = opendir(folder.c_str());
        if (dir == nullptr) return found;
        while (const dirent *entry = readdir(dir)) {
            if (const long number = NumberOf(entry->d_name))
                found.emplace_back(number, prefix + entry->d_name);
        }
        closedir(dir);
        std::sort(found.begin(), found.end());
        return found;
    }

    std::string folder, prefix, stem, extension;
};

// The numbered files that have appeared since `before` was taken and are nobody else's: the
// engine never writes over a file, so these are the ones it made for this conversion.
std::vector<std::string> NewNumberedFiles(const NumberedNames &names,
                                          const std::vector<std::pair<long, std::string>> &before,
                                          const std::set<std::string> &othersTargets) {
    std::vector<std::string> made;
    for (const auto &[number, path] : names.Present()) {
        const bool existed = std::find_if(before.begin(), before.end(), [&path](const auto &entry) {
                                 return entry.second == path;
                             }) != before.end();
        if (!existed && othersTargets.count(path) == 0) made.push_back(path);
    }
    return made;
}

ConversionResult Fail(const std::string &wav, std::string why, bool started,
                      const std::vector<std::string> &further = {}) {
    if (started) std::remove(wav.c_str());
    for (const std::string &path : further)
        std::remove(path.c_str());
    ConversionResult result;
    result.error = std::move(why);
    return result;
}

} // namespace

bool IsNumberedNameOf(const std::string &path, const std::string &wav) {
    const NumberedNames names(wav);
    const size_t slash = path.find_last_of('/');
    const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return prefix == names.prefix && names.NumberOf(path.substr(prefix.size())) != 0;
}

const char *EngineMessage(int32_t code) {
    switch (code) {
    case 1:
        return "Global output failure!";
    case 2:
        return "Memory allocation failure!";
    case 3:
        return "Global engine failure!";
    case 4:
        return "Internal error!";
    case 5:
        return "Stream failure!";
    case 6:
        return "Engine not initialized!";
    default:
        return "Unknown Error!";
    }
}

ConversionResult ConvertFile(const std::string &input, const std::string &wav, const ProgressReport &progress,
                             const std::set<std::string> &othersTargets) {
    if (access(input.c_str(), R_OK) != 0) {
        // The engine would only say "stream failure"; the system says why.
        const std::string reason = std::strerror(errno);
        MPEG_SetInputFilename(input.c_str());
        MPEG_Open();
        const int32_t code = MPEG_LastError();
        if (MPEG_GetPlayState() == Q2_STATE_STOPPED) MPEG_Close();
        return Fail(wav, reason + "; " + EngineError(code != 0 ? code : 5), false);
    }

    MPEG_SetInputFilename(input.c_str());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetOutputMode(Q2_OP_WAVE_FILE);
    MPEG_SetPlayPriority(Q2_PRIORITY_NORMAL);
    MPEG_LastError();
    const int32_t opened = MPEG_Open();
    int32_t code = MPEG_LastError();
    if (opened != 0) {
        if (MPEG_GetPlayState() == Q2_STATE_STOPPED) MPEG_Close();
        return Fail(wav, "cannot be opened: " + EngineError(code != 0 ? code : 5), false);
    }
    // A stream failure at open (a damaged first header, say) need not keep the rest of the file
    // from playing: whether any audio came out decides.
    const int32_t openCode = code;

    // What a rate change adds is found by looking for new numbered files afterwards.
    const NumberedNames numbered(wav);
    const std::vector<std::pair<long, std::string>> numberedBefore = numbered.Present();

    if (MPEG_Play() != 0) {
        code = MPEG_LastError();
        MPEG_Close();
        // The engine reports any sink it cannot open as a memory failure; say what the
        // system says about the folder when that is the cause.
        const size_t slash = wav.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : wav.substr(0, slash == 0 ? 1 : slash);
        std::string reason;
        if (access(folder.c_str(), W_OK | X_OK) != 0) reason = std::string(std::strerror(errno)) + "; ";
        // Not created by us: whatever is there stays.
        return Fail(wav, "cannot create " + wav + ": " + reason + EngineError(code), false);
    }
    int32_t failure = 0;
    for (;;) {
        const int32_t position = MPEG_GetPosition();
        const int32_t length = MPEG_GetLength();
        const bool ended = MPEG_GetEndOfStream() != 0;
        code = MPEG_LastError();
        if (code != 0 && failure == 0) failure = code;
        if (progress && !progress(position, length)) {
            MPEG_Stop();
            MPEG_Close();
            MPEG_LastError();
            return Fail(wav, "interrupted", true, NewNumberedFiles(numbered, numberedBefore, othersTargets));
        }
        if (ended) break;
        std::this_thread::sleep_for(kPollInterval);
    }
    MPEG_Stop(); // finishes the WAV file
    code = MPEG_LastError();
    if (code != 0 && failure == 0) failure = code;
    MPEG_Close();
    const std::vector<std::string> further = NewNumberedFiles(numbered, numberedBefore, othersTargets);
    if (failure != 0) return Fail(wav, "conversion failed: " + EngineError(failure), true, further);

    ConversionResult result;
    if (!ReadWavFacts(wav, result)) return Fail(wav, "the WAV file cannot be read back", true, further);
    int64_t total = result.samples;
    for (const std::string &path : further) {
        FurtherWavFile file;
        file.path = path;
        if (!ReadWavFacts(path, file)) return Fail(wav, path + " cannot be read back", true, further);
        total += file.samples;
        result.further.push_back(file);
    }
    if (total == 0)
        return Fail(wav,
                    openCode != 0 ? "no MPEG audio frames found: " + EngineError(openCode)
                                  : std::string("no MPEG audio frames found"),
                    true, further);
    result.ok = true;
    return result;
}

} // namespace q2wav
