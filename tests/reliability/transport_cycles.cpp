// SPDX-License-Identifier: MIT
// A long run of transport cycles on the sound device (SDL's dummy driver): open, play, pause,
// resume, seek, stop and close with random waits between them, checking each call's result and
// the play state, that no call hangs, and that memory stays flat. Run under ThreadSanitizer and
// AddressSanitizer (with its leak checker) it shows the transport free of races and leaks.
//
//   transport_cycles [--cycles N] [--seconds S] [--seed X]
// Stops after N cycles (default 1000) or S seconds, whichever comes first.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "engine_test_support.h"
#include "quiver2.h"

namespace {

// Sanitizer builds (set by the build) keep memory in their own pools, so the resident set says
// little there; their leak checker speaks instead.
constexpr bool kSanitized = KESTREL_SANITIZED;

// Growth of the resident set allowed between the first tenth of the run and its end.
constexpr long kMaxGrowthKiB = 16 * 1024;
// A call that takes longer than this counts as hung.
constexpr auto kHangLimit = std::chrono::seconds(20);

std::atomic<int64_t> lastProgress{0};
std::atomic<bool> finished{false};

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

// Time spent in each kind of call, for the summary.
enum Call { kOpen, kPlay, kPause, kResume, kSeek, kStop, kClose, kCallKinds };
const char *const kCallNames[kCallKinds] = {"open", "play", "pause", "resume", "seek", "stop", "close"};
double callSeconds[kCallKinds] = {};
long callCount[kCallKinds] = {};

template <typename F> auto Timed(Call call, F &&f) {
    const auto start = std::chrono::steady_clock::now();
    auto result = f();
    callSeconds[call] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++callCount[call];
    return result;
}

int failures = 0;
void Check(bool ok, int cycle, const char *what) {
    lastProgress = NowMs();
    if (ok) return;
    if (++failures > 20) return; // the first ones tell the story
    std::fprintf(stderr, "cycle %d: %s (state %d)\n", cycle, what, MPEG_GetPlayState());
}

} // namespace

int main(int argc, char **argv) {
    long cycles = 1000;
    double seconds = 0;
    unsigned seed = static_cast<unsigned>(std::random_device{}());
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--cycles") == 0)
            cycles = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seed") == 0)
            seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0); // also when started by hand
    std::printf("transport cycles: seed %u\n", seed);
    std::fflush(stdout);
    std::mt19937 random(seed);
    auto wait = [&random](int maxMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % (maxMs + 1)));
    };

    q2test::TempFolder folder;
    const std::string input = folder.File("cycles.mp3");
    q2test::WriteBytes(input, q2test::SilentFrames(q2test::kLayer3JointStereo128k, 400)); // ~10 s

    lastProgress = NowMs();
    std::thread watchdog([] {
        while (!finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (NowMs() - lastProgress >
                std::chrono::duration_cast<std::chrono::milliseconds>(kHangLimit).count()) {
                std::fprintf(stderr, "transport cycles: a call hung (state %d)\n", MPEG_GetPlayState());
                std::abort();
            }
        }
    });

    if (!MPEG_Init()) {
        std::fprintf(stderr, "MPEG_Init failed\n");
        return 1;
    }
    MPEG_SetOutputMode(Q2_OP_WAVE_MAPPER);
    MPEG_SetAudioDevice(0);
    MPEG_SetInputFilename(input.c_str());

    const auto start = std::chrono::steady_clock::now();
    long baseline = 0;
    long done = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (seconds > 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds)
            break;
        if (cycle == cycles / 10) baseline = ResidentKiB();
        Check(Timed(kOpen, MPEG_Open) == 0, cycle, "open failed");
        Check(MPEG_GetPlayState() == Q2_STATE_STOPPED, cycle, "not stopped after open");
        Check(Timed(kPlay, MPEG_Play) == 0, cycle, "play failed");
        wait(15);
        Check(Timed(kPause, MPEG_Pause) == 1, cycle, "pause refused");
        Check(MPEG_GetPlayState() == Q2_STATE_PAUSED, cycle, "not paused");
        wait(10);
        Check(Timed(kResume, MPEG_Resume) == 1, cycle, "resume refused");
        wait(10);
        const int32_t target = static_cast<int32_t>(random() % 9000);
        Timed(kSeek, [target] { return MPEG_Seek(target); });
        MPEG_GetPosition();
        MPEG_GetAudioBufferLoad();
        wait(10);
        switch (random() % 3) {
        case 0: // stop, then close
            Check(Timed(kStop, MPEG_Stop) == 0, cycle, "stop failed");
            Check(MPEG_GetPlayState() == Q2_STATE_STOPPED, cycle, "not stopped after stop");
            Check(Timed(kClose, MPEG_Close) == 0, cycle, "close failed");
            break;
        case 1: // close while playing stops first
            Check(Timed(kClose, MPEG_Close) == 0, cycle, "close while playing failed");
            break;
        default: // stop while paused, then close
            MPEG_Pause();
            Check(Timed(kStop, MPEG_Stop) == 0, cycle, "stop while paused failed");
            Check(Timed(kClose, MPEG_Close) == 0, cycle, "close after a paused stop failed");
            break;
        }
        Check(MPEG_GetPlayState() == Q2_STATE_INITIALISED, cycle, "still open after close");
        MPEG_LastError();
        ++done;
    }
    MPEG_Deinit();
    const long end = ResidentKiB();
    finished = true;
    watchdog.join();

    std::printf("transport cycles: %ld cycles in %.1f s, resident %ld KiB after the first tenth, %ld KiB at "
                "the end\n",
                done, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                baseline, end);
    for (int call = 0; call < kCallKinds; ++call)
        if (callCount[call] > 0)
            std::printf("  %-6s %6ld calls, %8.2f ms on average\n", kCallNames[call], callCount[call],
                        1000 * callSeconds[call] / callCount[call]);
    if (!kSanitized && baseline > 0 && done == cycles && end - baseline > kMaxGrowthKiB) {
        std::fprintf(stderr, "transport cycles: memory grew by %ld KiB\n", end - baseline);
        ++failures;
    }
    if (failures > 0) {
        std::fprintf(stderr, "transport cycles: %d failed checks\n", failures);
        return 1;
    }
    return 0;
}
