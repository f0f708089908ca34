// SPDX-License-Identifier: MIT
#include "album.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "interruption.h"
#include "loudness/gating_blocks.h"
#include "loudness/report.h"
#include "report_lines.h"
#include "worker_pool.h"

namespace q2wav {

namespace {

// The album's gains from the files measured: every file the first pass could not measure was
// reported then and is not started again. Returns the plan of gains, for the album's line.
loudness::GainPlan DecideAlbum(Plan &plan, const std::map<size_t, MeasuredFile> &measured) {
    std::vector<size_t> order;
    std::vector<loudness::TrackMeasurement> tracks;
    std::vector<double> blocks;
    for (size_t index = 0; index < plan.jobs.size(); ++index) {
        const auto found = measured.find(index);
        if (found == measured.end()) {
            plan.jobs[index].reported = true;
            continue;
        }
        order.push_back(index);
        plan.jobs[index].cdFrames = found->second.cdFrames; // a disc is planned on it
        tracks.push_back(found->second.track);
        blocks.insert(blocks.end(), found->second.blocks.begin(), found->second.blocks.end());
    }
    // The true peaks came with the figures; they count only where the gain brings a track near
    // full scale, as they would if measured then.
    std::vector<loudness::TrackMeasurement> sampled = tracks;
    for (loudness::TrackMeasurement &track : sampled)
        track.truePeak.reset();
    // Gated together, the blocks give the album's loudness as one programme.
    const double albumLoudness = loudness::GatedLoudness(blocks);
    loudness::GainPlan gains = loudness::DecideGains(plan.loudness, sampled, albumLoudness);
    if (gains.NeedsTruePeak()) {
        for (size_t k = 0; k < sampled.size(); ++k)
            if (gains.tracks[k].needsTruePeak) sampled[k].truePeak = tracks[k].truePeak;
        gains = loudness::DecideGains(plan.loudness, sampled, albumLoudness);
    }
    for (size_t k = 0; k < order.size(); ++k)
        plan.jobs[order[k]].gain = gains.tracks[k];
    return gains;
}

} // namespace

int MeasureAlbum(Plan &plan, size_t parallel, bool force, loudness::GainPlan &gains) {
    Plan measuring = plan;
    measuring.measuring = true;
    Runner runner(std::move(measuring), parallel, force);
    const int status = runner.Run();
    if (status != kInterrupted) gains = DecideAlbum(plan, runner.Measured());
    return status;
}

// The cores left to each worker when fewer files than cores are converted at once: its track's
// measurement uses them (libebur128 costs more than decoding).
int AnalysisThreads(size_t files, size_t parallel) {
    // The cores this process may run on (taskset, a container's share), not all of the machine's.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const long cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed)
                                                                           : sysconf(_SC_NPROCESSORS_ONLN);
    const size_t workers = std::max<size_t>(1, std::min(files, parallel));
    return static_cast<int>(std::clamp<long>(cores / static_cast<long>(workers), 1, 8));
}

void PrintAlbumLine(const loudness::GainPlan &gains) {
    // No file measured is no album to match, not a silent one.
    if (gains.tracks.empty()) {
        SayLine("album: no file could be measured, no gain decided");
        return;
    }
    SayLine(loudness::FormatAlbumLine(gains));
}

} // namespace q2wav
