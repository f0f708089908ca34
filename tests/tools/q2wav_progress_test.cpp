// SPDX-License-Identifier: MIT
// q2wav's progress line on a terminal: cut by the columns its characters take (a Chinese
// character takes two), never inside a character, valid UTF-8 whatever the file names hold; on a
// real pseudo-terminal of several widths as a user's terminal shows it.
#include <fcntl.h>
#include <locale.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wchar.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "progress_line.h"

namespace {

using namespace q2test;

// The columns a terminal gives the text, or -1 when it is not valid UTF-8 or not printable.
int Columns(const std::string &text) {
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 == static_cast<locale_t>(nullptr)) return -2;
    const locale_t previous = uselocale(utf8);
    int columns = 0;
    mbstate_t state{};
    for (size_t at = 0; at < text.size();) {
        wchar_t character = 0;
        const size_t length = mbrtowc(&character, text.data() + at, text.size() - at, &state);
        const int width = length == 0 || length > text.size() ? -1 : wcwidth(character);
        if (width < 0) {
            columns = -1;
            break;
        }
        columns += width;
        at += length;
    }
    uselocale(previous);
    freelocale(utf8);
    return columns;
}

const std::string kChineseName = "測試歌曲 Ünïcödé 一二三四五六七八九十.mp3";

TEST(Q2wavProgressLine, IsCutByColumnsAndNeverInsideACharacter) {
    const std::vector<q2wav::ActiveFile> active = {{kChineseName, 1000, 60000}};
    const std::string whole = q2wav::ProgressLine(0, 3, active, 1000);
    ASSERT_GT(Columns(whole), 0) << whole;
    for (size_t width = 1; width <= 90; ++width) {
        const std::string line = q2wav::ProgressLine(0, 3, active, width);
        const int columns = Columns(line);
        ASSERT_GE(columns, 0) << "not valid UTF-8 at width " << width << ": " << line;
        EXPECT_LE(static_cast<size_t>(columns), width) << line;
        // Cut only where the next character does not fit: a wide one leaves at most one column.
        if (static_cast<size_t>(Columns(whole)) > width) {
            EXPECT_GE(static_cast<size_t>(columns) + 1, width) << line;
        }
        EXPECT_EQ(whole.compare(0, line.size(), line), 0) << "the line is the whole line's beginning";
    }
}

TEST(Q2wavProgressLine, ANameInAnotherCodePageShowsItsUnreadableBytesAsQuestionMarks) {
    const std::vector<q2wav::ActiveFile> active = {{"r\xe9sum\xe9 \x01.mp3", 0, 1000}};
    const std::string line = q2wav::ProgressLine(0, 1, active, 200);
    EXPECT_NE(line.find("r?sum? ?.mp3"), std::string::npos) << line;
    EXPECT_GE(Columns(line), 0) << line;
}

// Runs q2wav on a terminal `columns` wide; everything the terminal received.
std::string OnTerminal(unsigned short columns, const std::string &input, const std::string &folder) {
    winsize size{};
    size.ws_col = columns;
    size.ws_row = 24;
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid < 0) return "";
    if (pid == 0) {
        execl(Q2WAV_PATH, "q2wav", "-f", "-o", folder.c_str(), input.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    std::string received;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(terminal, chunk, sizeof chunk);
        if (n > 0) {
            received.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break; // EIO once the program has ended and closed its side
    }
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    return received;
}

TEST(Q2wavProgressLine, FitsARealTerminalOfEachWidth) {
    TempFolder folder;
    const std::string input = folder.File(kChineseName);
    WriteBytes(input, SilentFrames(kLayer3JointStereo128k, 3000));
    for (const unsigned short columns : {40, 41, 47, 53, 60}) {
        const std::string received = OnTerminal(columns, input, folder.Path());
        ASSERT_NE(received.find("3456000 samples"), std::string::npos) << "no conversion at " << columns;
        size_t lines = 0, named = 0;
        // Each progress line is drawn after a carriage return and ends by clearing the row.
        for (size_t at = 0; (at = received.find("\r[", at)) != std::string::npos; ++at) {
            const size_t end = received.find("\033[K", at);
            ASSERT_NE(end, std::string::npos);
            const std::string line = received.substr(at + 1, end - at - 1);
            const int width = Columns(line);
            ASSERT_GE(width, 0) << "not valid UTF-8 on a terminal of " << columns << " columns: " << line;
            EXPECT_LT(width, columns) << line;
            ++lines;
            named += line.find("測") != std::string::npos;
        }
        EXPECT_GT(lines, 0u) << "no progress line at " << columns << " columns";
        if (columns > 40) {
            EXPECT_GT(named, 0u) << "the file's name never showed at " << columns << " columns";
        }
    }
}

} // namespace
