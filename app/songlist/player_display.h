// SPDX-License-Identifier: MIT
// What the player bar shows: times, the position slider's steps and the song's title.
#pragma once

#include <QByteArray>
#include <QString>

namespace kestrel {

// "m:ss" below an hour, "h:mm:ss" from an hour on; whole seconds, rounded down; negative as 0.
QString FormatPlayTime(int ms);
// "elapsed / total", both in the format of the longer one so the text does not jump.
QString FormatPlayTimes(int elapsedMs, int totalMs);

// The slider runs over a fixed number of steps whatever the song's length, so a long song seeks
// as finely as the slider's width allows and the values stay small.
class SeekScale {
public:
    static constexpr int kSteps = 1000;
    explicit SeekScale(int lengthMs = 0) : lengthMs_(lengthMs > 0 ? lengthMs : 0) {}
    int LengthMs() const { return lengthMs_; }
    // The slider value of a position (0 when the length is unknown), within 0..kSteps.
    int ValueAt(int positionMs) const;
    // The position a slider value stands for, within 0..length.
    int PositionAt(int value) const;

private:
    int lengthMs_;
};

class TagTextCodec;

// The title a song is shown by: the title of its tag (the raw bytes up to the first zero, in
// the tag's code page, without surrounding blanks) or, when that is empty, its file name
// without the extension.
QString SongTitle(const QString &songPath, const QByteArray &rawTagTitle, const TagTextCodec &codec);

} // namespace kestrel
