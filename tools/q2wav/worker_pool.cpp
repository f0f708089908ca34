// SPDX-License-Identifier: MIT
#include "worker_pool.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cd_output.h"
#include "conversion.h"
#include "file_report.h"
#include "interruption.h"
#include "matched_conversion.h"
#include "quiver2.h"
#include "report_lines.h"
#include "stale_files.h"

namespace q2wav {

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// One line of a worker's report to the runner. A line feed in it (a file name may hold one) is
// sent as "\n" and a backslash as "\\", so that the line stays one line. When the runner is
// gone (the pipe is closed) the worker stops its file as if interrupted.
void SendLine(int fd, const std::string &line) {
    std::string text;
    for (const char c : line) {
        if (c == '\\' || c == '\n') {
            text += '\\';
            text += c == '\n' ? 'n' : '\\';
        } else {
            text += c;
        }
    }
    text += '\n';
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EPIPE) Interrupted = 1;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// The line as the worker meant it (SendLine's escapes undone).
std::string Unescaped(const std::string &line) {
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            ++i;
            text += line[i] == 'n' ? '\n' : line[i];
        } else {
            text += line[i];
        }
    }
    return text;
}

// A worker ends with its runner: killed or not, the runner's death reaches it as SIGTERM, which
// interrupts its file cleanly (its temporary files go). A runner that died before this was
// asked has made the worker an orphan already.
void FollowRunner(pid_t runner) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != runner) Interrupted = 1;
}

// The worker process: one file, reported through `fd`. An abandoned conversion ends the process
// without finishing the engine: finishing would put the WAV file in place.
[[noreturn]] void RunWorker(const Plan &plan, size_t index, bool force, int fd) {
    const Job &job = plan.jobs[index];
    if (!MPEG_Init()) {
        SendLine(fd, std::string("E cannot start the engine: ") + q2wav::EngineMessage(MPEG_LastError()));
        _exit(1);
    }
    auto last = std::chrono::steady_clock::now() - kProgressInterval;
    q2wav::ConversionRequest request;
    request.input = job.source;
    request.wav = job.wav;
    request.force = force;
    request.singleFile = job.toStandardOutput;
    request.taken = [&plan, index](const std::string &path) { return plan.Taken(path, index); };
    const auto report = [fd, &last](int32_t position, int32_t length) {
        if (Interrupted) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now - last < kProgressInterval) return true;
        last = now;
        SendLine(fd, "P " + std::to_string(position) + " " + std::to_string(length));
        return true;
    };
    if (plan.measuring) {
        const pipeline::Measurement measured =
            q2wav::MeasureForAlbum(job.source, report, plan.analysisThreads);
        if (!measured.ok) {
            SendLine(fd, "E " + measured.error);
            _exit(measured.interrupted ? kInterrupted : 1);
        }
        SendLine(fd, q2wav::BlocksLine(measured.blocks));
        SendLine(fd, "F " + std::to_string(measured.cdFrames.Frames()));
        SendLine(fd, q2wav::MeasurementLine(measured.track));
        _exit(0);
    }
    if (plan.mode == Mode::DiscCount) {
        const q2wav::DiscCount count =
            q2wav::CountForDisc(job.source, plan.loudness, report, plan.analysisThreads);
        if (!count.ok) {
            SendLine(fd, "E " + count.error);
            _exit(count.interrupted ? kInterrupted : 1);
        }
        if (plan.loudness.mode == loudness::Mode::Track) SendLine(fd, q2wav::GainLine(count.gain));
        SendLine(fd, "F " + std::to_string(count.cdFrames));
        SendLine(fd, "O counted");
        _exit(0);
    }
    const bool disc = plan.mode == Mode::DiscWrite;
    if (disc) {
        // The track's name is the disc's, which the plan checked; the audio goes to its places.
        request.force = true;
        request.taken = nullptr;
    }
    q2wav::ConversionResult result;
    q2wav::CdStreamResult cd;
    std::string loudnessNote;
    if (plan.loudness.mode == loudness::Mode::Off && plan.mode == Mode::Plain) {
        result = q2wav::ConvertFile(request, report);
    } else {
        // What changes the signal goes through the pipeline: CD audio straight into its file.
        // A disc's track had its gain decided in the first pass, as an album's has.
        const bool decided = plan.loudness.mode == loudness::Mode::Album ||
                             (disc && plan.loudness.mode != loudness::Mode::Off);
        const q2wav::MatchedConversion matched = q2wav::ConvertMatched(
            request, plan.loudness, decided ? &job.gain : nullptr, report, plan.analysisThreads,
            plan.mode != Mode::Plain, disc ? &job.placement : nullptr);
        result = matched.result;
        cd = matched.cd;
        if (plan.loudness.mode != loudness::Mode::Off)
            loudnessNote =
                q2wav::LoudnessNote(plan.loudness.mode, matched.gain, matched.clipped, matched.peak);
    }
    using Outcome = q2wav::ConversionResult::Outcome;
    if (plan.verbose && result.scan.readable) SendLine(fd, "V " + q2wav::ScanFacts(result.scan));
    if (result.outcome == Outcome::Converted) {
        MPEG_Deinit();
        const q2wav::FileReport fileReport = q2wav::DescribeConversion(result);
        if (plan.mode == Mode::Plain) {
            SendLine(fd, std::string(fileReport.incomplete ? "I " : "O ") + fileReport.text + loudnessNote);
            _exit(fileReport.incomplete ? 1 : 0);
        }
        const std::string text = q2wav::DescribeCdConversion(result, job.wav, cd) + loudnessNote;
        SendLine(fd, std::string(fileReport.incomplete ? "I " : "O ") + text);
        _exit(fileReport.incomplete ? 1 : 0);
    }
    if (plan.mode == Mode::Plain) {
        for (const q2wav::OutputFile &file : result.outputs)
            SendLine(fd, "K " + q2wav::WavFacts(file));
    }
    SendLine(fd, "E " + Renamed(result.error, request.wav, job.wav));
    _exit(result.outcome == Outcome::Interrupted ? kInterrupted : 1);
}

} // namespace

std::string Renamed(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

Runner::Runner(Plan plan, size_t parallel, bool force)
    : plan_(std::move(plan)), parallel_(parallel), force_(force) {
    terminal_ = isatty(STDERR_FILENO) == 1;
}

int Runner::Run() {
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

// Starts a worker for the job; false when the system has no room for one now and a running
// worker will make some when it ends (the job is then started later).
bool Runner::Start(size_t index) {
    int fds[2];
    if (pipe(fds) != 0) return CannotStart(index);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t runner = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(fds[0]);
        close(fds[1]);
        errno = error;
        return CannotStart(index);
    }
    if (pid == 0) {
        FollowRunner(runner);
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

bool Runner::CannotStart(size_t index) {
    const int error = errno;
    const bool temporary = error == EMFILE || error == ENFILE || error == EAGAIN || error == ENOMEM;
    if (temporary && !workers_.empty()) return false;
    Finish(index, std::string("E cannot start a worker: ") + std::strerror(error));
    return true;
}

void Runner::Wait() {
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

void Runner::TakeLines(Worker &worker) {
    size_t end;
    while ((end = worker.buffered.find('\n')) != std::string::npos) {
        const std::string line = Unescaped(worker.buffered.substr(0, end));
        worker.buffered.erase(0, end + 1);
        if (line.rfind("P ", 0) == 0)
            std::sscanf(line.c_str(), "P %d %d", &worker.progress.positionMs, &worker.progress.lengthMs);
        else if (line.rfind("V ", 0) == 0)
            worker.scan = line.substr(2);
        else if (line.rfind("K ", 0) == 0)
            worker.kept.push_back(line.substr(2));
        else if (line.rfind("M ", 0) == 0)
            worker.measured = line;
        else if (line.rfind("B", 0) == 0)
            worker.blocks = line;
        else if (line.rfind("F ", 0) == 0)
            worker.cdFrames = std::strtoull(line.c_str() + 2, nullptr, 10);
        else if (line.rfind("G ", 0) == 0)
            worker.gain = line;
        else
            worker.outcome = line;
    }
}

void Runner::Reap(int fd) {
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
        // A killed worker's CD file on its way, which only it would have removed.
        if (WIFSIGNALED(status) && plan_.mode == Mode::Cd)
            q2wav::RemoveCdStageFilesOf(plan_.jobs[worker.job].wav);
    }
    std::string outcome = worker.outcome;
    if (outcome.empty() && !(plan_.measuring && !worker.measured.empty())) {
        outcome = WIFSIGNALED(status)
                      ? "E the worker was killed by signal " + std::to_string(WTERMSIG(status))
                      : std::string("E the worker ended without a result");
    }
    MeasuredFile measurement;
    measurement.cdFrames = worker.cdFrames;
    if (plan_.measuring && outcome.empty() && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        q2wav::ParseMeasurementLine(worker.measured, measurement.track) &&
        q2wav::ParseBlocksLine(worker.blocks, measurement.blocks)) {
        ++done_;
        measured_[worker.job] = std::move(measurement);
        return;
    }
    if (plan_.mode == Mode::DiscCount && outcome.rfind("O ", 0) == 0 && WIFEXITED(status) &&
        WEXITSTATUS(status) == 0) {
        CountedFile counted{worker.cdFrames, {}};
        if (plan_.loudness.mode != loudness::Mode::Track || q2wav::ParseGainLine(worker.gain, counted.gain)) {
            ++done_;
            counted_[worker.job] = counted;
            return;
        }
        outcome = "E the worker's gain cannot be read";
    }
    Finish(worker.job, outcome, worker.kept, worker.scan);
}

void Runner::Finish(size_t index, const std::string &outcome, const std::vector<std::string> &kept,
                    const std::string &scan) {
    ++done_;
    ClearLine();
    const Job &job = plan_.jobs[index];
    std::string text = outcome.size() > 2 ? outcome.substr(2) : "failed";
    if (!job.shownWav.empty()) text = Renamed(text, job.wav, job.shownWav);
    if (!scan.empty()) SayLine(job.input + ": " + scan);
    if (outcome.rfind("O ", 0) == 0 && plan_.mode == Mode::DiscWrite) {
        decoded_[index] = text; // said with the track it became, once the disc is written
        return;
    }
    if (outcome.rfind("O ", 0) == 0 || outcome.rfind("I ", 0) == 0) {
        SayLine(job.input + ": " + text);
        if (outcome[0] == 'I') ++failures_;
        return;
    }
    ++failures_;
    std::string keptText;
    if (kept.size() > 2) {
        keptText = " (kept whole: " + std::to_string(kept.size()) + " files, from " + kept.front() + " to " +
                   kept.back() + ")";
    } else {
        for (const std::string &file : kept)
            keptText += (keptText.empty() ? " (kept whole: " : "; ") + file;
        if (!keptText.empty()) keptText += ")";
    }
    q2wav::SayError(job.input + ": " + text + keptText);
}

void Runner::Draw() {
    if (!terminal_ || CurrentReporting().quiet) return;
    std::vector<ActiveFile> active;
    for (const auto &[fd, worker] : workers_)
        active.push_back(worker.progress);
    winsize size{};
    const size_t width = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    const std::string line = q2wav::ProgressLine(done_, plan_.jobs.size(), active, width - 1);
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void Runner::ClearLine() {
    if (terminal_ && drawn_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        drawn_ = false;
    }
}

} // namespace q2wav
