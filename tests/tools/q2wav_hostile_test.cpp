// SPDX-License-Identifier: MIT
// q2wav against what a careless or hostile surrounding does: FIFOs, devices and sockets at the
// names it reads and writes, names with line feeds and escape sequences, a closed pipe as its
// output, a kill -9 of the run, files a killed run left, a full or missing folder, names near
// the longest a folder takes, an input cut short while it is converted. Each case looks at the
// exit code, what was said and what is left in the folders.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_support.h"
#include "quiver2.h"
#include "tool_run.h"

namespace {

using namespace q2test;

ToolRun RunQ2wav(const TempFolder &folder, const std::string &arguments) {
    // A bound, not a measure: a q2wav that hangs on a FIFO fails the case instead of the suite.
    return RunTool(folder, "timeout 60 " + std::string(Q2WAV_PATH) + " " + arguments);
}

bool Exists(const std::string &path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Hidden files in a folder ("." and ".." and the runner's own output files aside).
std::vector<std::string> HiddenFiles(const std::string &folder) {
    std::vector<std::string> found;
    for (const std::string &name : FolderNames(folder))
        if (name[0] == '.' && name != "." && name != ".." && name.rfind(".std", 0) != 0)
            found.push_back(name);
    return found;
}

// The processes whose parent is `parent` (its workers), from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return children;
    while (const dirent *entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
        if (pid <= 0) continue;
        // Read plainly: a process of another test may end while its entry is read.
        char text[512] = {};
        const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        const ssize_t got = read(fd, text, sizeof text - 1);
        close(fd);
        const std::string stat(text, got > 0 ? static_cast<size_t>(got) : 0);
        const size_t close = stat.rfind(')');
        int ppid = 0;
        char state = 0;
        if (close != std::string::npos &&
            std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
            children.push_back(pid);
    }
    closedir(proc);
    return children;
}

// Waits (within a bound) until the folder has `count` hidden files; their names.
std::vector<std::string> WaitForHiddenFiles(const std::string &folder, size_t count) {
    for (int tries = 0; tries < 20000; ++tries) {
        const std::vector<std::string> hidden = HiddenFiles(folder);
        if (hidden.size() >= count) return hidden;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

bool WaitUntilGone(pid_t pid) {
    for (int tries = 0; tries < 20000; ++tries) {
        if (kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

enum class Node { Fifo, Device, Socket };

// Makes the node; false when this system does not allow it (a device without root).
bool MakeNode(Node kind, const std::string &path, std::vector<int> &sockets) {
    switch (kind) {
    case Node::Fifo:
        return mkfifo(path.c_str(), 0600) == 0;
    case Node::Device:
        return mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    case Node::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) return false;
        path.copy(address.sun_path, path.size());
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockets.push_back(fd);
        return fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    }
    return false;
}

class Q2wavHostile : public testing::Test {
protected:
    void TearDown() override {
        for (const int fd : sockets_)
            if (fd >= 0) close(fd);
    }
    std::string Silent(const std::string &name, int32_t frames) {
        const std::string path = folder_.File(name);
        WriteBytes(path, SilentFrames(kLayer3JointStereo128k, frames));
        return path;
    }
    std::string Folder(const std::string &name) {
        const std::string path = folder_.File(name);
        mkdir(path.c_str(), 0700);
        return path;
    }
    TempFolder folder_;
    std::vector<int> sockets_;
};

TEST_F(Q2wavHostile, AFifoDeviceOrSocketIsNeitherReadNorReplaced) {
    const struct {
        const char *name;
        Node kind;
        const char *said;
    } nodes[] = {{"fifo", Node::Fifo, "a FIFO"},
                 {"device", Node::Device, "a device"},
                 {"socket", Node::Socket, "a socket"}};
    const std::string out = Folder("out");
    for (const auto &node : nodes) {
        SCOPED_TRACE(node.name);
        const std::string input = folder_.File(std::string(node.name) + ".mp3");
        if (!MakeNode(node.kind, input, sockets_)) {
            if (node.kind == Node::Device) continue; // no device nodes without root
            FAIL() << "cannot make the node: " << std::strerror(errno);
        }
        for (const char *mode : {"", "--cd ", "--loudness track "}) {
            SCOPED_TRACE(mode);
            const ToolRun run =
                RunQ2wav(folder_, std::string(mode) + "-o " + Quoted(out) + " " + Quoted(input));
            EXPECT_EQ(run.exitCode, 1) << run.err;
            EXPECT_NE(run.err.find(std::string(node.said) + ", not a file"), std::string::npos) << run.err;
        }
        // At the WAV name: never replaced, even with --force.
        const std::string song = Silent("song.mp3", 10), wav = folder_.File("song.wav");
        unlink(wav.c_str());
        ASSERT_TRUE(MakeNode(node.kind, wav, sockets_));
        struct stat before {};
        ASSERT_EQ(lstat(wav.c_str(), &before), 0);
        const ToolRun run = RunQ2wav(folder_, "-f " + Quoted(song));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("is " + std::string(node.said) + ": never replaced"), std::string::npos)
            << run.err;
        struct stat after {};
        ASSERT_EQ(lstat(wav.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_TRUE(HiddenFiles(folder_.Path()).empty());
        unlink(wav.c_str());
        unlink(input.c_str());
    }
}

// A line feed stays inside its file's one line, and no control character reaches the terminal
// as it is: they are shown as \xHH.
TEST_F(Q2wavHostile, ControlCharactersInNamesAreShownEscapedOnOneLine) {
    const std::string feed = Silent("line\nfeed.mp3", 10), colour = Silent("red\x1b[31m.mp3", 10);
    const ToolRun run =
        RunQ2wav(folder_, Quoted(feed) + " " + Quoted(colour) + " " + Quoted(folder_.File("gone.mp3")));
    EXPECT_EQ(run.exitCode, 1) << run.err; // the missing file alone fails
    EXPECT_NE(run.out.find("line\\x0afeed.mp3: 11520 samples"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("red\\x1b[31m.mp3: 11520 samples"), std::string::npos) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.err.find("feed"), std::string::npos) << "a converted file reported as failed: " << run.err;
    EXPECT_TRUE(Exists(folder_.File("line\nfeed.wav")));
}

// Standard output a pipe whose reader has gone: the run stops as if interrupted, says so, and
// leaves no temporary file; the files it had not begun are not converted.
TEST_F(Q2wavHostile, AClosedPipeStopsTheRunWithAMessageAndLeavesNoTemporaryFile) {
    std::string inputs;
    for (int k = 1; k <= 24; ++k)
        inputs += " " + Quoted(Silent("s" + std::to_string(k) + ".mp3", 400));
    const std::string out = Folder("out");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]); // the reader is gone before the first line
    const std::string err = folder_.File(".stderr-pipe.txt");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(ends[1], STDOUT_FILENO);
        execl("/bin/sh", "sh", "-c",
              (std::string(Q2WAV_PATH) + " -j 3 -o " + Quoted(out) + inputs + " 2>" + Quoted(err)).c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 130) << "141 is a death by SIGPIPE";
    EXPECT_NE(ReadText(err).find("standard output was closed"), std::string::npos) << ReadText(err);
    unlink(err.c_str());
    EXPECT_TRUE(HiddenFiles(out).empty());
    EXPECT_LT(FolderNames(out).size(), 24u);
}

// kill -9 of the runner: its workers notice, abandon their files and remove their temporaries;
// kill -9 of a worker: the runner removes what it left. Plain and with --cd.
TEST_F(Q2wavHostile, AKillNineOfTheRunnerOrAWorkerLeavesNoHiddenFile) {
    const std::string first = Silent("long1.mp3", 15000), second = Silent("long2.mp3", 15000);
    for (const char *mode : {"", "--cd"}) {
        for (const bool runnerKilled : {true, false}) {
            SCOPED_TRACE(std::string(mode) + (runnerKilled ? " runner killed" : " worker killed"));
            const std::string out = Folder(std::string("out") + mode + (runnerKilled ? "1" : "2"));
            const pid_t runner = fork();
            ASSERT_GE(runner, 0);
            if (runner == 0) {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
                std::vector<const char *> arguments = {Q2WAV_PATH, "-j", "2", "-o", out.c_str()};
                if (*mode != '\0') arguments.push_back(mode);
                arguments.insert(arguments.end(), {first.c_str(), second.c_str(), nullptr});
                execv(Q2WAV_PATH, const_cast<char *const *>(arguments.data()));
                _exit(127);
            }
            ASSERT_EQ(WaitForHiddenFiles(out, 2).size(), 2u) << "the workers did not begin";
            const std::vector<pid_t> workers = ChildrenOf(runner);
            ASSERT_EQ(workers.size(), 2u);
            if (runnerKilled) {
                ASSERT_EQ(kill(runner, SIGKILL), 0);
                ASSERT_EQ(waitpid(runner, nullptr, 0), runner);
                for (const pid_t worker : workers)
                    EXPECT_TRUE(WaitUntilGone(worker)) << "a worker outlived its runner";
            } else {
                ASSERT_EQ(kill(workers[0], SIGKILL), 0);
                int status = 0;
                ASSERT_EQ(waitpid(runner, &status, 0), runner);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
            }
            EXPECT_TRUE(HiddenFiles(out).empty()) << "a hidden file was left: " << HiddenFiles(out).front();
        }
    }
}

// Starts q2wav with `arguments` in a process group of its own (its workers with it), its output
// thrown away; its process number.
pid_t StartQ2wavGroup(const std::vector<std::string> &arguments) {
    const pid_t runner = fork();
    if (runner != 0) return runner;
    setpgid(0, 0);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    std::vector<const char *> argv = {Q2WAV_PATH};
    for (const std::string &argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    execv(Q2WAV_PATH, const_cast<char *const *>(argv.data()));
    _exit(127);
}

// Waits (within a bound) until a hidden file of the folder satisfies `wanted`.
template <typename Wanted> bool WaitForHiddenFile(const std::string &folder, Wanted wanted) {
    for (int tries = 0; tries < 20000; ++tries) {
        const std::vector<std::string> hidden = HiddenFiles(folder);
        if (std::any_of(hidden.begin(), hidden.end(), wanted)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// kill -9 of the whole run (runner and workers at once: nobody is left to clean up) while the CD
// stage writes; the next run into the folder removes what it left, for names the hidden-name
// maker keeps whole and for names it shortens.
TEST_F(Q2wavHostile, TheNextRunRemovesTheCdFileOfARunKilledWhole) {
    std::string longName;
    for (int k = 0; k < 80; ++k)
        longName += "\xe6\xad\x8c"; // a Chinese character: 240 bytes
    for (const std::string &name : {std::string("song"), longName}) {
        SCOPED_TRACE(name.size());
        const std::string out = Folder("out" + std::to_string(name.size()));
        const std::string input = Silent(name + ".mp3", 15000);
        const pid_t runner = StartQ2wavGroup({"--cd", "-o", out, input});
        ASSERT_GT(runner, 0);
        // The CD stage's file: neither the engine's ".part" nor the decoded ".wav".
        const bool writing = WaitForHiddenFile(out, [](const std::string &hidden) {
            return !hidden.ends_with(".part") && !hidden.ends_with(".wav");
        });
        const std::vector<pid_t> workers = ChildrenOf(runner);
        ASSERT_EQ(kill(-runner, SIGKILL), 0);
        ASSERT_EQ(waitpid(runner, nullptr, 0), runner);
        for (const pid_t worker : workers)
            ASSERT_TRUE(WaitUntilGone(worker));
        ASSERT_TRUE(writing) << "the CD stage did not begin";
        ASSERT_FALSE(HiddenFiles(out).empty());
        const ToolRun next =
            RunQ2wav(folder_, "--cd -o " + Quoted(out) + " " + Quoted(Silent("next.mp3", 10)));
        EXPECT_EQ(next.exitCode, 0) << next.err;
        EXPECT_TRUE(HiddenFiles(out).empty()) << "a hidden file was left: " << HiddenFiles(out).front();
        EXPECT_TRUE(Exists(input));
    }
}

// kill -9 of a whole --disc run, while its first pass counts the tracks (nothing is written
// then) and while the workers write the tracks into the disc's files, made at their final size
// under hidden names that bear the runner's process id: the next disc into the folder removes
// what the run left, and the user's own file there stays.
TEST_F(Q2wavHostile, TheNextDiscRemovesWhatADiscRunKilledWholeLeft) {
    const std::string first = Silent("long1.mp3", 15000), second = Silent("long2.mp3", 15000);
    const std::string next = Silent("next.mp3", 10);
    for (const bool writing : {false, true}) {
        SCOPED_TRACE(writing ? "writing the tracks" : "counting the tracks");
        const std::string disc = Folder(std::string("disc ") + (writing ? "writing" : "counting"));
        WriteBytes(disc + "/.mine", {'m', 'i', 'n', 'e'});
        const pid_t runner = StartQ2wavGroup({"-j", "2", "--disc", disc, first, second});
        ASSERT_GT(runner, 0);
        const std::string ofTheRunner = "." + std::to_string(runner) + ".cd-";
        bool reached = false;
        for (int tries = 0; tries < 20000 && !reached; ++tries) {
            const std::vector<std::string> hidden = HiddenFiles(disc);
            reached = writing
                          ? std::any_of(hidden.begin(), hidden.end(),
                                        [&](const std::string &name) {
                                            return name.find("long2.wav" + ofTheRunner) != std::string::npos;
                                        })
                          : !ChildrenOf(runner).empty();
            if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::vector<pid_t> workers = ChildrenOf(runner);
        const std::vector<std::string> left = HiddenFiles(disc);
        ASSERT_EQ(kill(-runner, SIGKILL), 0);
        ASSERT_EQ(waitpid(runner, nullptr, 0), runner);
        for (const pid_t worker : workers)
            ASSERT_TRUE(WaitUntilGone(worker));
        ASSERT_TRUE(reached) << "the disc did not get that far";
        if (writing) {
            // The two track files at their final size, each under a name of the runner's.
            ASSERT_EQ(left.size(), 3u);
            for (const std::string &name : left)
                EXPECT_TRUE(name == ".mine" || name.find(ofTheRunner) != std::string::npos) << name;
        } else {
            EXPECT_EQ(left, std::vector<std::string>{".mine"}) << "the first pass wrote into the folder";
        }
        const ToolRun run = RunQ2wav(folder_, "-f --disc " + Quoted(disc) + " " + Quoted(next));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(HiddenFiles(disc), std::vector<std::string>{".mine"});
    }
}

// kill -9 of a run while it holds standard input in its scratch folder: the next run that
// reads standard input removes that folder; the folder of a living run, and one that holds
// something else, stay.
TEST_F(Q2wavHostile, TheNextRunRemovesTheScratchFolderOfARunKilledWhileItReadStandardInput) {
    const std::string tmp = Folder("tmp"), wav = Folder("out") + "/song.wav";
    const std::string song = Silent("song.mp3", 10);
    const std::string aliveName = "q2wav." + std::to_string(getpid()) + ".aB3dE6";
    const std::string foreignName = "q2wav.999999999.xY7wV2";
    const std::string alive = tmp + "/" + aliveName, foreign = tmp + "/" + foreignName;
    // The folders in $TMPDIR.
    const auto scratchFolders = [&tmp] {
        std::vector<std::string> names;
        for (const std::string &name : FolderNames(tmp))
            if (name != "." && name != "..") names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    };
    for (const std::string &folder : {alive, foreign})
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    WriteBytes(alive + "/standard-input.mp3", {'I', 'D', '3'});
    WriteBytes(foreign + "/notes.txt", {'m', 'i', 'n', 'e'});
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const pid_t victim = fork();
    ASSERT_GE(victim, 0);
    if (victim == 0) {
        dup2(input[0], STDIN_FILENO);
        close(input[0]);
        close(input[1]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        setenv("TMPDIR", tmp.c_str(), 1);
        execl(Q2WAV_PATH, Q2WAV_PATH, "-w", wav.c_str(), "-", nullptr);
        _exit(127);
    }
    close(input[0]);
    // Part of a stream, and the pipe held open: the run stays in its spool.
    const std::vector<uint8_t> part = SilentFrames(kLayer3JointStereo128k, 20);
    ASSERT_EQ(write(input[1], part.data(), part.size()), static_cast<ssize_t>(part.size()));
    bool spooling = false;
    for (int tries = 0; tries < 20000 && !spooling; ++tries) {
        for (const std::string &name : scratchFolders())
            spooling = spooling || (name != aliveName && name != foreignName &&
                                    Exists(tmp + "/" + name + "/standard-input.mp3"));
        if (!spooling) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(kill(victim, SIGKILL), 0);
    ASSERT_EQ(waitpid(victim, nullptr, 0), victim);
    close(input[1]);
    ASSERT_TRUE(spooling) << "the run did not begin to read standard input";
    ASSERT_EQ(scratchFolders().size(), 3u); // the living run's, the foreign one, the killed run's

    const ToolRun reading =
        RunTool(folder_, "TMPDIR=" + Quoted(tmp) + " timeout 60 " + std::string(Q2WAV_PATH) + " -f -w " +
                             Quoted(wav) + " - < " + Quoted(song));
    EXPECT_EQ(reading.exitCode, 0) << reading.err;
    std::vector<std::string> expected = {aliveName, foreignName};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(scratchFolders(), expected);
    EXPECT_TRUE(Exists(alive + "/standard-input.mp3"));
    EXPECT_TRUE(Exists(foreign + "/notes.txt"));
}

// Files of a process that was killed outright are removed by the next run into that folder;
// files of a living process, and the user's own files that merely look alike, stay.
TEST_F(Q2wavHostile, TheNextRunRemovesTheFilesOfAProcessThatIsGone) {
    const pid_t victim = fork();
    ASSERT_GE(victim, 0);
    if (victim == 0) {
        pause();
        _exit(0);
    }
    ASSERT_EQ(kill(victim, SIGKILL), 0);
    ASSERT_EQ(waitpid(victim, nullptr, 0), victim);
    const std::string dead = std::to_string(victim), alive = std::to_string(getpid());
    const std::string out = Folder("out");
    // Begun as the engine begins a WAV file: both sizes still 0.
    const std::vector<uint8_t> wave = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    const std::vector<std::string> stale = {"." + std::string("x.wav.") + dead + ".part",
                                            "." + std::string("x (2).wav.") + dead + "-2.part",
                                            ".y.wav." + dead + ".decoded.wav",
                                            ".y.wav." + dead + ".decoded (3).wav",
                                            ".y.wav." + dead + ".cd.part",
                                            ".q2wav-disc." + dead + ".4.wav",
                                            ".q2wav-disc." + dead + ".4 (2).wav",
                                            ".y.wav." + dead + ".cd-a1B2c3",
                                            ".track01.wav." + dead + ".cd-Zz09aa"};
    const std::vector<std::string> kept = {".z.wav." + alive + ".part", ".mine." + dead + ".part",
                                           ".link.wav." + dead + ".part", ".z.wav." + alive + ".cd-a1B2c3",
                                           ".notes." + dead + ".cd-abcdef"};
    for (const std::string &name : stale)
        WriteBytes(out + "/" + name, wave);
    WriteBytes(out + "/" + stale.back(), {});              // the CD stage's, killed before its first write
    WriteBytes(out + "/" + kept[0], wave);                 // a living process's
    WriteBytes(out + "/" + kept[1], {'m', 'i', 'n', 'e'}); // not a WAV file
    ASSERT_EQ(symlink((out + "/" + kept[0]).c_str(), (out + "/" + kept[2]).c_str()), 0); // not a file
    WriteBytes(out + "/" + kept[3], {});                                                 // a living writer's
    WriteBytes(out + "/" + kept[4], {'m', 'i', 'n', 'e'});                               // not a WAV file
    const ToolRun run = RunQ2wav(folder_, "-o " + Quoted(out) + " " + Quoted(Silent("song.mp3", 10)));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(HiddenFiles(out), expected);
}

// The system's reason, not only the engine's code: a full file system (a real tmpfs, mounted in
// a mount namespace of a child process), a folder that is missing.
TEST_F(Q2wavHostile, AFullOrMissingFolderIsSaidInTheSystemsWords) {
    const std::string song = Silent("song.mp3", 2000); // 2 MB of WAV
    const ToolRun missing =
        RunQ2wav(folder_, "-w " + Quoted(folder_.File("gone/song.wav")) + " " + Quoted(song));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.err.find("Memory allocation"), std::string::npos) << missing.err;

    const std::string small = Folder("small");
    const std::string err = folder_.File(".stderr-full.txt");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!MountPrivateTmpfs(small, "512k")) _exit(77);
        for (const char *mode : {"", "--cd "}) {
            const int status = std::system((std::string(Q2WAV_PATH) + " " + mode + "-o " + Quoted(small) +
                                            " " + Quoted(song) + " 2>>" + Quoted(err))
                                               .c_str());
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) _exit(10);
            if (!FolderNames(small).empty()) _exit(11); // nothing left, hidden files included
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "a tmpfs cannot be mounted here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 a wrong exit code, 11 a file left";
    const std::string said = ReadText(err);
    unlink(err.c_str());
    size_t full = 0;
    for (size_t at = 0; (at = said.find("No space left on device", at)) != std::string::npos; ++at)
        ++full;
    EXPECT_EQ(full, 2u) << said;
}

// Every file of an album failed: no album, not a silent one. A disc of too many tracks names the
// file the refusal begins at.
TEST_F(Q2wavHostile, NothingMeasuredAndTooManyTracksAreSaidAsTheyAre) {
    WriteBytes(folder_.File("junk.mp3"), {'j', 'u', 'n', 'k'});
    const ToolRun album = RunQ2wav(folder_, "--loudness album " + Quoted(folder_.File("junk.mp3")) + " " +
                                                Quoted(folder_.File("gone.mp3")));
    EXPECT_EQ(album.exitCode, 1);
    EXPECT_EQ(album.out.find("silent"), std::string::npos) << album.out;
    EXPECT_NE(album.out.find("no file could be measured"), std::string::npos) << album.out;

    std::string inputs;
    for (int k = 1; k <= 100; ++k)
        inputs += " " + Quoted(Silent("t" + std::to_string(k) + ".mp3", 2));
    const ToolRun disc = RunQ2wav(folder_, "--disc " + Quoted(folder_.File("disc")) + inputs);
    EXPECT_EQ(disc.exitCode, 1);
    EXPECT_NE(disc.err.find("Track 100 \"t100.mp3\""), std::string::npos) << disc.err;
    EXPECT_FALSE(Exists(folder_.File("disc")));
}

// Names near the longest a folder takes (80 three-byte characters): every hidden name on the
// way fits the folder, with and without --cd.
TEST_F(Q2wavHostile, NamesNearTheLongestAFolderTakesConvert) {
    std::string name;
    for (int k = 0; k < 80; ++k)
        name += "\xe6\xad\x8c"; // a Chinese character
    const std::string input = Silent(name + ".mp3", 20);
    for (const char *mode : {"", "--cd "}) {
        SCOPED_TRACE(mode);
        const ToolRun run = RunQ2wav(folder_, std::string(mode) + "-f " + Quoted(input));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(Exists(folder_.File(name + ".wav")));
        EXPECT_TRUE(HiddenFiles(folder_.Path()).empty());
    }
}

// An input cut short while it is converted is no success: the worker is held still (SIGSTOP)
// once its temporary file exists, the input is cut to a quarter, and the worker goes on.
TEST_F(Q2wavHostile, AnInputCutShortWhileItIsConvertedFails) {
    const std::string input = Silent("long.mp3", 8000);
    const std::string out = Folder("out");
    const std::string said = folder_.File(".stdout-cut.txt");
    const pid_t runner = fork();
    ASSERT_GE(runner, 0);
    if (runner == 0) {
        const int to = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(to, STDOUT_FILENO);
        dup2(to, STDERR_FILENO);
        execl(Q2WAV_PATH, Q2WAV_PATH, "-o", out.c_str(), input.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_EQ(WaitForHiddenFiles(out, 1).size(), 1u);
    const std::vector<pid_t> workers = ChildrenOf(runner);
    ASSERT_EQ(workers.size(), 1u);
    const pid_t worker = workers[0];
    ASSERT_EQ(kill(worker, SIGSTOP), 0);
    struct stat info {};
    ASSERT_EQ(stat(input.c_str(), &info), 0);
    ASSERT_EQ(truncate(input.c_str(), info.st_size / 4), 0);
    ASSERT_EQ(kill(worker, SIGCONT), 0);
    int status = 0;
    ASSERT_EQ(waitpid(runner, &status, 0), runner);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << ReadText(said);
    EXPECT_NE(ReadText(said).find("became shorter while it was converted"), std::string::npos)
        << ReadText(said);
    unlink(said.c_str());
}

} // namespace
