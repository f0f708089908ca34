// SPDX-License-Identifier: MIT
#include "options.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "run_plan.h"
#include "track_name.h"

#ifndef Q2WAV_VERSION
// Stands in when the build gives no version of its own. The value fills a %s in the --version
// text, so it must be a C string.
#define Q2WAV_VERSION "unknown"
#endif
#ifndef Q2WAV_BUG_REPORT
// Has to be a string literal, also when the build defines it: Usage joins it to the literals on
// either side at compile time, which a variable or a function call would not allow.
#define Q2WAV_BUG_REPORT "the issue tracker of the Kestrel project"
#endif

namespace q2wav {

namespace {

// The 2 that the last lines of the help promise for bad usage; the two have to change together.
constexpr int kUsageError = 2;
// The options without a short form.
constexpr int kCharsetOption = 256;
// Like the charset's 256, these values lie above every character code, so the switch in
// ParseOptions cannot take them for a short option's letter. A new option without a short form
// needs an unused number of its own.
constexpr int kTitleOption = 257;
constexpr int kPerformerOption = 258;

} // namespace

// The stream is the caller's choice: --help passes standard output, as the text was asked for,
// while a usage error prints only a pointer to it on standard error.
void Usage(FILE *to) {
    // Written with fputs, so a percent sign in the text would need no doubling. The defaults and
    // ranges are plain words here; a change to the checks in ParseOptions has to be carried over
    // by hand.
    std::fputs(
        "usage: q2wav [-f] [-q|-v] [-r] [-o FOLDER | -w FILE] [-j N] [--cd] [--loudness track|album\n"
        "             [--target LUFS]] FILE|FOLDER|-...\n"
        "       q2wav --disc DIR [--gap SECONDS] [--image] [--capacity 74|80] [--charset NAME]\n"
        "             [--title TEXT] [--performer TEXT] [-f] [-q|-v] [-r] [-j N] [--loudness track|album\n"
        "             [--target LUFS]] FILE|FOLDER...\n"
        "       q2wav --help | --version\n"
        "Converts MPEG audio files (Layer I, II and III) to WAV files of the same base name.\n"
        "A FOLDER gives its .mp3, .mp2, .mp1 and .mpa files in natural order; - is standard input.\n"
        "  -o, --output FOLDER  write the WAV files into FOLDER (default: beside each input file)\n"
        "  -w, --wav FILE       write the one input's WAV file as FILE; - is standard output\n"
        "  -r, --recursive      also convert the files in the folders below a FOLDER (mirrored\n"
        "                       under -o's FOLDER)\n"
        "  -j, --jobs N         convert N files at once (default: one per core)\n"
        "  -f, --force          replace WAV files that exist (default: report and skip them)\n"
        "  -q, --quiet          print nothing but errors\n"
        "  -v, --verbose        also say what the scan of each stream found (frames, sampling\n"
        "                       rates, encoder tag)\n"
        "  -c, --cd             write CD audio: 44.1 kHz, 16 bits, stereo (resampled where needed)\n"
        "  -d, --disc DIR       write an audio CD's folder: \"NN title.wav\" per file in order and\n"
        "                       disc.toc for cdrdao (CD audio implied; DIR is made if missing)\n"
        "  -g, --gap SECONDS    silence between tracks on the disc (default 2; 0 joins them gapless)\n"
        "  -i, --image          also write the disc as one disc.wav with disc.cue\n"
        "  -C, --capacity MIN   the disc's capacity, 74 or 80 minutes (default 80)\n"
        "      --charset NAME   the character set of ID3 version 1 titles and performers and of\n"
        "                       file names that are not UTF-8 (an iconv name: BIG5, GB18030,\n"
        "                       SHIFT_JIS, CP1252...; default UTF-8 where valid, else ISO-8859-1);\n"
        "                       the ID3 version 2 tag's fields come first\n"
        "      --title TEXT     the disc's title in its CD-TEXT (default: the files' album tag)\n"
        "      --performer TEXT the disc's performer in its CD-TEXT (default: the files' album\n"
        "                       artist, or their artist when all agree)\n"
        "  -l, --loudness MODE  match loudness: track (each file to the target) or album (one gain\n"
        "                       for all files); never clips (peaks stay at or below -0.1 dBFS)\n"
        "  -t, --target LUFS    the loudness --loudness aims at (default -18)\n"
        "  -h, --help           show this help\n"
        "  -V, --version        show the version\n"
        "Exit status: 0 all converted, 1 a file failed or was skipped, 2 bad usage, 130 interrupted.\n"
        "Report bugs to: " Q2WAV_BUG_REPORT "\n",
        to);
}

// Returns the status instead of exiting, so that ParseOptions can report and leave in one
// statement.
int UsageError(const std::string &message) {
    if (!message.empty()) std::fprintf(stderr, "q2wav: %s\n", message.c_str());
    std::fputs("Try 'q2wav --help' for more information.\n", stderr);
    return kUsageError;
}

// Works in two steps: the loop takes each option by itself and checks its argument, then the
// checks below it look at combinations, so the order of options on the command line does not
// matter. A repeated option overwrites the earlier value. Fields are filled as they are read, so
// after a returned status `options` may be half set and should not be used.
std::optional<int> ParseOptions(int argc, char **argv, Options &options) {
    // The default, set before the loop so that -j can replace it. sysconf gives -1 when it cannot
    // tell the number of cores; the last check turns that into 1.
    options.parallel = sysconf(_SC_NPROCESSORS_ONLN);
    std::string &folder = options.folder;
    long &parallel = options.parallel;
    bool &force = options.force, &cd = options.cd;
    // What was typed, remembered for the checks after the loop: --gap may stand before --disc, so
    // its case cannot yet know whether a disc is wanted.
    bool discOption = false, targetGiven = false;
    DiscRequest &disc = options.disc;
    loudness::Settings &matching = options.matching;
    // A long option with a short form returns that form's letter, so one case serves both. The
    // letter must also be in getopt_long's string below, with a colon when it takes an argument.
    // The row of nulls ends the table.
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
                                      {"title", required_argument, nullptr, kTitleOption},
                                      {"performer", required_argument, nullptr, kPerformerOption},
                                      {"wav", required_argument, nullptr, 'w'},
                                      {"recursive", no_argument, nullptr, 'r'},
                                      {"quiet", no_argument, nullptr, 'q'},
                                      {"verbose", no_argument, nullptr, 'v'},
                                      {nullptr, 0, nullptr, 0}};
    // getopt's own messages name the program as GNU tools do, not by the path it was started as.
    static char name[] = "q2wav";
    // The name's array is static because argv[0] can still point to it after a return from inside
    // the loop.
    char *const given = argv[0];
    argv[0] = name;
    int option;
    // A colon marks a letter that takes an argument, found in optarg. getopt_long moves the other
    // words behind the options as it goes (unless POSIXLY_CORRECT is set), so "a.mp3 -f" works and
    // the inputs end up from optind on.
    while ((option = getopt_long(argc, argv, "ho:w:rqvj:fVcd:g:iC:l:t:", kOptions, nullptr)) != -1) {
        switch (option) {
        case 'c':
            cd = true;
            break;
        case 'd':
            disc.folder = optarg;
            // An empty folder means "no disc" everywhere below, so an empty argument would quietly
            // turn --disc off.
            if (disc.folder.empty()) {
                return UsageError("--disc needs a folder");
            }
            break;
        case 'g': {
            char *end = nullptr;
            errno = 0;
            const double gap = std::strtod(optarg, &end);
            // Refuses text without a number, anything after the number ("2s" stops at the s) and
            // values strtod reports as out of range. The range is written as a negated "inside"
            // test because strtod also reads "nan", for which every comparison is false: this way
            // it is refused.
            if (end == optarg || *end != '\0' || errno != 0 || !(gap >= 0 && gap <= 60)) {
                return UsageError("--gap needs a number of seconds from 0 to 60");
            }
            disc.settings.gapSeconds = gap;
            discOption = true;
            break;
        }
        case kCharsetOption:
            disc.charset = optarg;
            // Asked while reading the options, so a misspelt name ends the run as bad usage before
            // any file is touched.
            if (!q2wav::KnownCharset(disc.charset)) {
                return UsageError(
                    "--charset: " + disc.charset +
                    " is not a character set iconv knows (BIG5, GB18030, SHIFT_JIS, CP1252, ...)");
            }
            discOption = true;
            break;
        case 'i':
            disc.image = true;
            discOption = true;
            break;
        case 'C': {
            const std::string minutes = optarg;
            // Compared as text, so "080" or "80.0" is refused and the stoi below only sees two
            // known numbers and cannot throw.
            if (minutes != "74" && minutes != "80") {
                return UsageError("--capacity is 74 or 80 (minutes)");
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
                return UsageError("--loudness is track or album");
            }
            break;
        }
        case 't': {
            char *end = nullptr;
            errno = 0;
            const double target = std::strtod(optarg, &end);
            // Checked as --gap is, NaN included. A leading minus is no trouble: an option that
            // needs an argument takes the next word whatever it starts with, so "-t -18" gives
            // -18.
            if (end == optarg || *end != '\0' || errno != 0 || !(target >= -60 && target <= -1)) {
                return UsageError("--target needs a loudness in LUFS from -60 to -1");
            }
            matching.targetLufs = target;
            // The value cannot tell whether the option was used: "-t -18" only repeats the
            // default, yet without --loudness it is still refused below.
            targetGiven = true;
            break;
        }
        case 'o':
            folder = optarg;
            break;
        case 'j': {
            char *end = nullptr;
            errno = 0;
            // Base 10 keeps "010" at ten instead of reading it as octal. A number too large for a
            // long sets errno, which is why errno is cleared first.
            parallel = std::strtol(optarg, &end, 10);
            if (end == optarg || *end != '\0' || parallel < 1 || errno != 0) {
                return UsageError("--jobs needs a number of at least 1");
            }
            break;
        }
        case 'f':
            force = true;
            break;
        case 'h':
            // Ends the run at once: options after -h are not looked at, while a wrong one before
            // it has already been reported.
            Usage(stdout);
            return 0;
        case 'V':
            std::printf("q2wav %s\n"
                        "Licence: MIT <https://opensource.org/licenses/MIT>\n"
                        "This is free software: you are free to change and redistribute it.\n"
                        "There is NO WARRANTY, to the extent permitted by law.\n",
                        Q2WAV_VERSION);
            return 0;
        case 'w':
            options.wav = optarg;
            // The empty string stands for "no -w" in the checks below, so it cannot be a file
            // name. A "-" is kept as it is and means standard output.
            if (options.wav.empty()) return UsageError("--wav needs a file name (- for standard output)");
            break;
        case 'r':
            options.recursive = true;
            break;
        case 'q':
            options.quiet = true;
            break;
        case 'v':
            options.verbose = true;
            break;
        case kTitleOption:
            disc.title = optarg;
            // Kept apart from the text, so that --title "" can be told from no --title at all.
            disc.titleGiven = true;
            discOption = true;
            break;
        case kPerformerOption:
            disc.performer = optarg;
            disc.performerGiven = true;
            discOption = true;
            break;
        default:
            // getopt said what was wrong, under the name given it.
            return UsageError("");
        }
    }
    if (optind >= argc) return UsageError("no input file (- reads standard input)");
    if (!disc.folder.empty() && !folder.empty()) {
        return UsageError("--disc writes into its own folder: -o does not go with it");
    }
    // Neither word --loudness accepts sets Off, so Off here means the option was not given.
    if (targetGiven && matching.mode == loudness::Mode::Off) {
        return UsageError("--target goes with --loudness");
    }
    if (disc.folder.empty() && discOption) {
        return UsageError("--gap, --image, --capacity, --charset, --title and --performer go with --disc");
    }
    // "out//" becomes "out", but the last character stays, so "/" is still the root and not an
    // empty name, which would mean no -o.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    while (disc.folder.size() > 1 && disc.folder.back() == '/')
        disc.folder.pop_back();
    // The folder of -o must exist already, whereas the help says that of --disc is made if
    // missing.
    if (!folder.empty() && !IsFolder(folder))
        return UsageError(folder + " is not a folder (-w FILE names the WAV file of one input)");
    if (!options.wav.empty() && !folder.empty()) return UsageError("-w and -o do not go together");
    if (!options.wav.empty() && !disc.folder.empty())
        return UsageError("--disc writes into its own folder: -w does not go with it");
    if (options.quiet && options.verbose) return UsageError("-q and -v do not go together");
    options.inputs.assign(argv + optind, argv + argc);
    argv[0] = given;
    // Only the bare "-" counts; a file of that name can be given as "./-".
    if (std::count(options.inputs.begin(), options.inputs.end(), "-") > 1)
        return UsageError("standard input (-) can be read once");
    const bool standardInput = std::count(options.inputs.begin(), options.inputs.end(), "-") != 0;
    if (!disc.folder.empty() && standardInput)
        return UsageError("--disc takes files and folders, not standard input");
    // Output names come from the input's base name, which a stream lacks.
    if (standardInput && options.wav.empty())
        return UsageError("standard input has no name to give its WAV file: -w FILE names it (-w - writes "
                          "to standard output)");
    // Without this the run would sit waiting for someone to type MPEG data.
    if (standardInput && isatty(STDIN_FILENO) == 1)
        return UsageError("standard input is a terminal: - reads MPEG audio from a pipe or a file");
    // Keeps binary samples off the screen; only standard output is tested, as -w with a file name
    // does not write there.
    if (options.wav == "-" && isatty(STDOUT_FILENO) == 1)
        return UsageError("standard output is a terminal: -w - writes the WAV stream to a pipe or a file");
    // Only an unknown core count gets here below 1, since -j has refused such numbers itself.
    if (parallel < 1) parallel = 1;
    return std::nullopt;
}

} // namespace q2wav
