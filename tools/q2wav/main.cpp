// SPDX-License-Identifier: MIT
// q2wav [-f] [-o FOLDER] [-j N] [--cd] [--loudness track|album [--target LUFS]] FILE...
// q2wav --disc DIR [--gap SECONDS] [--image] [--capacity 74|80] [--charset NAME] [-f] [-j N]
//       [--loudness ...] FILE...
//
// Converts each MPEG audio file into a WAV file of the same base name (in FOLDER, or beside
// the input), using the engine only through its exported functions; with --cd the file is CD
// audio. With --disc the files become the tracks of an audio CD's folder: each is decoded into
// a hidden file in DIR first, so that the disc is planned and checked on the tracks' exact
// lengths before any of its files is written. The engine holds one
// stream per process, so with -j N up to N worker processes convert at once (default: one per
// core). With --loudness the files are decoded to floats instead, measured, and written with a
// gain that brings each (track) or the whole run (album: every file measured first) to the
// target loudness without clipping. An existing file is replaced only with --force; an input file is never an
// output. Prints one line per file with its sample count and what happened on the way; exits 1 when any file
// failed or was skipped, 2 on bad usage, 130 when interrupted.
#include <getopt.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cd_output.h"
#include "cdstage/cd_layout.h"
#include "cdstage/disc_files.h"
#include "conversion.h"
#include "file_report.h"
#include "loudness/gating_blocks.h"
#include "loudness/report.h"
#include "matched_conversion.h"
#include "output_names.h"
#include "progress_line.h"
#include "quiver2.h"
#include "track_name.h"

#ifndef Q2WAV_VERSION
#define Q2WAV_VERSION "unknown"
#endif

namespace {

using q2wav::ActiveFile;
using q2wav::NameKey;

constexpr int kUsageError = 2;
constexpr int kInterrupted = 130;
constexpr int kCharsetOption = 256; // --charset has no short form

// Set by SIGINT, SIGTERM or SIGHUP: workers abandon their file (no half-written WAV file is left,
// and nothing that had the name is touched), and no further file is started.
volatile sig_atomic_t Interrupted = 0;

void OnInterrupt(int) {
    Interrupted = 1;
}
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

struct Job {
    std::string input;
    std::string wav;
    std::string error;        // set when the job is not started
    bool reported = false;    // failed in the album's measuring, and said so then: not started again
    loudness::TrackGain gain; // the album's gain for this file, once decided
};

// What the run makes of each file.
enum class Mode {
    Plain,      // the engine's WAV file
    Cd,         // CD audio, from the engine's WAV file decoded beside it
    DiscDecode, // decoded into a hidden file of the disc folder, for the disc made afterwards
};

// What the album's first pass measured of a file.
struct MeasuredFile {
    loudness::TrackMeasurement track;
    std::vector<double> blocks; // the gating blocks' energies
};

struct Worker {
    pid_t pid = -1;
    size_t job = 0;
    std::string buffered;
    ActiveFile progress;
    std::string outcome;           // the worker's result line ("O ...", "I ..." or "E ...")
    std::string measured;          // its "M ..." line, when it measured a file for an album
    std::string blocks;            // and its "B ..." line
    std::vector<std::string> kept; // its "K ..." lines: whole files a failed conversion left
};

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

std::string WavNameFor(const std::string &input) {
    std::string name = q2wav::BaseName(input);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name + ".wav";
}

bool IsFolder(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// What the run may not write over: every input file (by what it is, links followed) and the
// names the jobs write (by their folder and name).
struct Plan {
    std::vector<Job> jobs;
    std::set<std::pair<dev_t, ino_t>> inputFiles;
    std::map<NameKey, size_t> outputNames; // to the job that writes it
    std::set<NameKey> inputNames;
    Mode mode = Mode::Plain;
    loudness::Settings loudness;
    bool measuring = false;  // the album's first pass: the workers only measure
    int analysisThreads = 1; // per worker, for Track mode's measurement of the kept floats

    // Whether `path` is an input file or a name another job than `job` writes.
    bool Taken(const std::string &path, size_t job) const {
        const q2wav::FileIdentity file = q2wav::IdentityOf(path);
        if (file.exists && inputFiles.count({file.device, file.inode}) != 0) return true;
        const NameKey key = q2wav::KeyOf(path);
        if (inputNames.count(key) != 0) return true;
        const auto owner = outputNames.find(key);
        return owner != outputNames.end() && owner->second != job;
    }
};

Plan MakePlan(const std::vector<std::string> &inputs, const std::string &folder, bool force) {
    Plan plan;
    for (const std::string &input : inputs) {
        const q2wav::FileIdentity file = q2wav::IdentityOf(input);
        if (file.exists) plan.inputFiles.insert({file.device, file.inode});
        plan.inputNames.insert(q2wav::KeyOf(input));
    }
    for (const std::string &input : inputs) {
        Job job;
        job.input = input;
        const std::string target = folder.empty() ? q2wav::FolderOf(input) : folder;
        job.wav = (target == "/" ? "" : target) + "/" + WavNameFor(input);
        const q2wav::FileIdentity inputFile = q2wav::IdentityOf(input), wavFile = q2wav::IdentityOf(job.wav);
        const NameKey key = q2wav::KeyOf(job.wav);
        struct stat info;
        const bool exists = lstat(job.wav.c_str(), &info) == 0;
        if (inputFile.exists && wavFile == inputFile)
            job.error = "the WAV file " + job.wav + " would replace the input file: not converted";
        else if (plan.inputNames.count(key) != 0 ||
                 (wavFile.exists && plan.inputFiles.count({wavFile.device, wavFile.inode}) != 0))
            job.error = "its WAV file " + job.wav + " is one of the input files: not converted";
        else if (plan.outputNames.count(key) != 0)
            job.error = "another input file has the same name: " + job.wav + " is written once";
        else if (exists && S_ISDIR(info.st_mode))
            job.error = "cannot create " + job.wav + ": a folder has that name";
        else if (exists && !force)
            job.error = job.wav + " exists: not replaced (--force replaces it)";
        if (job.error.empty()) plan.outputNames.emplace(key, plan.jobs.size());
        plan.jobs.push_back(job);
    }
    return plan;
}

void WriteAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Replaces each spelling of `from` in `text` by `to`: the engine's messages name the hidden file
// it wrote, the user knows the target.
std::string Renamed(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// The worker process: one file, reported through `fd`. An abandoned conversion ends the process
// without finishing the engine: finishing would put the WAV file in place.
[[noreturn]] void RunWorker(const Plan &plan, size_t index, bool force, int fd) {
    const Job &job = plan.jobs[index];
    if (!MPEG_Init()) {
        WriteAll(fd,
                 std::string("E cannot start the engine: ") + q2wav::EngineMessage(MPEG_LastError()) + "\n");
        _exit(1);
    }
    auto last = std::chrono::steady_clock::now() - kProgressInterval;
    q2wav::ConversionRequest request;
    request.input = job.input;
    request.wav = job.wav;
    request.force = force;
    request.taken = [&plan, index](const std::string &path) { return plan.Taken(path, index); };
    const auto report = [fd, &last](int32_t position, int32_t length) {
        if (Interrupted) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now - last < kProgressInterval) return true;
        last = now;
        WriteAll(fd, "P " + std::to_string(position) + " " + std::to_string(length) + "\n");
        return true;
    };
    if (plan.measuring) {
        const trackconvert::Measurement measured = q2wav::MeasureForAlbum(job.input, report);
        if (!measured.ok) {
            WriteAll(fd, "E " + measured.error + "\n");
            _exit(measured.interrupted ? kInterrupted : 1);
        }
        WriteAll(fd,
                 q2wav::BlocksLine(measured.blocks) + "\n" + q2wav::MeasurementLine(measured.track) + "\n");
        _exit(0);
    }
    if (plan.mode == Mode::Cd) {
        // The decoded file and its parts are this process's own hidden names.
        request.wav = q2wav::DecodedNameFor(job.wav, getpid());
        request.force = true;
        request.taken = nullptr;
    } else if (plan.mode == Mode::DiscDecode) {
        request.force = true;
        request.taken = nullptr;
    }
    q2wav::ConversionResult result;
    std::string loudnessNote;
    if (plan.loudness.mode == loudness::Mode::Off) {
        result = q2wav::ConvertFile(request, report);
    } else {
        const q2wav::MatchedConversion matched = q2wav::ConvertMatched(
            request, plan.loudness, plan.loudness.mode == loudness::Mode::Album ? &job.gain : nullptr, report,
            plan.analysisThreads);
        result = matched.result;
        loudnessNote = q2wav::LoudnessNote(plan.loudness.mode, matched.gain, matched.clipped);
    }
    using Outcome = q2wav::ConversionResult::Outcome;
    if (result.outcome == Outcome::Converted) {
        MPEG_Deinit();
        const q2wav::FileReport fileReport = q2wav::DescribeConversion(result);
        if (plan.mode == Mode::Plain) {
            WriteAll(fd, std::string(fileReport.incomplete ? "I " : "O ") + fileReport.text + loudnessNote +
                             "\n");
            _exit(fileReport.incomplete ? 1 : 0);
        }
        q2wav::CdStreamResult cd;
        if (plan.mode == Mode::Cd) {
            cd = q2wav::WriteCdWav(result.outputs, job.wav, [] { return !Interrupted; });
            q2wav::RemoveDecoded(job.wav, getpid());
        } else {
            // The disc is written later from the decoded files, to these lengths.
            cd.ok = true;
            cd.frames = q2wav::CdFramesOf(result.outputs);
            cd.from = q2wav::FormatsOf(result.outputs);
        }
        if (!cd.ok) {
            WriteAll(fd, "E " + Renamed(cd.error, request.wav, job.wav) + "\n");
            _exit(cd.interrupted ? kInterrupted : 1);
        }
        const std::string text = q2wav::DescribeCdConversion(result, job.wav, cd) + loudnessNote;
        WriteAll(fd, std::string(fileReport.incomplete ? "I " : "O ") + text + "\n");
        _exit(fileReport.incomplete ? 1 : 0);
    }
    if (plan.mode == Mode::Plain) {
        for (const q2wav::OutputFile &file : result.outputs)
            WriteAll(fd, "K " + q2wav::WavFacts(file) + "\n");
    } else if (plan.mode == Mode::Cd) {
        // Parts of a decoded file are no CD audio: none is kept.
        q2wav::RemoveDecoded(job.wav, getpid());
    }
    WriteAll(fd, "E " + Renamed(result.error, request.wav, job.wav) + "\n");
    _exit(result.outcome == Outcome::Interrupted ? kInterrupted : 1);
}

class Runner {
public:
    Runner(Plan plan, size_t parallel, bool force)
        : plan_(std::move(plan)), parallel_(parallel), force_(force) {
        terminal_ = isatty(STDERR_FILENO) == 1;
    }

    int Run() {
        const std::vector<Job> &jobs = plan_.jobs;
        size_t next = 0;
        while ((next < jobs.size() && !Interrupted) || !workers_.empty()) {
            while (next < jobs.size() && workers_.size() < parallel_ && !Interrupted) {
                if (jobs[next].reported) {
                    ++done_;
                    ++failures_;
                    ++next;
                    continue;
                }
                if (!jobs[next].error.empty()) {
                    Finish(next, "E " + jobs[next].error);
                    ++next;
                    continue;
                }
                if (!Start(next)) break; // out of processes or open files: wait for a worker to end
                ++next;
            }
            if (workers_.empty()) continue;
            if (Interrupted && !forwarded_) {
                // A signal sent to this process alone reaches the workers too.
                for (const auto &[fd, worker] : workers_)
                    kill(worker.pid, SIGTERM);
                forwarded_ = true;
            }
            Wait();
            Draw();
        }
        ClearLine();
        if (Interrupted) return kInterrupted;
        return failures_ == 0 ? 0 : 1;
    }

    // The line of each file decoded for a disc (empty for a file that failed).
    const std::map<size_t, std::string> &Decoded() const { return decoded_; }
    // The figures of each file measured for an album.
    const std::map<size_t, MeasuredFile> &Measured() const { return measured_; }

private:
    // Starts a worker for the job; false when the system has no room for one now and a running
    // worker will make some when it ends (the job is then started later).
    bool Start(size_t index) {
        int fds[2];
        if (pipe(fds) != 0) return CannotStart(index);
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = fork();
        if (pid < 0) {
            const int error = errno;
            close(fds[0]);
            close(fds[1]);
            errno = error;
            return CannotStart(index);
        }
        if (pid == 0) {
            close(fds[0]);
            for (const auto &[fd, worker] : workers_)
                close(fd);
            RunWorker(plan_, index, force_, fds[1]);
        }
        close(fds[1]);
        Worker worker;
        worker.pid = pid;
        worker.job = index;
        worker.progress.name = q2wav::BaseName(plan_.jobs[index].input);
        workers_[fds[0]] = worker;
        return true;
    }

    bool CannotStart(size_t index) {
        const int error = errno;
        const bool temporary = error == EMFILE || error == ENFILE || error == EAGAIN || error == ENOMEM;
        if (temporary && !workers_.empty()) return false;
        Finish(index, std::string("E cannot start a worker: ") + std::strerror(error));
        return true;
    }

    void Wait() {
        std::vector<pollfd> fds;
        for (const auto &[fd, worker] : workers_)
            fds.push_back({fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), 200) <= 0) return;
        for (const pollfd &p : fds) {
            if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            Worker &worker = workers_[p.fd];
            char chunk[4096];
            const ssize_t n = read(p.fd, chunk, sizeof chunk);
            if (n > 0) {
                worker.buffered.append(chunk, static_cast<size_t>(n));
                TakeLines(worker);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            Reap(p.fd);
        }
    }

    void TakeLines(Worker &worker) {
        size_t end;
        while ((end = worker.buffered.find('\n')) != std::string::npos) {
            const std::string line = worker.buffered.substr(0, end);
            worker.buffered.erase(0, end + 1);
            if (line.rfind("P ", 0) == 0)
                std::sscanf(line.c_str(), "P %d %d", &worker.progress.positionMs, &worker.progress.lengthMs);
            else if (line.rfind("K ", 0) == 0)
                worker.kept.push_back(line.substr(2));
            else if (line.rfind("M ", 0) == 0)
                worker.measured = line;
            else if (line.rfind("B", 0) == 0)
                worker.blocks = line;
            else
                worker.outcome = line;
        }
    }

    void Reap(int fd) {
        const Worker worker = workers_[fd];
        workers_.erase(fd);
        close(fd);
        int status = 0;
        while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A worker that did not end well may have left the engine's temporary files (it was
        // killed, or abandoned its file while the engine was starting another part).
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            q2wav::RemoveTemporaries(plan_.jobs[worker.job].wav, worker.pid);
            if (plan_.mode == Mode::Cd) q2wav::RemoveDecoded(plan_.jobs[worker.job].wav, worker.pid);
        }
        std::string outcome = worker.outcome;
        if (outcome.empty() && !(plan_.measuring && !worker.measured.empty())) {
            outcome = WIFSIGNALED(status)
                          ? "E the worker was killed by signal " + std::to_string(WTERMSIG(status))
                          : std::string("E the worker ended without a result");
        }
        MeasuredFile measurement;
        if (plan_.measuring && outcome.empty() && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
            q2wav::ParseMeasurementLine(worker.measured, measurement.track) &&
            q2wav::ParseBlocksLine(worker.blocks, measurement.blocks)) {
            ++done_;
            measured_[worker.job] = std::move(measurement);
            return;
        }
        Finish(worker.job, outcome, worker.kept);
    }

    void Finish(size_t index, const std::string &outcome, const std::vector<std::string> &kept = {}) {
        ++done_;
        ClearLine();
        const Job &job = plan_.jobs[index];
        const std::string text = outcome.size() > 2 ? outcome.substr(2) : "failed";
        if (outcome.rfind("O ", 0) == 0 && plan_.mode == Mode::DiscDecode) {
            decoded_[index] = text; // said with the track it became, once the disc is written
            return;
        }
        if (outcome.rfind("O ", 0) == 0 || outcome.rfind("I ", 0) == 0) {
            std::printf("%s: %s\n", job.input.c_str(), text.c_str());
            std::fflush(stdout);
            if (outcome[0] == 'I') ++failures_;
            return;
        }
        ++failures_;
        std::string keptText;
        if (kept.size() > 2) {
            keptText = " (kept whole: " + std::to_string(kept.size()) + " files, from " + kept.front() +
                       " to " + kept.back() + ")";
        } else {
            for (const std::string &file : kept)
                keptText += (keptText.empty() ? " (kept whole: " : "; ") + file;
            if (!keptText.empty()) keptText += ")";
        }
        std::fprintf(stderr, "q2wav: %s: %s%s\n", job.input.c_str(), text.c_str(), keptText.c_str());
    }

    void Draw() {
        if (!terminal_) return;
        std::vector<ActiveFile> active;
        for (const auto &[fd, worker] : workers_)
            active.push_back(worker.progress);
        winsize size{};
        const size_t width =
            ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
        const std::string line = q2wav::ProgressLine(done_, plan_.jobs.size(), active, width - 1);
        std::fprintf(stderr, "\r%s\033[K", line.c_str());
        std::fflush(stderr);
        drawn_ = true;
    }

    void ClearLine() {
        if (terminal_ && drawn_) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            drawn_ = false;
        }
    }

    Plan plan_;
    size_t parallel_;
    bool force_;
    std::map<int, Worker> workers_;
    std::map<size_t, std::string> decoded_;
    std::map<size_t, MeasuredFile> measured_;
    size_t done_ = 0;
    int failures_ = 0;
    bool terminal_ = false;
    bool drawn_ = false;
    bool forwarded_ = false;
};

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

// The album's first pass: every file measured, side by side. The status of the pass (130 when
// interrupted), the gains in `gains`.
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
    std::printf("%s\n", loudness::FormatAlbumLine(gains).c_str());
    std::fflush(stdout);
}

struct DiscRequest {
    std::string folder;
    cdstage::DiscSettings settings;
    std::string charset; // the code page of ID3 version 1 titles; empty: UTF-8 or ISO-8859-1
    bool image = false;
    bool madeFolder = false; // the run made the folder: a disc refused takes it away again
};

// The hidden file the index-th track is decoded into (its parts beside it, numbered).
std::string DecodedTrackName(const std::string &folder, size_t index) {
    return (folder == "/" ? "" : folder) + "/.q2wav-disc." + std::to_string(getpid()) + "." +
           std::to_string(index + 1) + ".wav";
}

void RemoveDecodedTracks(const Plan &plan) {
    for (const Job &job : plan.jobs)
        for (int part = 1; part <= q2wav::kMostParts; ++part)
            unlink((part == 1 ? job.wav : q2wav::NumberedName(job.wav, part)).c_str());
}

// Ends a disc that is not made: the decoded files go, and the folder if the run made it.
int DiscNotMade(const Plan &plan, const DiscRequest &request, int status) {
    RemoveDecodedTracks(plan);
    if (request.madeFolder) rmdir(request.folder.c_str());
    return status;
}

// Plans the disc on the decoded tracks, checks it and writes its files: the tracks side by
// side on `parallel` threads, each streamed from its decoded parts through the CD converter
// into its places in the track files (and the image).
int WriteDisc(const Plan &plan, const std::map<size_t, std::string> &lines, const DiscRequest &request,
              size_t parallel, bool force) {
    const std::string &folder = request.folder;
    std::vector<cdstage::DiscTrackSource> sources;
    std::vector<std::vector<q2wav::OutputFile>> parts;
    for (const Job &job : plan.jobs) {
        const q2wav::TrackName name = q2wav::TrackNameOf(job.input, request.charset);
        parts.push_back(q2wav::DecodedParts(job.wav));
        sources.push_back({name.title, name.performer, q2wav::CdFramesOf(parts.back())});
    }
    const cdstage::DiscPlan disc = cdstage::PlanDisc(sources, request.settings);
    if (!disc.Ok()) {
        for (const std::string &error : disc.errors)
            std::fprintf(stderr, "q2wav: %s: %s\n", folder.c_str(), error.c_str());
        std::fprintf(stderr, "q2wav: %s: the disc is not made; nothing is written\n", folder.c_str());
        return DiscNotMade(plan, request, 1);
    }
    std::vector<std::string> names;
    for (const cdstage::PlannedTrack &track : disc.tracks)
        names.push_back(track.fileName);
    names.push_back("disc.toc");
    if (request.image) {
        names.push_back(cdstage::kImageName);
        names.push_back("disc.cue");
    }
    bool clash = false;
    for (const std::string &name : names) {
        const std::string path = folder + "/" + name;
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
        std::fprintf(stderr, "q2wav: %s: %s\n", path.c_str(), why.c_str());
        clash = true;
    }
    if (clash) {
        std::fprintf(stderr, "q2wav: %s: the disc is not made; nothing is written\n", folder.c_str());
        return DiscNotMade(plan, request, 1);
    }

    std::vector<std::string> notes;
    std::vector<std::string> errors(disc.tracks.size());
    try {
        // cdrskin refuses a sheet that starts with a byte-order mark; the sheet is for burners.
        cdstage::DiscOutputOptions options;
        options.image = request.image;
        options.cue.byteOrderMark = false;
        cdstage::DiscFiles files(disc, folder, options);
        std::atomic<size_t> next{0};
        std::atomic<bool> failed{false};
        auto work = [&] {
            for (size_t index; (index = next++) < parts.size() && !failed;) {
                try {
                    cdstage::DiscFiles::Source source = files.SourceWriter(index);
                    const q2wav::CdStreamResult cd = q2wav::StreamToCd(
                        parts[index],
                        [&source](const int16_t *stereo, size_t frames) { source.Write(stereo, frames); },
                        [&failed] { return !Interrupted && !failed; });
                    if (!cd.ok) {
                        errors[index] = cd.error;
                        failed = true;
                        continue;
                    }
                    source.Finish();
                } catch (const std::exception &error) {
                    errors[index] = error.what();
                    failed = true;
                }
            }
        };
        std::vector<std::thread> threads;
        for (size_t t = 0; t < std::min(parallel, parts.size()); ++t)
            threads.emplace_back(work);
        for (std::thread &thread : threads)
            thread.join();
        if (Interrupted) return DiscNotMade(plan, request, kInterrupted);
        if (failed) {
            for (size_t index = 0; index < errors.size(); ++index)
                if (!errors[index].empty() && errors[index] != "interrupted")
                    std::fprintf(stderr, "q2wav: %s: %s\n", plan.jobs[index].input.c_str(),
                                 errors[index].c_str());
            std::fprintf(stderr, "q2wav: %s: the disc is not made\n", folder.c_str());
            return DiscNotMade(plan, request, 1);
        }
        notes = files.Finish();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "q2wav: %s: %s; the disc is not made\n", folder.c_str(), error.what());
        return DiscNotMade(plan, request, 1);
    }
    RemoveDecodedTracks(plan);

    const std::string prefix = folder == "/" ? "" : folder;
    for (size_t index = 0; index < plan.jobs.size(); ++index) {
        const auto line = lines.find(index);
        const std::string text = line == lines.end() ? std::string() : line->second;
        std::printf("%s: %s\n", plan.jobs[index].input.c_str(),
                    Renamed(text, plan.jobs[index].wav, prefix + "/" + disc.tracks[index].fileName).c_str());
    }
    std::printf(
        "%s: %zu tracks, %s on the disc of %d minutes, %s\n", folder.c_str(), disc.tracks.size(),
        cdstage::Duration(disc.programFrames + cdstage::kLeadPregapSectors * cdstage::kSectorFrames).c_str(),
        request.settings.capacityMinutes,
        disc.gapless
            ? "gapless"
            : (std::to_string(disc.gapFrames / cdstage::kSectorFrames) + " sectors between tracks").c_str());
    for (const std::string &note : notes)
        std::printf("%s: %s\n", folder.c_str(), note.c_str());
    for (const std::string &shift : cdstage::BoundaryShifts(disc))
        std::printf("%s: boundary %s\n", folder.c_str(), shift.c_str());
    std::printf("%s: written %s/disc.toc%s\n", folder.c_str(), prefix.c_str(),
                request.image ? (" and " + prefix + "/disc.wav with " + prefix + "/disc.cue").c_str() : "");
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    std::string folder;
    long parallel = sysconf(_SC_NPROCESSORS_ONLN);
    bool force = false, cd = false, discOption = false, targetGiven = false;
    DiscRequest disc;
    loudness::Settings matching;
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
    std::vector<std::string> inputs(argv + optind, argv + argc);
    struct sigaction interrupt {};
    interrupt.sa_handler = OnInterrupt;
    sigemptyset(&interrupt.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &interrupt, nullptr);
    // A file-size limit then fails the write, which the engine reports, instead of killing the
    // worker in the middle of a file.
    signal(SIGXFSZ, SIG_IGN);
    if (parallel < 1) parallel = 1;
    const bool album = matching.mode == loudness::Mode::Album;
    loudness::GainPlan gains;
    if (disc.folder.empty()) {
        Plan plan = MakePlan(inputs, folder, force);
        plan.mode = cd ? Mode::Cd : Mode::Plain;
        plan.loudness = matching;
        plan.analysisThreads = AnalysisThreads(inputs.size(), static_cast<size_t>(parallel));
        int measured = 0;
        if (album) {
            measured = MeasureAlbum(plan, static_cast<size_t>(parallel), force, gains);
            if (measured == kInterrupted) return kInterrupted;
        }
        Runner runner(std::move(plan), static_cast<size_t>(parallel), force);
        const int status = runner.Run();
        if (album && status != kInterrupted) PrintAlbumLine(gains);
        return status != 0 ? status : measured;
    }

    // The checks that need no decoding (the number of tracks) come before any work.
    std::vector<cdstage::DiscTrackSource> counted(inputs.size(), {"", "", cdstage::kShortestTrackFrames});
    const cdstage::DiscPlan outline = cdstage::PlanDisc(counted, disc.settings);
    if (!outline.Ok()) {
        for (const std::string &error : outline.errors)
            std::fprintf(stderr, "q2wav: %s: %s\n", disc.folder.c_str(), error.c_str());
        std::fprintf(stderr, "q2wav: %s: the disc is not made; nothing is written\n", disc.folder.c_str());
        return 1;
    }
    struct stat info;
    if (lstat(disc.folder.c_str(), &info) != 0) {
        if (mkdir(disc.folder.c_str(), 0777) != 0) {
            std::fprintf(stderr, "q2wav: cannot make the folder %s: %s\n", disc.folder.c_str(),
                         std::strerror(errno));
            return 1;
        }
        disc.madeFolder = true;
    } else if (!IsFolder(disc.folder)) {
        std::fprintf(stderr, "q2wav: %s is not a folder\n", disc.folder.c_str());
        return kUsageError;
    }
    Plan plan = MakePlan(inputs, disc.folder, true);
    plan.mode = Mode::DiscDecode;
    plan.loudness = matching;
    plan.analysisThreads = AnalysisThreads(inputs.size(), static_cast<size_t>(parallel));
    for (size_t index = 0; index < plan.jobs.size(); ++index) {
        plan.jobs[index].wav = DecodedTrackName(disc.folder, index);
        plan.jobs[index].error.clear();
    }
    if (album) {
        const int measured = MeasureAlbum(plan, static_cast<size_t>(parallel), true, gains);
        if (measured != 0) {
            if (measured != kInterrupted)
                std::fprintf(stderr, "q2wav: %s: the disc is not made: not every file could be decoded\n",
                             disc.folder.c_str());
            return DiscNotMade(plan, disc, measured);
        }
    }
    Runner runner(plan, static_cast<size_t>(parallel), true);
    const int decoded = runner.Run();
    if (decoded != 0) {
        if (decoded != kInterrupted)
            std::fprintf(stderr, "q2wav: %s: the disc is not made: not every file could be decoded\n",
                         disc.folder.c_str());
        return DiscNotMade(plan, disc, decoded);
    }
    const int written = WriteDisc(plan, runner.Decoded(), disc, static_cast<size_t>(parallel), force);
    if (album && written == 0) PrintAlbumLine(gains);
    return written;
}
