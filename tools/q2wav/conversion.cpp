// SPDX-License-Identifier: MIT
#include "conversion.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "output_names.h"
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

// The file the engine writes the first part into: its temporary file made by MPEG_Play (one
// that was not there before), or the WAV file itself from an engine that writes it in place.
std::string FirstPartFile(const std::string &wav, const std::vector<std::string> &before) {
    for (int attempt = 1; attempt <= kMostTemporaryAttempts; ++attempt) {
        const std::string path = TemporaryName(wav, getpid(), attempt);
        if (NameIdentityOf(path).exists && std::find(before.begin(), before.end(), path) == before.end())
            return path;
    }
    return wav;
}

// What the system says of writing beside `wav` now, when something there is wrong: the folder
// gone or not a folder, not writable (a read-only file system, permissions), the file system
// full, a file size limit; empty when none of these shows. The engine says only that its output
// failed, so this is the user's one clue.
std::string WhyTheFolderRefuses(const std::string &wav) {
    const std::string folder = FolderOf(wav);
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) return std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return std::strerror(ENOTDIR);
    if (access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    struct statvfs room;
    // Less than a block of the engine's writer left (for the superuser too), or no inode.
    if (statvfs(folder.c_str(), &room) == 0 &&
        (static_cast<uint64_t>(room.f_bfree) * room.f_frsize < 64 * 1024 ||
         (room.f_files != 0 && room.f_ffree == 0)))
        return std::strerror(ENOSPC);
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return std::string(std::strerror(EFBIG)) + " (a file size limit of " +
               std::to_string(limit.rlim_cur) + " bytes)";
    return "";
}

// An engine failure with the system's reason before it, when there is one.
std::string OutputFailure(const std::string &wav, int32_t code) {
    const std::string reason = WhyTheFolderRefuses(wav);
    return reason.empty() ? EngineError(code) : reason + " (engine error " + std::to_string(code) + ")";
}

ConversionResult Failed(std::string why) {
    ConversionResult result;
    result.outcome = ConversionResult::Outcome::Failed;
    result.error = std::move(why);
    return result;
}

// Leaves the conversion without finishing it: the engine stops decoding, its temporary files go,
// and so does what it already put under names that were free.
ConversionResult Abandon(const PartNames &names, ConversionResult::Outcome outcome, std::string why) {
    MPEG_Pause();
    RemoveTemporaries(names.Name(0), getpid());
    ConversionResult result;
    result.outcome = outcome;
    result.error = std::move(why);
    if (outcome == ConversionResult::Outcome::Interrupted) {
        names.RemoveMade(true);
    } else {
        names.RemoveMade(false);
        result.outputs = WholeOutputs(names);
        // The engine ends a conversion whose rate keeps changing at its last numbered file.
        if (result.outputs.size() == static_cast<size_t>(kMostParts))
            result.error = "the sampling rate changes more often than " + std::to_string(kMostParts) +
                           " files can hold: the rest is not converted; " + result.error;
    }
    return result;
}

} // namespace

PartNames::PartNames(const std::string &wav) {
    for (int part = 1; part <= kMostParts; ++part) {
        names_.push_back(part == 1 ? wav : NumberedName(wav, part));
        before_.push_back(NameIdentityOf(names_.back()));
    }
}

bool PartNames::Changed(size_t index) const {
    return !(NameIdentityOf(names_[index]) == before_[index]);
}

void PartNames::RemoveMade(bool everything) const {
    for (size_t index = 0; index < names_.size(); ++index) {
        if (before_[index].exists || !Changed(index)) continue;
        if (everything || !cdstage::CheckWav(names_[index], false).whole) unlink(names_[index].c_str());
    }
}

std::vector<OutputFile> WholeOutputs(const PartNames &names) {
    std::vector<OutputFile> made;
    for (size_t index = 0; index < names.Count(); ++index) {
        if (!names.Changed(index)) continue;
        OutputFile file{names.Name(index), cdstage::CheckWav(names.Name(index), false)};
        if (file.wav.whole) made.push_back(file);
    }
    return made;
}

std::string NumberedNamesRefusal(const ConversionRequest &request, const StreamScan &scan) {
    // The parts after changes of sampling rate go to numbered names: those must be free for them.
    if (request.singleFile && scan.parts.size() > 1)
        return "the sampling rate changes (" + std::to_string(scan.parts[0].rate) + " Hz, then " +
               std::to_string(scan.parts[1].rate) +
               " Hz), and standard output takes one WAV stream: not converted (--cd joins the parts "
               "into one; -w FILE writes them as numbered files)";
    const size_t parts = std::min<size_t>(scan.parts.size(), kMostParts);
    for (size_t part = 2; part <= parts; ++part) {
        const std::string name = NumberedName(request.wav, static_cast<int>(part));
        if (request.taken && request.taken(name))
            return "the part after a change of sampling rate would go to " + name +
                   ", which another file of this run has";
        struct stat info;
        if (!request.force && lstat(name.c_str(), &info) == 0)
            return "the part after a change of sampling rate would replace " + name +
                   ", which exists (--force replaces it)";
    }
    return {};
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

bool InputShrank(const std::string &input, const StreamScan &scan) {
    struct stat after;
    return scan.readable && stat(input.c_str(), &after) == 0 && S_ISREG(after.st_mode) &&
           after.st_size < scan.fileBytes;
}

ConversionResult ConvertFile(const ConversionRequest &request, const ProgressReport &progress) {
    const std::string &input = request.input, &wav = request.wav;
    if (access(input.c_str(), R_OK) != 0) {
        // The engine would only say "stream failure"; the system says why.
        const std::string reason = std::strerror(errno);
        MPEG_SetInputFilename(input.c_str());
        MPEG_Open();
        const int32_t code = MPEG_LastError();
        if (MPEG_GetPlayState() == Q2_STATE_STOPPED) MPEG_Close();
        return Failed(reason + "; " + EngineError(code != 0 ? code : 5));
    }

    const StreamScan scan = ScanStream(input);
    const std::string refusal = NumberedNamesRefusal(request, scan);
    if (!refusal.empty()) return Failed(refusal);

    MPEG_SetInputFilename(input.c_str());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetOutputMode(Q2_OP_WAVE_FILE);
    MPEG_SetPlayPriority(Q2_PRIORITY_NORMAL);
    MPEG_LastError();
    const int32_t opened = MPEG_Open();
    int32_t code = MPEG_LastError();
    if (opened != 0) {
        if (MPEG_GetPlayState() == Q2_STATE_STOPPED) MPEG_Close();
        return Failed("cannot be opened: " + EngineError(code != 0 ? code : 5));
    }
    // A stream failure at open (a damaged first header, say) need not keep the rest of the file
    // from playing: whether any audio came out decides.
    const int32_t openCode = code;
    const std::string noAudio = openCode != 0 ? "no MPEG audio frames found: " + EngineError(openCode)
                                              : std::string("no MPEG audio frames found");

    const PartNames names(wav);
    const std::vector<std::string> temporariesBefore = TemporariesOf(wav, getpid());
    if (MPEG_Play() != 0) {
        code = MPEG_LastError();
        MPEG_Close();
        // The engine reports a sink it cannot open as a memory failure; what the system says
        // about the folder is the real cause.
        RemoveTemporaries(wav, getpid());
        return Failed("cannot create " + wav + ": " + OutputFailure(wav, code));
    }
    cdstage::FullScaleCounter clipping;
    clipping.Attach(FirstPartFile(wav, temporariesBefore));
    for (;;) {
        clipping.Advance();
        const int32_t position = MPEG_GetPosition();
        const int32_t length = MPEG_GetLength();
        const bool ended = MPEG_GetEndOfStream() != 0;
        code = MPEG_LastError();
        if (code != 0)
            return Abandon(names, ConversionResult::Outcome::Failed,
                           "conversion failed: " +
                               (code == Q2_ERR_OUTPUT ? OutputFailure(wav, code) : EngineError(code)));
        if (progress && !progress(position, length))
            return Abandon(names, ConversionResult::Outcome::Interrupted, "interrupted");
        if (ended) {
            // Nothing decoded: finishing would put an empty WAV file in place of what has the name.
            if (position <= 0 && scan.frames == 0)
                return Abandon(names, ConversionResult::Outcome::Failed, noAudio);
            break;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    MPEG_Stop(); // finishes the WAV files and puts them in place
    code = MPEG_LastError();
    MPEG_Close();
    if (code != 0) {
        // Said before the temporary files go, while a full file system is still full.
        const std::string why = code == Q2_ERR_OUTPUT ? OutputFailure(wav, code) : EngineError(code);
        RemoveTemporaries(wav, getpid());
        names.RemoveMade(false);
        ConversionResult result = Failed("conversion failed: " + why);
        result.outputs = WholeOutputs(names);
        return result;
    }

    ConversionResult result;
    result.scan = scan;
    result.inputShrank = InputShrank(request.input, scan);
    int64_t total = 0;
    for (size_t index = 0; index < names.Count(); ++index) {
        // The WAV file is the engine's whatever it had before; a numbered one only when new.
        if (index > 0 && !names.Changed(index)) continue;
        OutputFile file{names.Name(index), cdstage::CheckWav(names.Name(index), index > 0)};
        if (index == 0 && file.wav.valid) {
            const int64_t counted = clipping.Finish(file.path, file.wav);
            file.wav.clipped = counted >= 0 ? counted : cdstage::CheckWav(file.path, true).clipped;
        }
        if (!file.wav.valid) {
            names.RemoveMade(false);
            return Failed(file.path + " cannot be read back as a WAV file");
        }
        total += file.wav.samples;
        result.outputs.push_back(file);
    }
    if (total == 0) {
        names.RemoveMade(true); // empty files of names that were free
        return Failed(noAudio);
    }
    result.outcome = ConversionResult::Outcome::Converted;
    return result;
}

} // namespace q2wav
