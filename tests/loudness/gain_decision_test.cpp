// SPDX-License-Identifier: MIT
// The gain decision: which peak caps the gain, when the true peak is asked for, and one gain
// for an album.
#include "loudness/gain_decision.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using loudness::Mode;
using loudness::Settings;
using loudness::TrackMeasurement;

TrackMeasurement Measured(double lufs, double samplePeakDb, std::optional<double> truePeakDb = {}) {
    TrackMeasurement measured;
    measured.loudnessLufs = lufs;
    measured.samplePeak = loudness::ToLinear(samplePeakDb);
    if (truePeakDb) measured.truePeak = loudness::ToLinear(*truePeakDb);
    return measured;
}

TEST(GainDecision, TrackModeAsksForTheTruePeakNearFullScaleAndCapsWithIt) {
    struct Case {
        const char *name;
        TrackMeasurement measured;
        double target;
        double gainDb;
        bool capped;
        bool needsTruePeak;
    };
    const Case cases[] = {
        {"far from full scale", Measured(-20, -3), -18.1, 1.9, false, false},
        {"sample peak lands just within 1 dB", Measured(-20, -3), -17.9, 2.1, false, true},
        {"sample peak over the ceiling", Measured(-20, -1), -18, 0.9, true, true},
        {"true peak known: it caps", Measured(-20, -3, -1.5), -17.9, 1.4, true, false},
        {"true peak known, under the ceiling", Measured(-20, -3, -2.5), -17.9, 2.1, false, false},
        {"overshooting master lowered", Measured(-9, 1.2), -18, -9, false, false},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        const auto plan =
            loudness::DecideGains(Settings{Mode::Track, item.target}, std::span(&item.measured, 1));
        EXPECT_NEAR(plan.tracks[0].gainDb, item.gainDb, 1e-9);
        EXPECT_EQ(plan.tracks[0].capped, item.capped);
        EXPECT_EQ(plan.tracks[0].needsTruePeak, item.needsTruePeak);
        EXPECT_EQ(plan.NeedsTruePeak(), item.needsTruePeak);
        EXPECT_EQ(plan.tracks[0].truePeak, item.measured.truePeak.has_value());
    }
}

TEST(GainDecision, OffChangesNothingAndAsksForNothing) {
    const std::vector<TrackMeasurement> tracks{Measured(-9, 1.2), Measured(-40, -20)};
    const auto plan = loudness::DecideGains(Settings{Mode::Off}, tracks, -12);
    for (const auto &track : plan.tracks) {
        EXPECT_EQ(track.gainDb, 0.0);
        EXPECT_FALSE(track.capped);
        EXPECT_FALSE(track.needsTruePeak);
    }
    EXPECT_NEAR(plan.tracks[0].peakDbfs, 1.2, 1e-9);
}

TEST(GainDecision, AlbumModeGivesEveryTrackOneGainCappedByTheLoudestPeak) {
    const std::vector<TrackMeasurement> tracks{Measured(-24, -10), Measured(-20, -2, -1.6),
                                               Measured(-30, -20)};
    const auto free = loudness::DecideGains(Settings{Mode::Album, -23}, tracks, -22);
    EXPECT_NEAR(free.albumGainDb, -1, 1e-9);
    EXPECT_FALSE(free.albumCapped);
    const auto capped = loudness::DecideGains(Settings{Mode::Album, -18}, tracks, -22);
    EXPECT_NEAR(capped.albumGainDb, 1.5, 1e-9); // -0.1 - (-1.6)
    EXPECT_TRUE(capped.albumCapped);
    for (const auto &track : capped.tracks) {
        EXPECT_EQ(track.gainDb, capped.albumGainDb);
        EXPECT_TRUE(track.capped);
    }
    // +4 dB would bring the first track's sample peak to -6 dBFS, the third's to -16: only the
    // second (true peak already known) is near, so nothing is asked.
    EXPECT_FALSE(capped.NeedsTruePeak());
}

} // namespace

namespace {

// A track too short or too quiet to have a loudness (no gating block passes) keeps gain 0 only
// while its peak is under the ceiling: a short burst of overs is lowered to it, so that with the
// option on nothing clips. So is an album of such tracks, with one gain.
TEST(GainDecision, ATrackWithoutLoudnessIsStillKeptUnderTheCeiling) {
    const double silence = -std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        TrackMeasurement measured;
        double gainDb;
        bool capped;
        bool needsTruePeak;
    };
    const Case cases[] = {
        {"quiet", Measured(silence, -20), 0.0, false, false},
        {"near full scale", Measured(silence, -0.5), 0.0, false, true},
        {"over full scale", Measured(silence, 6), -6.1, true, true},
        {"true peak over", Measured(silence, -0.5, 0.4), -0.5, true, false},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        const auto plan = loudness::DecideGains(Settings{Mode::Track}, std::span(&item.measured, 1));
        EXPECT_TRUE(plan.tracks[0].silent);
        EXPECT_NEAR(plan.tracks[0].gainDb, item.gainDb, 1e-9);
        EXPECT_EQ(plan.tracks[0].capped, item.capped);
        EXPECT_EQ(plan.tracks[0].needsTruePeak, item.needsTruePeak);
    }
    const std::vector<TrackMeasurement> album{Measured(silence, 6), Measured(silence, -20)};
    const auto plan = loudness::DecideGains(Settings{Mode::Album}, album, silence);
    EXPECT_NEAR(plan.albumGainDb, -6.1, 1e-9);
    EXPECT_TRUE(plan.albumCapped);
    for (const auto &track : plan.tracks)
        EXPECT_NEAR(track.gainDb, -6.1, 1e-9);
}

} // namespace
