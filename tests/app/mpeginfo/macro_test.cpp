// SPDX-License-Identifier: MIT
#include "mpeg_fixtures.h"
#include "mpeginfo/field_split.h"
#include "mpeginfo/mpeg_audio.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace kestrel {
namespace {

using namespace kestrel::test;

// An inspector over a scanned file: artist ABC, title Song, 3,600,000 bytes at 128 kbit/s
// (a play time of 225 seconds), genre 17, track 5.
class Macro : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected texts use a comma for thousands and a point for decimals, so the
        // process-wide default locale is pinned before any macro is expanded.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Id3v1Fields f = SampleTag();
        f.Comment = " Note ";
        f.Track = 5;
        // 8614 frames of 1152 samples at 44100 Hz play 225.02 seconds.
        const QByteArray frames = Frames(kMpeg1Layer3, 8614);
        // The frames take 8614 * 417 = 3592038 bytes, so 7834 zero bytes and the 128-byte tag
        // bring the file to exactly 3600000.
        QByteArray bytes = frames + QByteArray(3600000 - frames.size() - 128, '\0') + Tag(f);
        path = dir.filePath("macro.mp3");
        WriteAll(path, bytes);
        audio.SetFileName(path);
        ASSERT_TRUE(audio.IsValid());
        ASSERT_EQ(audio.Duration(), 225u);
    }
    // The default locale belongs to the whole process, so it is put back for the tests that run
    // later.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    QTemporaryDir dir;
    QString path;
    TMPEGAudio audio;
};

TEST_F(Macro, ExamplesExpand) {
    // The artist item is 30 characters wide by default, and ABC takes 3 of them.
    const QString pad27(27, u' ');
    // The parts after the name are alignment, width and fill. An empty or unknown alignment falls
    // back to the item's default width, so %A,,20% still gives 30 characters. A width such as abc
    // or -3 adds no padding. Centring puts the odd fill character on the right: Song in 9 leaves
    // 5, 2 before and 3 after.
    struct {
        const char *macro;
        // The sizes come from 3600000 bytes: divided by 1024 that is 3515.6, which %LK% gives as
        // 3515 and %LKC% as 3,516; divided by 1048576 it is 3.4. A number in place of a name gives
        // a character: 321 is 256 more than 65 and gives the same A.
        QString expected;
    } const cases[] = {
        {"%A,T% - %T,T% - %DF,T%  - %LM,T%MB", "ABC - Song - 03:45  - 3.4MB"},
        {"%A%", "ABC" + pad27},
        {"%A,T%|%A,L%|%A,R%", "ABC|ABC|ABC"},
        {"%A,L,5%|%A,L:5%|%A,R,5%|%A,L,2%", "ABC  |ABC  |  ABC|AB"},
        {"%A,,20%", "ABC" + pad27},
        {"%A,L,5,*%", "ABC**"},
        {"%A,X,5%", "ABC" + pad27},
        {"%A,L,abc%", "ABC"},
        {"%A,L,-3%", "ABC"},
        {"%GNR%", " 17"},
        {"%T,C,9,-%", "--Song---"},
        {"%T,C,2%", "So"},
        {"%T,R,3%", "Son"},
        {"%XYZ,L,10%", "%XYZ,L,10%"},
        {"%65%", "A"},
        {"%321%", "A"},
        {"%0%", QString(QChar(1))},
        {"%6.5%", QString(QChar(1))},
        {"%9%", "\t"},
        {"%%", "%"},
        {"100%%", "100%"},
        {"50% off", "50<<<ERROR!!! No end of item definition!>>>"},
        {"%#%|%SOFTNEWLINE%", "|"},
        {"%t,t%|%title,t%", "Song|Song"},
        {"", ""},
        {"%NL,T%%TB,T%", "\r\n\t"},
        {"%FN,T%", "macro.mp3"},
        {"%CMNT,T%|%Y%|%G,T%|%TR%|%ALB,T%", "Note|1999|Rock|  5|Album"},
        {"%D%|%DC%|%L%|%LC%|%LK%|%LKC%|%LM%", " 225|  225|  3600000|   3,600,000|  3515|   3,516|  3.4"},
        {"%V%|%LY%|%LYN%|%SR%|%SRK%|%BR%|%FL%", "1.0|III|3|44100|44.1|128| 417"},
        {"%M%|%S%|%EP%|%EP*%|%C%|%C*%|%O%|%O*%", "Joint-Stereo|Stereo|No | |No | |Yes|*"},
        {"%SLN%|%SL%|%SL*%|%VD%|%VD*%", "  0|No |   |Yes|*  "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.macro);
        EXPECT_EQ(audio.ExpandMacro(QString::fromUtf8(c.macro)), c.expected);
    }
}

TEST_F(Macro, NoGenreGivesTheNumberAndUnknown) {
    audio.SetGenre(255);
    EXPECT_EQ(audio.ExpandMacro("%GNR%|%G,T%"), "255|Unknown");
}

TEST_F(Macro, FileFacts) {
    const QDateTime t = audio.FileDateTime();
    const QString date = t.toString("dd.MM.yyyy");
    EXPECT_EQ(audio.ExpandMacro("%FD%|%FT%"), date + "|" + t.toString("HH:mm:ss"));
    EXPECT_EQ(audio.ExpandMacro("%FP,T%"), dir.path() + "/");
}

TEST_F(Macro, SeparatorsFollowTheLocale) {
    // The locale is read at each expansion, so the file scanned under the English one needs no
    // second scan.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(audio.ExpandMacro("%LM,T%|%LC,T%|%SRK,T%"), "3,4|3.600.000|44,1");
    QLocale::setDefault(QLocale(QLocale::Finnish, QLocale::Finland));
    EXPECT_EQ(audio.ExpandMacro("%DF%"), "03.45");
}

TEST_F(Macro, EveryTagWriteExpandsAgain) {
    audio.SetMacroDefinition("%A,T%/%T,T%/%TR,T%");
    EXPECT_EQ(audio.MacroResult(), "ABC/Song/5");
    audio.SetArtist("XYZ");
    EXPECT_EQ(audio.MacroResult(), "XYZ/Song/5");
    audio.SetTrack(9);
    EXPECT_EQ(audio.MacroResult(), "XYZ/Song/9");
    // Naming a missing file resets the tag, and the stored macro then shows the placeholders and
    // track 0. The title takes 21 bytes, so it is not cut at 30.
    audio.SetFileName(dir.filePath("gone.mp3"));
    EXPECT_EQ(audio.MacroResult(), "[notag]/[not found: gone.mp3]/0");
}

TEST_F(Macro, TagTextsAreDecodedFromTheCodePage) {
    // These four bytes decode to two characters. The width of 4 counts characters, not bytes, so
    // two blanks follow.
    audio.SetTitle(QByteArray("\xA4\xA4\xA4\xE5", 4));
    EXPECT_EQ(audio.ExpandMacro("%T,L,4%|"), QString::fromUtf8("中文  |"));
    ASSERT_TRUE(audio.SetTagCharset("ISO-8859-1"));
    audio.SetTitle("caf\xE9");
    EXPECT_EQ(audio.ExpandMacro("%T,T%"), QString::fromUtf8("café"));
    EXPECT_FALSE(audio.SetTagCharset("NO-SUCH-CODE-PAGE"));
    EXPECT_EQ(audio.Codec().Charset(), "ISO-8859-1");
}

TEST(FieldSplit, CountsAndFields) {
    // A trailing delimiter opens no further field: "A," has one field and "A,," two, the second
    // empty. A leading one does leave an empty first field, but a delimiter alone gives none.
    struct {
        const char *text;
        int count;
        const char *fields[5];
    } const cases[] = {
        {"", 0, {}},
        {",", 0, {}},
        {"A", 1, {"A"}},
        {"A,L,20", 3, {"A", "L", "20"}},
        {"A,L:20", 3, {"A", "L", "20"}},
        {"A,,20", 3, {"A", "", "20"}},
        {"A,", 1, {"A"}},
        {",A", 2, {"", "A"}},
        {"A,,", 2, {"A", ""}},
        {"A,L,20,*", 4, {"A", "L", "20", "*"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FieldCount(c.text, ",:"), c.count);
        for (int n = 1; n <= c.count; ++n)
            EXPECT_EQ(GetField(c.text, n, ",:"), QString::fromUtf8(c.fields[n - 1]));
        // Fields count from 1; an index on either side of the range gives an empty text.
        EXPECT_EQ(GetField(c.text, 0, ",:"), "");
        EXPECT_EQ(GetField(c.text, c.count + 1, ",:"), "");
    }
    // Colons split only where they are delimiters.
    EXPECT_EQ(GetField("A,L:20,*", 3, ","), "*");
    EXPECT_EQ(GetField("A,L:20,*", 2, ","), "L:20");
}

} // namespace
} // namespace kestrel
