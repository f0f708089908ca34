// q2wav [-o FOLDER] [-j N] FILE...
//
// Converts each MPEG audio file into a WAV file of the same base name (in FOLDER, or beside
// the input), using the engine only through its exported functions. The engine holds one
// stream per process, so with -j N up to N worker processes convert at once (default: one per
// core). Prints one line per file with its sample count, naming the further WAV files that the
// engine starts when the stream's sampling rate changes ("NAME (2).wav", ...); exits 1 when
// any file failed, 2 on bad usage.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "conversion.h"
#include "encoder_tag.h"
#include "progress_line.h"
#include "quiver2.h"

namespace {

using q2wav::ActiveFile;

constexpr int kUsageError = 2;
constexpr int kInterrupted = 130;

// Set by SIGINT or SIGTERM: workers abandon their file (no half-written WAV file is left),
// and no further file is started.
volatile sig_atomic_t Interrupted = 0;

void OnInterrupt(int) {
    Interrupted = 1;
}
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

struct Job {
    std::string input;
    std::string wav;
    std::string error; // set when the job cannot even start
};

struct Worker {
    pid_t pid = -1;
    size_t job = 0;
    std::string buffered;
    ActiveFile progress;
    std::string outcome;              // the worker's last result line ("D ..." or "E ...")
    std::vector<std::string> further; // its "F ..." lines: numbered files after rate changes
};

void Usage() {
    std::fputs("usage: q2wav [-o FOLDER] [-j N] FILE...\n"
               "  -o FOLDER  write the WAV files into FOLDER (default: beside each input file)\n"
               "  -j N       convert N files at once (default: one per core)\n",
               stderr);
}

std::string BaseName(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string WavNameFor(const std::string &input) {
    std::string name = BaseName(input);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name + ".wav";
}

bool SameFile(const std::string &a, const std::string &b) {
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool IsFolder(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<Job> PlanJobs(const std::vector<std::string> &inputs, const std::string &folder) {
    std::vector<Job> jobs;
    std::set<std::string> targets;
    for (const std::string &input : inputs) {
        Job job;
        job.input = input;
        const std::string target = folder.empty() ? FolderOf(input) : folder;
        job.wav = (target == "/" ? "" : target) + "/" + WavNameFor(input);
        if (SameFile(job.input, job.wav))
            job.error = "the WAV file would replace the input file";
        else if (!targets.insert(job.wav).second)
            job.error = "another input file has the same name: " + job.wav + " is written once";
        jobs.push_back(job);
    }
    return jobs;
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

// The worker process: one file, reported through `fd`. `othersTargets` are the WAV files of
// the other jobs.
[[noreturn]] void RunWorker(const Job &job, const std::set<std::string> &othersTargets, int fd) {
    if (!MPEG_Init()) {
        WriteAll(fd,
                 std::string("E cannot start the engine: ") + q2wav::EngineMessage(MPEG_LastError()) + "\n");
        _exit(1);
    }
    auto last = std::chrono::steady_clock::now() - kProgressInterval;
    const q2wav::ConversionResult result = q2wav::ConvertFile(
        job.input, job.wav,
        [fd, &last](int32_t position, int32_t length) {
            if (Interrupted) return false;
            const auto now = std::chrono::steady_clock::now();
            if (now - last < kProgressInterval) return true;
            last = now;
            WriteAll(fd, "P " + std::to_string(position) + " " + std::to_string(length) + "\n");
            return true;
        },
        othersTargets);
    MPEG_Deinit();
    for (const q2wav::FurtherWavFile &file : result.further)
        WriteAll(fd, "F " + std::to_string(file.samples) + " " + std::to_string(file.rate) + " " +
                         std::to_string(file.channels) + " " + file.path + "\n");
    if (result.ok)
        WriteAll(fd, "D " + std::to_string(result.samples) + " " + std::to_string(result.rate) + " " +
                         std::to_string(result.channels) + "\n");
    else
        WriteAll(fd, "E " + result.error + "\n");
    _exit(result.ok ? 0 : 1);
}

std::string WavFacts(long long samples, int rate, int channels, const std::string &path) {
    return std::to_string(samples) + " samples, " + std::to_string(rate) + " Hz, " +
           std::to_string(channels) + (channels == 1 ? " channel" : " channels") + " -> " + path;
}

// A WAV file holds one sampling rate: after each change the audio went on in a further file.
// Each `further` line is "SAMPLES RATE CHANNELS PATH".
std::string FurtherFiles(const std::vector<std::string> &further) {
    std::string text;
    for (const std::string &line : further) {
        long long samples = 0;
        int rate = 0, channels = 0, consumed = 0;
        if (std::sscanf(line.c_str(), "%lld %d %d %n", &samples, &rate, &channels, &consumed) != 3 ||
            consumed <= 0)
            continue;
        text += "; the sampling rate changes, then " +
                WavFacts(samples, rate, channels, line.substr(static_cast<size_t>(consumed)));
    }
    return text;
}

std::string GaplessNote(const std::string &input) {
    const q2wav::EncoderTag tag = q2wav::ReadEncoderTag(input);
    if (!tag.present) return "no encoder delay tag: every decoded sample kept";
    const int32_t tail = tag.padding > 529 ? tag.padding - 529 : 0;
    return "sample-exact by the " + (tag.encoder.empty() ? std::string("LAME") : tag.encoder) +
           " tag: dropped encoder delay " + std::to_string(tag.delay) +
           " + decoder delay 529 at the start, " + std::to_string(tail) + " padding samples at the end";
}

class Runner {
public:
    Runner(std::vector<Job> jobs, size_t parallel) : jobs_(std::move(jobs)), parallel_(parallel) {
        terminal_ = isatty(STDERR_FILENO) == 1;
        ReserveClashingTargets();
    }

    int Run() {
        size_t next = 0;
        while ((next < jobs_.size() && !Interrupted) || !workers_.empty()) {
            while (next < jobs_.size() && workers_.size() < parallel_ && !Interrupted) {
                const size_t index = next++;
                if (!jobs_[index].error.empty()) {
                    Finish(index, "E " + jobs_[index].error);
                    continue;
                }
                Start(index);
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
        for (size_t index = 0; index < jobs_.size(); ++index)
            ReleaseReservation(index); // jobs an interrupt kept from starting
        if (Interrupted) return kInterrupted;
        return failures_ == 0 ? 0 : 1;
    }

private:
    // A job whose WAV file has a name the engine may give a further file of another job (its
    // "NAME (2).wav" after a rate change) gets that name made empty before anything starts: the
    // engine never writes a further file over an existing one, so neither job writes over the
    // other's audio, whichever runs first.
    void ReserveClashingTargets() {
        reserved_.assign(jobs_.size(), false);
        for (size_t index = 0; index < jobs_.size(); ++index) {
            if (!jobs_[index].error.empty()) continue;
            bool clashes = false;
            for (size_t other = 0; other < jobs_.size() && !clashes; ++other)
                clashes = other != index && q2wav::IsNumberedNameOf(jobs_[index].wav, jobs_[other].wav);
            if (!clashes) continue;
            const int fd = open(jobs_[index].wav.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) continue; // something is there already, and the engine leaves it to this job
            close(fd);
            reserved_[index] = true;
        }
    }

    // Removes a reserved name that its job never filled (it failed or did not start).
    void ReleaseReservation(size_t index) {
        if (!reserved_[index]) return;
        reserved_[index] = false;
        struct stat info;
        if (stat(jobs_[index].wav.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0)
            unlink(jobs_[index].wav.c_str());
    }

    void Start(size_t index) {
        int fds[2];
        if (pipe(fds) != 0) {
            Finish(index, std::string("E cannot start a worker: ") + std::strerror(errno));
            return;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            Finish(index, std::string("E cannot start a worker: ") + std::strerror(errno));
            return;
        }
        if (pid == 0) {
            close(fds[0]);
            for (const auto &[fd, worker] : workers_)
                close(fd);
            std::set<std::string> othersTargets;
            for (size_t other = 0; other < jobs_.size(); ++other)
                if (other != index) othersTargets.insert(jobs_[other].wav);
            RunWorker(jobs_[index], othersTargets, fds[1]);
        }
        close(fds[1]);
        Worker worker;
        worker.pid = pid;
        worker.job = index;
        worker.progress.name = BaseName(jobs_[index].input);
        workers_[fds[0]] = worker;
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
            else if (line.rfind("F ", 0) == 0)
                worker.further.push_back(line.substr(2));
            else
                worker.outcome = line;
        }
    }

    void Reap(int fd) {
        const Worker worker = workers_[fd];
        workers_.erase(fd);
        close(fd);
        int status = 0;
        waitpid(worker.pid, &status, 0);
        std::string outcome = worker.outcome;
        if (outcome.empty()) {
            outcome = WIFSIGNALED(status)
                          ? "E the worker was killed by signal " + std::to_string(WTERMSIG(status))
                          : std::string("E the worker ended without a result");
        }
        Finish(worker.job, outcome, worker.further);
    }

    void Finish(size_t index, const std::string &outcome, const std::vector<std::string> &further = {}) {
        ++done_;
        ClearLine();
        const Job &job = jobs_[index];
        long long samples = 0;
        int rate = 0, channels = 0;
        if (outcome.rfind("D ", 0) == 0 &&
            std::sscanf(outcome.c_str(), "D %lld %d %d", &samples, &rate, &channels) == 3) {
            std::printf("%s: %s%s (%s)\n", job.input.c_str(),
                        WavFacts(samples, rate, channels, job.wav).c_str(), FurtherFiles(further).c_str(),
                        GaplessNote(job.input).c_str());
            std::fflush(stdout);
            reserved_[index] = false;
            return;
        }
        ++failures_;
        ReleaseReservation(index);
        const std::string why = outcome.size() > 2 ? outcome.substr(2) : "failed";
        std::fprintf(stderr, "q2wav: %s: %s\n", job.input.c_str(), why.c_str());
    }

    void Draw() {
        if (!terminal_) return;
        std::vector<ActiveFile> active;
        for (const auto &[fd, worker] : workers_)
            active.push_back(worker.progress);
        winsize size{};
        const size_t width =
            ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
        const std::string line = q2wav::ProgressLine(done_, jobs_.size(), active, width - 1);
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

    std::vector<Job> jobs_;
    std::vector<bool> reserved_; // by job: its WAV file name was made empty by ReserveClashingTargets
    size_t parallel_;
    std::map<int, Worker> workers_;
    size_t done_ = 0;
    int failures_ = 0;
    bool terminal_ = false;
    bool drawn_ = false;
    bool forwarded_ = false;
};

} // namespace

int main(int argc, char **argv) {
    std::string folder;
    long parallel = sysconf(_SC_NPROCESSORS_ONLN);
    int option;
    while ((option = getopt(argc, argv, "ho:j:")) != -1) {
        switch (option) {
        case 'o':
            folder = optarg;
            break;
        case 'j': {
            char *end = nullptr;
            parallel = std::strtol(optarg, &end, 10);
            if (end == optarg || *end != '\0' || parallel < 1) {
                std::fprintf(stderr, "q2wav: -j needs a number of at least 1\n");
                return kUsageError;
            }
            break;
        }
        case 'h':
            Usage();
            return 0;
        default:
            Usage();
            return kUsageError;
        }
    }
    if (optind >= argc) {
        Usage();
        return kUsageError;
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!folder.empty() && !IsFolder(folder)) {
        std::fprintf(stderr, "q2wav: %s is not a folder\n", folder.c_str());
        return kUsageError;
    }
    std::vector<std::string> inputs(argv + optind, argv + argc);
    struct sigaction interrupt {};
    interrupt.sa_handler = OnInterrupt;
    sigemptyset(&interrupt.sa_mask);
    sigaction(SIGINT, &interrupt, nullptr);
    sigaction(SIGTERM, &interrupt, nullptr);
    if (parallel < 1) parallel = 1;
    Runner runner(PlanJobs(inputs, folder), static_cast<size_t>(parallel));
    return runner.Run();
}
