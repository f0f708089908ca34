// SPDX-License-Identifier: MIT
#include "disc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "album.h"
#include "cdstage/cd_layout.h"
#include "cdstage/disc_files.h"
#include "cdstage/track_text.h"
#include "interruption.h"
#include "report_lines.h"
#include "run_plan.h"
#include "stale_files.h"
#include "track_name.h"
#include "worker_pool.h"

namespace q2wav {

namespace {

constexpr int kUsageError = 2;

// Ends a disc that is not made: the folder goes if the run made it (the disc's files, never
// finished, took no name and are gone already).
int DiscNotMade(const DiscRequest &request, int status) {
    if (request.madeFolder) rmdir(request.folder.c_str());
    return status;
}

// The disc's files: the track files, disc.toc and with the image disc.wav and disc.cue. A name
// that is a folder or an input file refuses the disc, and so does an existing file without
// `force`; each is said.
bool NamesAreFree(const cdstage::DiscPlan &disc, const Plan &plan, const DiscRequest &request, bool force) {
    std::vector<std::string> names;
    for (const cdstage::PlannedTrack &track : disc.tracks)
        names.push_back(track.fileName);
    names.push_back("disc.toc");
    if (request.image) {
        names.push_back(cdstage::kImageName);
        names.push_back("disc.cue");
    }
    bool free = true;
    for (const std::string &name : names) {
        const std::string path = request.folder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) continue;
        const q2wav::FileIdentity file = q2wav::IdentityOf(path);
        std::string why;
        if (S_ISDIR(info.st_mode))
            why = "a folder has that name";
        else if (file.exists && plan.inputFiles.count({file.device, file.inode}) != 0)
            why = "it is one of the input files";
        else if (!force)
            why = "it exists (--force replaces it)";
        if (why.empty()) continue;
        q2wav::SayError(path + ": " + why);
        free = false;
    }
    return free;
}

// Plans the disc on the tracks' counted lengths, checks it, makes its files at their final size
// and has the workers write each track's CD audio straight into its places there (through the
// pipeline, as `--cd` writes a file), then puts the files in place. The run's status; a disc not
// made has left nothing of its files.
int WriteDisc(Plan plan, const std::vector<q2wav::TrackName> &tags, const DiscRequest &request,
              size_t parallel, bool force) {
    const std::string &folder = request.folder;
    std::vector<cdstage::DiscTrackSource> sources;
    for (size_t index = 0; index < plan.jobs.size(); ++index)
        sources.push_back({tags[index].title, tags[index].performer, plan.jobs[index].cdFrames});
    // The disc's own CD-TEXT: what was given, else what the tracks' tags agree on.
    cdstage::DiscSettings settings = request.settings;
    const cdstage::DiscText tagged = q2wav::DiscNameOf(tags);
    settings.albumTitle = request.titleGiven ? request.title : tagged.title;
    settings.albumPerformer = request.performerGiven ? request.performer : tagged.performer;
    const cdstage::DiscPlan disc = cdstage::PlanDisc(sources, settings);
    if (!disc.Ok()) {
        for (const std::string &error : disc.errors)
            q2wav::SayError(folder + ": " + error);
        q2wav::SayError(folder + ": the disc is not made; nothing is written");
        return 1;
    }
    if (!NamesAreFree(disc, plan, request, force)) {
        q2wav::SayError(folder + ": the disc is not made; nothing is written");
        return 1;
    }

    const std::string prefix = folder == "/" ? "" : folder;
    std::vector<std::string> notes;
    std::map<size_t, std::string> lines;
    try {
        // cdrskin refuses a sheet that starts with a byte-order mark; the sheet is for burners.
        cdstage::DiscOutputOptions options;
        options.image = request.image;
        options.cue.byteOrderMark = false;
        cdstage::DiscFiles files(disc, folder, options);
        plan.mode = Mode::DiscWrite;
        for (size_t index = 0; index < plan.jobs.size(); ++index) {
            plan.jobs[index].wav = prefix + "/" + disc.tracks[index].fileName;
            plan.jobs[index].placement = files.Placement(index);
        }
        Runner runner(plan, parallel, true);
        const int written = runner.Run();
        if (written != 0) {
            if (written == kInterrupted) return kInterrupted;
            q2wav::SayError(folder + ": the disc is not made");
            return 1;
        }
        for (size_t index = 0; index < plan.jobs.size(); ++index)
            files.Delivered(index);
        notes = files.Finish();
        lines = runner.Decoded();
    } catch (const std::exception &error) {
        q2wav::SayError(folder + ": " + std::string(error.what()) + "; the disc is not made");
        return 1;
    }

    for (size_t index = 0; index < plan.jobs.size(); ++index) {
        const auto line = lines.find(index);
        SayLine(plan.jobs[index].input + ": " + (line == lines.end() ? std::string() : line->second));
    }
    SayLine(folder + ": " + std::to_string(disc.tracks.size()) + " tracks, " +
            cdstage::Duration(disc.programFrames + cdstage::kLeadPregapSectors * cdstage::kSectorFrames) +
            " on the disc of " + std::to_string(request.settings.capacityMinutes) + " minutes, " +
            (disc.gapless
                 ? std::string("gapless")
                 : std::to_string(disc.gapFrames / cdstage::kSectorFrames) + " sectors between tracks"));
    for (const std::string &note : notes)
        SayLine(folder + ": " + note);
    for (const std::string &shift : cdstage::BoundaryShifts(disc))
        SayLine(folder + ": boundary " + shift);
    SayLine(folder + ": written " + prefix + "/disc.toc" +
            (request.image ? " and " + prefix + "/disc.wav with " + prefix + "/disc.cue" : std::string()));
    return 0;
}

} // namespace

int MakeDisc(const std::vector<InputFile> &inputs, DiscRequest disc, const loudness::Settings &matching,
             size_t parallel, bool force) {
    const bool album = matching.mode == loudness::Mode::Album;
    loudness::GainPlan gains;
    // The checks that need no decoding (the number of tracks) come before any work.
    std::vector<cdstage::DiscTrackSource> counted(inputs.size(), {"", "", cdstage::kShortestTrackFrames});
    for (size_t index = 0; index < inputs.size(); ++index)
        counted[index].title = BaseName(inputs[index].shown); // a refusal names the file it begins at
    const cdstage::DiscPlan outline = cdstage::PlanDisc(counted, disc.settings);
    if (!outline.Ok()) {
        for (const std::string &error : outline.errors)
            q2wav::SayError(disc.folder + ": " + error);
        q2wav::SayError(disc.folder + ": the disc is not made; nothing is written");
        return 1;
    }
    struct stat info;
    if (lstat(disc.folder.c_str(), &info) != 0) {
        if (mkdir(disc.folder.c_str(), 0777) != 0) {
            q2wav::SayError(std::string("cannot make the folder ") + disc.folder + ": " +
                            std::string(std::strerror(errno)));
            return 1;
        }
        disc.madeFolder = true;
    } else if (!IsFolder(disc.folder)) {
        q2wav::SayError(disc.folder + " is not a folder");
        return kUsageError;
    } else {
        RemoveStaleFiles(disc.folder);
    }
    // The tracks are the disc folder's own files, whatever folders they came from.
    std::vector<InputFile> tracks = inputs;
    for (InputFile &track : tracks)
        track.subfolder.clear();
    Plan plan = MakePlan(tracks, disc.folder, true);
    plan.mode = Mode::DiscCount;
    plan.loudness = matching;
    plan.analysisThreads = AnalysisThreads(inputs.size(), parallel);
    std::vector<q2wav::TrackName> tags;
    const std::string prefix = disc.folder == "/" ? "" : disc.folder;
    for (size_t index = 0; index < plan.jobs.size(); ++index) {
        tags.push_back(q2wav::TrackNameOf(plan.jobs[index].source, disc.charset));
        plan.jobs[index].wav =
            prefix + "/" + cdstage::TrackFileName(static_cast<int>(index) + 1, tags.back().title);
        plan.jobs[index].error.clear();
    }
    // The first pass: each file's CD audio counted (an album's measured too, its gains decided).
    int firstPass = 0;
    if (album) {
        firstPass = MeasureAlbum(plan, parallel, true, gains);
    } else {
        Runner runner(plan, parallel, true);
        firstPass = runner.Run();
        for (const auto &[index, file] : runner.Counted()) {
            plan.jobs[index].cdFrames = file.cdFrames;
            plan.jobs[index].gain = file.gain;
        }
    }
    if (firstPass != 0) {
        if (firstPass != kInterrupted)
            q2wav::SayError(disc.folder + ": the disc is not made: not every file could be decoded");
        return DiscNotMade(disc, firstPass);
    }
    const int written = WriteDisc(std::move(plan), tags, disc, parallel, force);
    if (written != 0) return DiscNotMade(disc, written);
    if (album) PrintAlbumLine(gains);
    return 0;
}

} // namespace q2wav
