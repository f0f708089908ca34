// SPDX-License-Identifier: MIT
// Disc plans: the checks before writing, and the layout in both gap modes.
#include "cd_test_support.h"
#include "cdstage/cd_layout.h"
#include "cdstage/disc_plan.h"

using namespace cdstage;

namespace {

constexpr uint64_t kSecond = 44100;

std::vector<DiscTrackSource> Sources(const std::vector<uint64_t> &lengths) {
    std::vector<DiscTrackSource> s;
    for (size_t i = 0; i < lengths.size(); ++i)
        s.push_back({"Song " + std::to_string(i + 1), "", lengths[i]});
    return s;
}

bool Mentions(const std::vector<std::string> &lines, const std::string &part) {
    for (const auto &l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

// What every plan keeps: tracks in whole sectors of at least 4 s, one after the other.
void ExpectWellFormed(const DiscPlan &plan) {
    uint64_t disc = 0, source = 0;
    for (const PlannedTrack &t : plan.tracks) {
        SCOPED_TRACE("track " + std::to_string(t.number));
        EXPECT_EQ(t.Frames() % kSectorFrames, 0u);
        EXPECT_EQ(t.pregapFrames % kSectorFrames, 0u);
        EXPECT_GE(t.Frames(), kShortestTrackFrames);
        EXPECT_EQ(t.sourceStart, source);
        disc += t.pregapFrames;
        EXPECT_EQ(t.discStart, disc);
        disc += t.Frames();
        source += t.takenFrames;
    }
    EXPECT_EQ(plan.programFrames, disc);
    EXPECT_EQ(source, plan.SourceFrames());
}

} // namespace

TEST(DiscPlan, WithGapsEachTrackIsItsSourcePaddedToASector) {
    const auto plan = PlanDisc(Sources({5 * kSecond + 1, 6 * kSecond, 7 * kSecond + 587}), {});
    ASSERT_TRUE(plan.Ok());
    ExpectWellFormed(plan);
    EXPECT_FALSE(plan.gapless);
    for (const PlannedTrack &t : plan.tracks) {
        EXPECT_EQ(t.takenFrames, t.sourceFrames);
        EXPECT_LT(t.silenceFrames, kSectorFrames);
        EXPECT_EQ(t.pregapFrames, t.number == 1 ? 0 : 2 * kSecond);
    }
    EXPECT_EQ(plan.tracks[0].fileName, "01 Song 1.wav");
    EXPECT_TRUE(plan.notes.empty());
}

TEST(DiscPlan, GaplessMovesEachBoundaryToTheNearestSector) {
    // Source ends (in the joined sources) 0, 1, 294, 295 and -1 frames from a sector boundary.
    const std::vector<uint64_t> lengths = {5 * kSecond,     5 * kSecond + 1,   5 * kSecond + 293,
                                           5 * kSecond + 1, 5 * kSecond - 296, 9 * kSecond + 5};
    DiscSettings settings;
    settings.gapSeconds = 0;
    const auto plan = PlanDisc(Sources(lengths), settings);
    ASSERT_TRUE(plan.Ok());
    ExpectWellFormed(plan);
    ASSERT_TRUE(plan.gapless);
    uint64_t sourceEnd = 0;
    for (size_t i = 0; i < plan.tracks.size(); ++i) {
        const PlannedTrack &t = plan.tracks[i];
        EXPECT_EQ(t.pregapFrames, 0u);
        EXPECT_EQ(t.startShift, int64_t(t.sourceStart) - int64_t(sourceEnd));
        EXPECT_LE(std::abs(t.startShift), 294);
        if (i + 1 < plan.tracks.size()) {
            EXPECT_EQ(t.silenceFrames, 0u) << "silence inside the disc";
        }
        sourceEnd += t.sourceFrames;
    }
    const std::vector<int64_t> shifts = {0, 0, -1, -294, 293, 1}; // a tie goes back
    for (size_t i = 0; i < shifts.size(); ++i)
        EXPECT_EQ(plan.tracks[i].startShift, shifts[i]) << i;
    EXPECT_LT(plan.tracks.back().silenceFrames, kSectorFrames);
    // Only the boundaries that moved are reported.
    const std::vector<std::string> report = {"02|03: -1 frames (-0.02 ms)", "03|04: -294 frames (-6.67 ms)",
                                             "04|05: +293 frames (6.64 ms)", "05|06: +1 frames (0.02 ms)"};
    EXPECT_EQ(BoundaryShifts(plan), report);
}

// The checks, each naming the track or saying by how much.
TEST(DiscPlan, ChecksNameTheTrack) {
    {
        auto sources = Sources({5 * kSecond, 3 * kSecond, 5 * kSecond});
        sources[1].title = "Short one";
        const auto plan = PlanDisc(sources, {});
        ASSERT_TRUE(plan.Ok());
        ExpectWellFormed(plan);
        EXPECT_EQ(plan.tracks[1].Frames(), kShortestTrackFrames);
        EXPECT_EQ(plan.tracks[1].silenceFrames, 1 * kSecond);
        EXPECT_TRUE(Mentions(plan.notes, "Track 02 \"Short one\" lasts 0:03.00")) << plan.notes.at(0);
        EXPECT_TRUE(Mentions(plan.notes, "0:01.00 of silence"));
    }
    {
        const auto plan = PlanDisc(Sources(std::vector<uint64_t>(100, 5 * kSecond)), {});
        EXPECT_FALSE(plan.Ok());
        EXPECT_TRUE(Mentions(plan.errors, "100 tracks: a CD holds at most 99; Track 100 \"Song 100\""));
        // Refused, yet planned: the list's length on the disc is still told.
        ASSERT_EQ(plan.tracks.size(), 100u);
        EXPECT_EQ(plan.programFrames, 100 * 5 * kSecond + 99 * 2 * kSecond);
        EXPECT_TRUE(PlanDisc(Sources(std::vector<uint64_t>(99, 5 * kSecond)), {}).Ok());
    }
    {
        // 80 minutes hold 359850 sectors after the 2 s before track 1: two tracks with a 2 s gap
        // between them fill it exactly, one more frame is too much.
        const uint64_t full = 359850 * kSectorFrames - 2 * kSecond;
        EXPECT_TRUE(PlanDisc(Sources({full / 2, full / 2}), {}).Ok());
        const auto over = PlanDisc(Sources({full / 2, full / 2 + 1}), {});
        EXPECT_FALSE(over.Ok());
        EXPECT_TRUE(Mentions(over.errors, "0:00.01 more than a 80-minute CD holds")) << over.errors.at(0);
        DiscSettings settings;
        settings.capacityMinutes = 74;
        const auto over74 = PlanDisc(Sources({full / 2, full / 2}), settings);
        EXPECT_TRUE(
            Mentions(over74.errors, "The tracks last 80:00.00 on the disc, 6:00.00 more than a 74-minute"))
            << over74.errors.at(0);
    }
    {
        DiscSettings settings;
        settings.capacityMinutes = 90;
        EXPECT_FALSE(PlanDisc(Sources({5 * kSecond}), settings).Ok());
        settings.capacityMinutes = 80;
        settings.gapSeconds = -1;
        EXPECT_FALSE(PlanDisc(Sources({5 * kSecond}), settings).Ok());
        EXPECT_FALSE(PlanDisc({}, {}).Ok());
    }
}

// Gapless beside short tracks: the short one gets its silence, and the boundary before it is
// not moved into it; a boundary is not moved where it would make the next track too short.
TEST(DiscPlan, GaplessAroundShortTracks) {
    DiscSettings settings;
    settings.gapSeconds = 0;
    const auto plan =
        PlanDisc(Sources({5 * kSecond + 400, 2 * kSecond, 5 * kSecond + 500, 4 * kSecond + 50, 5 * kSecond}),
                 settings);
    ASSERT_TRUE(plan.Ok());
    ExpectWellFormed(plan);
    EXPECT_EQ(plan.tracks[0].takenFrames, 5 * kSecond + 400);
    EXPECT_EQ(plan.tracks[1].startShift, 0);
    EXPECT_EQ(plan.tracks[1].silenceFrames, 2 * kSecond);
    // Track 3's end is 88 frames before a sector boundary, but track 4 has only 50 to spare above
    // 4 s: the boundary goes back 500 frames instead of inserting silence.
    EXPECT_EQ(plan.tracks[2].takenFrames, 5 * kSecond);
    EXPECT_EQ(plan.tracks[3].startShift, -500);
    EXPECT_EQ(plan.tracks[3].silenceFrames, 0u);
    EXPECT_EQ(plan.notes.size(), 1u);
}
