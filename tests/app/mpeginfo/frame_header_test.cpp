// SPDX-License-Identifier: MIT
#include "mpeg_fixtures.h"
#include "mpeginfo/frame_header.h"
#include "test_material.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace kestrel {
namespace {

struct HeaderCase {
    uint32_t header;
    uint8_t version, layer;
    int32_t sampleRate, bitRate;
    uint8_t mode;
    bool crc, copyright, original, padding;
    uint16_t frameLength;
};

TEST(FrameHeader, DecodesTheFieldsOfKnownHeaders) {
    const HeaderCase cases[] = {
        {0xFFFB9064, 1, 3, 44100, 128, 1, false, false, true, false, 417},
        {0xFFF364C4, 2, 3, 24000, 48, 3, false, false, true, false, 144},
        // CRC present, copyright set, padding, dual channel: MPEG-1 Layer II 192 kbit/s 48 kHz.
        {0xFFFCA68C, 1, 2, 48000, 192, 2, true, true, true, true, 577},
        // MPEG-2.5 Layer III 8 kbit/s 8000 Hz, stereo.
        {0xFFE31800, 3, 3, 8000, 8, 0, false, false, false, false, 72},
    };
    for (const HeaderCase &c : cases) {
        SCOPED_TRACE(QString::number(c.header, 16).toStdString());
        const StreamFacts f = DecodeFrameHeader(c.header, 0);
        EXPECT_EQ(f.Version, c.version);
        EXPECT_EQ(f.Layer, c.layer);
        EXPECT_EQ(f.SampleRate, c.sampleRate);
        EXPECT_EQ(f.BitRate, c.bitRate);
        EXPECT_EQ(f.Mode, c.mode);
        EXPECT_EQ(f.ErrorProtection, c.crc);
        EXPECT_EQ(f.Copyright, c.copyright);
        EXPECT_EQ(f.Original, c.original);
        EXPECT_EQ(f.Padding, c.padding);
        EXPECT_EQ(f.FrameLength, c.frameLength);
        EXPECT_TRUE(f.Decodable());
    }
}

TEST(FrameHeader, RejectsFreeFormatForbiddenAndReservedHeaders) {
    const uint32_t invalid[] = {
        0xFFFB0064, // bit-rate index 0: free format
        0xFFFBF064, // bit-rate index 15: forbidden
        0xFFFB9C64, // sampling-frequency bits 11
        0xFFF39C64, // the same in MPEG-2
        0xFFEB9064, // version bits 01: reserved
        0xFFF99064, // layer bits 00: reserved
        0xFFDB9064, // a sync bit missing
        0x00000000,
    };
    for (uint32_t header : invalid) {
        SCOPED_TRACE(QString::number(header, 16).toStdString());
        EXPECT_FALSE(DecodeFrameHeader(header, 1000000).Decodable());
    }
    // A reserved version leaves every other fact cleared.
    const StreamFacts reserved = DecodeFrameHeader(0xFFEB9064, 1000000);
    EXPECT_EQ(reserved.Layer, 0);
    EXPECT_EQ(reserved.SampleRate, 0);
    EXPECT_EQ(reserved.FrameLength, 0);
}

TEST(FrameHeader, FrameLengthsWithAndWithoutPadding) {
    struct {
        uint32_t header; // padding bit clear
        uint16_t length;
    } const cases[] = {
        {0xFFF38000, 208}, // MPEG-2 Layer III 64 kbit/s 22050 Hz
        {0xFFFB9000, 417}, // MPEG-1 Layer III 128 kbit/s 44100 Hz
        {0xFFFFC000, 416}, // MPEG-1 Layer I 384 kbit/s 44100 Hz; padding adds a 4-byte slot
        {0xFFFDA000, 626}, // MPEG-1 Layer II 192 kbit/s 44100 Hz
        {0xFFF58000, 417}, // MPEG-2 Layer II 64 kbit/s 22050 Hz keeps 1152 samples a frame
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::number(c.header, 16).toStdString());
        EXPECT_EQ(DecodeFrameHeader(c.header, 0).FrameLength, c.length);
        const uint16_t padded = DecodeFrameHeader(c.header | 0x200, 0).FrameLength;
        const bool layer1 = ((c.header >> 17) & 3) == 3;
        EXPECT_EQ(padded, c.length + (layer1 ? 4 : 1));
    }
}

TEST(FrameHeader, DurationIsTheWholeFileAtTheBitRate) {
    EXPECT_EQ(DecodeFrameHeader(0xFFFB9064, 4000000).Duration, 250u);
    EXPECT_EQ(DecodeFrameHeader(0xFFFB9064, 15999).Duration, 0u); // truncated, not rounded
    EXPECT_EQ(DecodeFrameHeader(0xFFFB9064, 16000).Duration, 1u);
    EXPECT_EQ(DecodeFrameHeader(0xFFFB0064, 4000000).Duration, 0u); // no bit rate, no estimate
}

TEST(FrameHeader, BitRateTableMatchesTheStandardsTables) {
    QFile file(QString::fromStdString(kestrel::test::IsoTablesDir()) + QStringLiteral("/bitrates.tsv"));
    if (!file.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no ISO table data";
    file.readLine(); // column names
    int rows = 0;
    while (!file.atEnd()) {
        const QStringList cols = QString::fromLatin1(file.readLine()).trimmed().split(u'\t');
        if (cols.size() != 4) continue;
        const int layer = cols[1] == "I" ? 1 : cols[1] == "II" ? 2 : 3;
        const int version = cols[0].toInt();
        EXPECT_EQ(BitRateKbps(version, layer, cols[2].toInt()), cols[3].toInt())
            << cols.join(' ').toStdString();
        if (version == 2) { // the lower sampling frequencies' rows serve MPEG-2.5 too
            EXPECT_EQ(BitRateKbps(3, layer, cols[2].toInt()), cols[3].toInt());
        }
        ++rows;
    }
    EXPECT_EQ(rows, 96);
}

// The sampling frequencies of the three versions, from the first frame of a stream that lame
// made at each of them.
TEST(FrameHeader, SampleRatesOfStreamsMadeByLame) {
    QTemporaryDir dir;
    struct {
        int32_t rate;
        uint8_t version;
    } const cases[] = {{44100, 1}, {48000, 1}, {32000, 1}, {22050, 2}, {24000, 2},
                       {16000, 2}, {11025, 3}, {12000, 3}, {8000, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        const QString path = test::MakeLameFile(dir, QStringLiteral("%1.mp3").arg(c.rate),
                                                {"--resample", QString::number(c.rate / 1000.0)});
        if (path.isEmpty()) GTEST_SKIP() << "sox or lame is not installed";
        const QByteArray bytes = test::ReadAll(path);
        ASSERT_GE(bytes.size(), 4);
        const StreamFacts facts =
            DecodeFrameHeader(qFromBigEndian<uint32_t>(bytes.constData()), bytes.size());
        EXPECT_EQ(facts.SampleRate, c.rate);
        EXPECT_EQ(facts.Version, c.version);
        EXPECT_EQ(facts.Layer, 3);
    }
}

} // namespace
} // namespace kestrel
