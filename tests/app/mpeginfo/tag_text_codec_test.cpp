// SPDX-License-Identifier: MIT
#include "mpeginfo/tag_text_codec.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

const QByteArray kBig5Song("\xA4\xA4\xA4\xE5\xBA\x71\xA6\xB1", 8); // 中文歌曲

TEST(TagTextCodec, Big5RoundTrip) {
    const TagTextCodec codec;
    ASSERT_TRUE(codec.IsUsable());
    EXPECT_EQ(codec.Charset(), "BIG5");
    EXPECT_EQ(codec.Decode(kBig5Song), QString::fromUtf8("中文歌曲"));
    const TagTextCodec::Encoded e = codec.Encode(QString::fromUtf8("中文歌曲"), 30);
    EXPECT_TRUE(e.ok());
    EXPECT_EQ(e.bytes, kBig5Song);
    EXPECT_EQ(codec.Decode("Plain ASCII"), "Plain ASCII");
}

TEST(TagTextCodec, CuttingNeverSplitsADoubleByteCharacter) {
    const TagTextCodec codec;
    struct {
        const char *text;
        int width;
        QByteArray bytes;
    } const cases[] = {
        {"中文歌曲", 8, kBig5Song},    {"中文歌曲", 7, kBig5Song.left(6)},    {"中文歌曲", 1, QByteArray()},
        {"A中文", 2, QByteArray("A")}, {"A中文", 3, QByteArray("A\xA4\xA4")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        const TagTextCodec::Encoded e = codec.Encode(QString::fromUtf8(c.text), c.width);
        EXPECT_TRUE(e.ok());
        EXPECT_EQ(e.bytes, c.bytes);
    }
    // Fifteen double-byte characters fill a 30-byte field exactly; a sixteenth is cut.
    const QString sixteen = QString::fromUtf8("中").repeated(16);
    EXPECT_EQ(codec.Encode(sixteen, 30).bytes.size(), 30);
}

TEST(TagTextCodec, CharactersTheCodePageLacksAreRefused) {
    const TagTextCodec codec;
    const TagTextCodec::Encoded e = codec.Encode(QString::fromUtf8("A😀B😀é"), 30);
    EXPECT_FALSE(e.ok());
    EXPECT_EQ(e.refused, QString::fromUtf8("😀é"));
    // A refused character past the width is still reported.
    EXPECT_FALSE(codec.Encode(QString::fromUtf8("ABC😀"), 2).ok());
    // Texts the program makes itself get a question mark instead.
    EXPECT_EQ(codec.EncodeLossy(QString::fromUtf8("A😀B"), 30), "A?B");
}

TEST(TagTextCodec, BytesThatDoNotDecodeAreShownAsReplacementCharacters) {
    const TagTextCodec codec;
    // A stray 0xFF between characters, and a lead byte whose trail byte was cut off at the end.
    EXPECT_EQ(codec.Decode(QByteArray("\xA4\xA4\xFF\xA4\xE5\xA4", 6)), QString::fromUtf8("中\uFFFD文\uFFFD"));
    EXPECT_EQ(codec.Decode(QByteArray("\xFF\xFF", 2)), QString::fromUtf8("\uFFFD\uFFFD"));
}

TEST(TagTextCodec, OtherCodePagesAndUnknownOnes) {
    const TagTextCodec latin1("ISO-8859-1");
    ASSERT_TRUE(latin1.IsUsable());
    EXPECT_EQ(latin1.Decode("caf\xE9"), QString::fromUtf8("café"));
    EXPECT_EQ(latin1.Encode(QString::fromUtf8("café"), 30).bytes, "caf\xE9");
    EXPECT_FALSE(TagTextCodec("NO-SUCH-CODE-PAGE").IsUsable());
    EXPECT_FALSE(TagTextCodec("").IsUsable());
}

TEST(TagTextCodec, Utf8Cutting) {
    EXPECT_EQ(CutUtf8(QString::fromUtf8("ab中").toUtf8(), 4), "ab");
    EXPECT_EQ(CutUtf8(QString::fromUtf8("ab中").toUtf8(), 5), QString::fromUtf8("ab中").toUtf8());
}

} // namespace
} // namespace kestrel
