// SPDX-License-Identifier: MIT
#pragma once
// Test material made at run time: hand-built frames and tags in a temporary folder, and, where
// the tools are installed, real streams from sox and lame.

#include "mpeginfo/id3v1_tag.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>

namespace kestrel::test {

// FF FB 90 64: MPEG-1 Layer III, 128 kbit/s, 44100 Hz, joint stereo, 417 bytes a frame.
inline constexpr uint32_t kMpeg1Layer3 = 0xFFFB9064;
// FF F3 64 C4: MPEG-2 Layer III, 48 kbit/s, 24000 Hz, single channel, 144 bytes a frame.
inline constexpr uint32_t kMpeg2Layer3 = 0xFFF364C4;

// One frame: the header followed by zero bytes up to its frame length.
QByteArray Frame(uint32_t header);
// count frames of the same header.
QByteArray Frames(uint32_t header, int count);
QByteArray HeaderBytes(uint32_t header);

// Title Song, artist ABC, album Album, year 1999, comment Note, genre 17 (Rock), track 3.
Id3v1Fields SampleTag();
// A 128-byte tag block from its fields.
QByteArray Tag(const Id3v1Fields &fields);
// An ID3 version 2 tag: its header declaring the body's size, then the body.
QByteArray Id3v2Tag(const QByteArray &body);

// Reads a whole file; empty when it cannot be read.
QByteArray ReadAll(const QString &path);
void WriteAll(const QString &path, const QByteArray &bytes);

// Makes a stream with sox and lame (extra lame arguments appended); an empty text when the
// tools are missing.
QString MakeLameFile(const QTemporaryDir &dir, const QString &name, const QStringList &lameArgs);
// The same from pieces of signal played one after the other, each given as what follows "synth"
// on sox's command line (its length first).
QString MakeLameFile(const QTemporaryDir &dir, const QString &name, const QList<QStringList> &pieces,
                     const QStringList &lameArgs);

} // namespace kestrel::test
