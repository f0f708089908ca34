// SPDX-License-Identifier: MIT
#include "options.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "run_plan.h"
#include "track_name.h"

#ifndef Q2WAV_VERSION
#define Q2WAV_VERSION "unknown"
#endif

namespace q2wav {

namespace {

constexpr int kUsageError = 2;
constexpr int kCharsetOption = 256; // --charset has no short form

} // namespace

void Usage(FILE *to) {
    std::fputs(
        "usage: q2wav [-f] [-o FOLDER] [-j N] [--cd] FILE...\n"
        "       q2wav --disc DIR [--gap SECONDS] [--image] [--capacity 74|80] [--charset NAME] [-f] [-j N]\n"
        "                    FILE...\n"
        "Converts MPEG audio files (Layer I, II and III) to WAV files of the same base name.\n"
        "  -o, --output FOLDER  write the WAV files into FOLDER (default: beside each input file)\n"
        "  -j, --jobs N         convert N files at once (default: one per core)\n"
        "  -f, --force          replace WAV files that exist (default: report and skip them)\n"
        "  -c, --cd             write CD audio: 44.1 kHz, 16 bits, stereo (resampled where needed)\n"
        "  -d, --disc DIR       write an audio CD's folder: \"NN title.wav\" per file in order and\n"
        "                       disc.toc for cdrdao (CD audio implied; DIR is made if missing)\n"
        "  -g, --gap SECONDS    silence between tracks on the disc (default 2; 0 joins them gapless)\n"
        "  -i, --image          also write the disc as one disc.wav with disc.cue\n"
        "  -C, --capacity MIN   the disc's capacity, 74 or 80 minutes (default 80)\n"
        "      --charset NAME   the character set of ID3 version 1 titles and performers (an iconv\n"
        "                       name: BIG5, GB18030, SHIFT_JIS, CP1252...; default UTF-8 where\n"
        "                       valid, else ISO-8859-1); the ID3 version 2 tag's fields come first\n"
        "  -l, --loudness MODE  match loudness: track (each file to the target) or album (one gain\n"
        "                       for all files); never clips (peaks stay at or below -0.1 dBFS)\n"
        "  -t, --target LUFS    the loudness --loudness aims at (default -18)\n"
        "  -h, --help           show this help\n"
        "  -V, --version        show the version\n"
        "Exit status: 0 all converted, 1 a file failed or was skipped, 2 bad usage, 130 interrupted.\n",
        to);
}

std::optional<int> ParseOptions(int argc, char **argv, Options &options) {
    options.parallel = sysconf(_SC_NPROCESSORS_ONLN);
    std::string &folder = options.folder;
    long &parallel = options.parallel;
    bool &force = options.force, &cd = options.cd;
    bool discOption = false, targetGiven = false;
    DiscRequest &disc = options.disc;
    loudness::Settings &matching = options.matching;
    static const option kOptions[] = {{"output", required_argument, nullptr, 'o'},
                                      {"jobs", required_argument, nullptr, 'j'},
                                      {"force", no_argument, nullptr, 'f'},
                                      {"help", no_argument, nullptr, 'h'},
                                      {"version", no_argument, nullptr, 'V'},
                                      {"cd", no_argument, nullptr, 'c'},
                                      {"disc", required_argument, nullptr, 'd'},
                                      {"gap", required_argument, nullptr, 'g'},
                                      {"image", no_argument, nullptr, 'i'},
                                      {"capacity", required_argument, nullptr, 'C'},
                                      {"loudness", required_argument, nullptr, 'l'},
                                      {"target", required_argument, nullptr, 't'},
                                      {"charset", required_argument, nullptr, kCharsetOption},
                                      {nullptr, 0, nullptr, 0}};
    int option;
    while ((option = getopt_long(argc, argv, "ho:j:fVcd:g:iC:l:t:", kOptions, nullptr)) != -1) {
        switch (option) {
        case 'c':
            cd = true;
            break;
        case 'd':
            disc.folder = optarg;
            if (disc.folder.empty()) {
                std::fprintf(stderr, "q2wav: --disc needs a folder\n");
                return kUsageError;
            }
            break;
        case 'g': {
            char *end = nullptr;
            errno = 0;
            const double gap = std::strtod(optarg, &end);
            if (end == optarg || *end != '\0' || errno != 0 || !(gap >= 0 && gap <= 60)) {
                std::fprintf(stderr, "q2wav: --gap needs a number of seconds from 0 to 60\n");
                return kUsageError;
            }
            disc.settings.gapSeconds = gap;
            discOption = true;
            break;
        }
        case kCharsetOption:
            disc.charset = optarg;
            if (!q2wav::KnownCharset(disc.charset)) {
                std::fprintf(stderr,
                             "q2wav: --charset: %s is not a character set iconv knows (BIG5, GB18030, "
                             "SHIFT_JIS, CP1252, ...)\n",
                             disc.charset.c_str());
                return kUsageError;
            }
            discOption = true;
            break;
        case 'i':
            disc.image = true;
            discOption = true;
            break;
        case 'C': {
            const std::string minutes = optarg;
            if (minutes != "74" && minutes != "80") {
                std::fprintf(stderr, "q2wav: --capacity is 74 or 80 (minutes)\n");
                return kUsageError;
            }
            disc.settings.capacityMinutes = std::stoi(minutes);
            discOption = true;
            break;
        }
        case 'l': {
            const std::string mode = optarg;
            if (mode == "track") {
                matching.mode = loudness::Mode::Track;
            } else if (mode == "album") {
                matching.mode = loudness::Mode::Album;
            } else {
                std::fprintf(stderr, "q2wav: --loudness is track or album\n");
                return kUsageError;
            }
            break;
        }
        case 't': {
            char *end = nullptr;
            errno = 0;
            const double target = std::strtod(optarg, &end);
            if (end == optarg || *end != '\0' || errno != 0 || !(target >= -60 && target <= -1)) {
                std::fprintf(stderr, "q2wav: --target needs a loudness in LUFS from -60 to -1\n");
                return kUsageError;
            }
            matching.targetLufs = target;
            targetGiven = true;
            break;
        }
        case 'o':
            folder = optarg;
            break;
        case 'j': {
            char *end = nullptr;
            errno = 0;
            parallel = std::strtol(optarg, &end, 10);
            if (end == optarg || *end != '\0' || parallel < 1 || errno != 0) {
                std::fprintf(stderr, "q2wav: --jobs needs a number of at least 1\n");
                return kUsageError;
            }
            break;
        }
        case 'f':
            force = true;
            break;
        case 'h':
            Usage(stdout);
            return 0;
        case 'V':
            std::printf("q2wav %s\n", Q2WAV_VERSION);
            return 0;
        default:
            Usage(stderr);
            return kUsageError;
        }
    }
    if (optind >= argc) {
        Usage(stderr);
        return kUsageError;
    }
    if (!disc.folder.empty() && !folder.empty()) {
        std::fprintf(stderr, "q2wav: --disc writes into its own folder: -o does not go with it\n");
        return kUsageError;
    }
    if (targetGiven && matching.mode == loudness::Mode::Off) {
        std::fprintf(stderr, "q2wav: --target goes with --loudness\n");
        return kUsageError;
    }
    if (disc.folder.empty() && discOption) {
        std::fprintf(stderr, "q2wav: --gap, --image, --capacity and --charset go with --disc\n");
        return kUsageError;
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    while (disc.folder.size() > 1 && disc.folder.back() == '/')
        disc.folder.pop_back();
    if (!folder.empty() && !IsFolder(folder)) {
        std::fprintf(stderr, "q2wav: %s is not a folder\n", folder.c_str());
        return kUsageError;
    }
    options.inputs.assign(argv + optind, argv + argc);
    if (parallel < 1) parallel = 1;
    return std::nullopt;
}

} // namespace q2wav
