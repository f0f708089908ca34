// q2wav [-f] [-o FOLDER] [-j N] FILE...
//
// Converts each MPEG audio file into a WAV file of the same base name (in FOLDER, or beside
// the input), using the engine only through its exported functions. The engine holds one
// stream per process, so with -j N up to N worker processes convert at once (default: one per
// core). An existing file is replaced only with --force; an input file is never an output. Prints
// one line per file with its sample count and what happened on the way; exits 1 when any file
// failed or was skipped, 2 on bad usage, 130 when interrupted.
#include <getopt.h>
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
#include "file_report.h"
#include "output_names.h"
#include "progress_line.h"
#include "quiver2.h"

#ifndef Q2WAV_VERSION
#define Q2WAV_VERSION "unknown"
#endif

namespace {

using q2wav::ActiveFile;
using q2wav::NameKey;

constexpr int kUsageError = 2;
constexpr int kInterrupted = 130;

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
    std::string error; // set when the job is not started
};

struct Worker {
    pid_t pid = -1;
    size_t job = 0;
    std::string buffered;
    ActiveFile progress;
    std::string outcome;           // the worker's result line ("O ...", "I ..." or "E ...")
    std::vector<std::string> kept; // its "K ..." lines: whole files a failed conversion left
};

void Usage(FILE *to) {
    std::fputs(
        "usage: q2wav [-f] [-o FOLDER] [-j N] FILE...\n"
        "Converts MPEG audio files (Layer I, II and III) to WAV files of the same base name.\n"
        "  -o, --output FOLDER  write the WAV files into FOLDER (default: beside each input file)\n"
        "  -j, --jobs N         convert N files at once (default: one per core)\n"
        "  -f, --force          replace WAV files that exist (default: report and skip them)\n"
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
    const q2wav::ConversionResult result =
        q2wav::ConvertFile(request, [fd, &last](int32_t position, int32_t length) {
            if (Interrupted) return false;
            const auto now = std::chrono::steady_clock::now();
            if (now - last < kProgressInterval) return true;
            last = now;
            WriteAll(fd, "P " + std::to_string(position) + " " + std::to_string(length) + "\n");
            return true;
        });
    using Outcome = q2wav::ConversionResult::Outcome;
    if (result.outcome == Outcome::Converted) {
        MPEG_Deinit();
        const q2wav::FileReport report = q2wav::DescribeConversion(result);
        WriteAll(fd, std::string(report.incomplete ? "I " : "O ") + report.text + "\n");
        _exit(report.incomplete ? 1 : 0);
    }
    for (const q2wav::OutputFile &file : result.outputs)
        WriteAll(fd, "K " + q2wav::WavFacts(file) + "\n");
    WriteAll(fd, "E " + result.error + "\n");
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
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            q2wav::RemoveTemporaries(plan_.jobs[worker.job].wav, worker.pid);
        std::string outcome = worker.outcome;
        if (outcome.empty()) {
            outcome = WIFSIGNALED(status)
                          ? "E the worker was killed by signal " + std::to_string(WTERMSIG(status))
                          : std::string("E the worker ended without a result");
        }
        Finish(worker.job, outcome, worker.kept);
    }

    void Finish(size_t index, const std::string &outcome, const std::vector<std::string> &kept = {}) {
        ++done_;
        ClearLine();
        const Job &job = plan_.jobs[index];
        const std::string text = outcome.size() > 2 ? outcome.substr(2) : "failed";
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
    bool force = false;
    static const option kOptions[] = {
        {"output", required_argument, nullptr, 'o'}, {"jobs", required_argument, nullptr, 'j'},
        {"force", no_argument, nullptr, 'f'},        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0}};
    int option;
    while ((option = getopt_long(argc, argv, "ho:j:fV", kOptions, nullptr)) != -1) {
        switch (option) {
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
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &interrupt, nullptr);
    // A file-size limit then fails the write, which the engine reports, instead of killing the
    // worker in the middle of a file.
    signal(SIGXFSZ, SIG_IGN);
    if (parallel < 1) parallel = 1;
    Runner runner(MakePlan(inputs, folder, force), static_cast<size_t>(parallel), force);
    return runner.Run();
}
