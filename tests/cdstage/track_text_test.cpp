// SPDX-License-Identifier: MIT
// Titles made into file names, CD-TEXT and sheet strings.
#include "cd_test_support.h"
#include "cdstage/track_text.h"

using namespace cdstage;

// A title with nothing left after cleaning (empty, only dots, only control characters) falls back
// to "Track NN"; slashes become underscores, which count as text.
TEST(TrackText, FileNames) {
    const struct {
        int number;
        std::string title, expected;
    } cases[] = {
        {1, "Song", "01 Song.wav"},
        {12, "AC/DC: Back?", "12 AC_DC_ Back_.wav"},
        {3, "  tab\there\n  ", "03 tab here.wav"},
        {4, "", "04 Track 04.wav"},
        {5, "///", "05 ___.wav"},
        {6, "...", "06 Track 06.wav"},
        {7, "Say \"hi\" \\ now", "07 Say _hi_ _ now.wav"},
        {8, "\xe4\xb8\xad\xe6\x96\x87", "08 \xe4\xb8\xad\xe6\x96\x87.wav"},
        {9,
         "bad\xff"
         "byte",
         "09 bad\xef\xbf\xbd"
         "byte.wav"},
        {99, "\x7f\xc2\x85", "99 Track 99.wav"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TrackFileName(c.number, c.title), c.expected) << c.title;

    // A long title is cut at a character boundary within the byte limit.
    std::string long_title;
    for (int i = 0; i < 100; ++i)
        long_title += "\xe4\xb8\xad"; // 300 bytes
    const std::string name = TrackFileName(1, long_title);
    // The 3 is the number and its space, the 4 is ".wav": the limit covers the title alone.
    EXPECT_LE(name.size(), 3 + kMaxFileTitleBytes + 4);
    // 198 bytes are 66 whole three-byte characters.
    EXPECT_EQ(name, "01 " + long_title.substr(0, 198) + ".wav");
}

TEST(TrackText, Latin1ForCdText) {
    EXPECT_EQ(ToLatin1("Caf\xc3\xa9 \xc3\x96l"), std::optional<std::string>("Caf\xe9 \xd6l"));
    EXPECT_EQ(ToLatin1("a\tb"), std::optional<std::string>("a b"));
    // One character outside Latin-1 rejects the whole title; nothing is substituted.
    EXPECT_EQ(ToLatin1("\xe4\xb8\xad"), std::nullopt);
    EXPECT_EQ(ToLatin1("\xe2\x82\xac"), std::nullopt); // the euro sign is not in ISO-8859-1
    EXPECT_EQ(ToLatin1(std::string(100, 'x'))->size(), kMaxSheetTitleChars);
}

TEST(TrackText, SheetStrings) {
    // In this raw string the backslashes are literal: each special byte becomes three octal
    // digits, so 0xE9 gives \351.
    const std::string expected = R"("a\042b\134c\012\351")";
    EXPECT_EQ(TocQuoted("a\"b\\c\n\xe9"), expected);
    EXPECT_EQ(TocQuoted(""), "\"\"");
    // Double quotes turn into single ones, and CR and LF each become a space, hence two at the
    // end.
    EXPECT_EQ(CueQuoted("Say \"hi\"\r\n"), "\"Say 'hi'  \"");
    EXPECT_EQ(CueQuoted("\xe4\xb8\xad\xff"), "\"\xe4\xb8\xad\xef\xbf\xbd\"");
    std::string long_title;
    for (int i = 0; i < 100; ++i)
        long_title += "\xc3\xa9";
    // Here the limit counts characters, not bytes: 80 two-byte characters make 160 bytes.
    const std::string cut = long_title.substr(0, 160);
    EXPECT_EQ(CueQuoted(long_title), std::string("\"").append(cut).append("\""));
}
