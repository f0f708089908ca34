// SPDX-License-Identifier: MIT
#pragma once
// TMPEGAudio: the program's own reader of MPEG audio files. It finds the first genuine frame,
// shows the stream facts and the file facts, reads, writes and removes the ID3 version 1 tag,
// and keeps a macro definition expanded over all of these.

#include "mpeginfo/frame_header.h"
#include "mpeginfo/id3v1_tag.h"
#include "mpeginfo/id3v2_tag.h"
#include "mpeginfo/play_length.h"
#include "mpeginfo/tag_text_codec.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>

namespace kestrel {

class BlockReader;

// What the text fields of a file without an ID3 version 1 tag hold.
extern const char kNoTag[];

struct TimeOfDay {
    int Hours = 0;
    int Minutes = 0;
    int Seconds = 0;
};

class TMPEGAudio {
public:
    enum class TFlag { Valid, Copyright, Original, ErrorProtection, Selected };

    // The frame search gives up this far past the start of the audio (after a leading ID3
    // version 2 tag), so that a large file without MPEG frames cannot hold the window for long.
    static constexpr int64_t kFrameSearchLimit = 4 * 1024 * 1024;
    // While the search steps byte by byte, pending events are handled every this many bytes.
    static constexpr int64_t kYieldInterval = 300;
    // Most time a scan spends measuring the play time over the frame headers.
    static constexpr std::chrono::milliseconds kPlayLengthBudget{400};
    // The code returned for a scan, write or removal started while a scan is in progress.
    static const int32_t kBusy;

    TMPEGAudio();

    // File operations. Each returns 0, -1 for a missing file, or the system's error code.
    const QString &FileName() const { return fileName_; }
    void SetFileName(const QString &name); // stores the name and scans the file
    int32_t ReadFileInfo();
    int32_t WriteTag();
    int32_t RemoveTag();
    // Writes the texts as the file's ID3 version 2.4 tag through a checked copy (WriteId3v24Tag);
    // the version 1 tag stays. Rescans like WriteTag.
    int32_t WriteId3v24(const Id3v2Texts &texts);
    // The same as version 2.3 or 2.4 (WriteId3v2Tag).
    int32_t WriteId3v2(const Id3v2Texts &texts, int majorVersion);
    void ResetData();
    // True during a scan, write or removal, including while pending events are handled.
    bool IsBusy() const { return busy_; }

    // Handles pending events during a long search; by default the application's event loop.
    void SetYieldHandler(std::function<void()> handler) { yield_ = std::move(handler); }

    // Tag fields, as the bytes of the tag's code page. Texts are cut to their tag widths.
    const QByteArray &Title() const { return tag_.Title; }
    const QByteArray &Artist() const { return tag_.Artist; }
    const QByteArray &Album() const { return tag_.Album; }
    const QByteArray &Year() const { return tag_.Year; }
    const QByteArray &Comment() const { return tag_.Comment; }
    uint8_t Genre() const { return tag_.Genre; }
    uint8_t Track() const { return tag_.Track; }
    void SetTitle(const QByteArray &text);
    void SetArtist(const QByteArray &text);
    void SetAlbum(const QByteArray &text);
    void SetYear(const QByteArray &text);
    void SetComment(const QByteArray &text);
    void SetGenre(uint8_t genre);
    void SetTrack(uint8_t track);

    // The leading ID3 version 2 tag as the last scan read it (none for a file without one).
    const Id3v2Fields &Id3v2() const { return id3v2_; }

    // The code page of the tag texts; false (and the old one kept) when the system lacks it.
    bool SetTagCharset(const QByteArray &charset);
    const TagTextCodec &Codec() const { return codec_; }

    // Stream facts of the confirmed frame.
    uint8_t Version() const { return stream_.Version; }
    uint8_t Layer() const { return stream_.Layer; }
    int32_t SampleRate() const { return stream_.SampleRate; }
    int32_t BitRate() const { return stream_.BitRate; }
    uint8_t Mode() const { return stream_.Mode; }
    bool Copyright() const { return stream_.Copyright; }
    bool Original() const { return stream_.Original; }
    bool ErrorProtection() const { return stream_.ErrorProtection; }
    bool Padding() const { return stream_.Padding; }
    uint16_t FrameLength() const { return stream_.FrameLength; }
    // Play time in whole seconds: the information frame's count, else a pass over the headers.
    uint32_t Duration() const { return stream_.Duration; }
    // The same play time to the sample, and the samples per channel a conversion writes (the
    // encoder's delay and padding trimmed) at the first frame's sampling frequency.
    double PlaySecondsExact() const { return play_.seconds; }
    uint64_t OutputSamples() const { return play_.outputSamples; }
    // A stream whose frames differ in bit rate (or whose information frame says they do); its
    // BitRate is only that of one frame, AverageBitRate the rate of the whole stream.
    bool VariableBitRate() const { return play_.variableRate; }
    int32_t AverageBitRate() const { return play_.AverageKbps(); }

    // File facts.
    int64_t FileLength() const { return fileLength_; }
    uint32_t FileStamp() const { return fileStamp_; }
    const QDateTime &FileDateTime() const { return fileDateTime_; }
    const QString &VolumeLabel() const { return volumeLabel_; }
    uint16_t Selected() const { return selected_; }

    bool IsValid() const;
    QString GenreName() const;
    QString VersionName() const;
    QString LayerName() const;
    QString ModeName() const;
    TimeOfDay DurationTime() const;
    QString FlagText(TFlag flag, const QString &whenSet, const QString &whenClear) const;

    // Macro text (the language is described with ExpandMacroItem).
    const QString &MacroDefinition() const { return macroDefinition_; }
    void SetMacroDefinition(const QString &definition);
    const QString &MacroResult() const { return macroResult_; }
    QString ExpandMacro(const QString &macro) const;
    QString ExpandMacroItem(const QString &item) const;

private:
    void Expand();
    bool FindFrame(BlockReader &reader, int64_t start);

    QString fileName_;
    Id3v1Fields tag_;
    StreamFacts stream_;
    PlayMeasure play_;
    Id3v2Fields id3v2_;
    int64_t firstFrame_ = -1; // offset of the first frame, the one the header after it confirmed
    int64_t fileLength_ = 0;
    uint32_t fileStamp_ = 0;
    bool fileRead_ = false;
    QDateTime fileDateTime_;
    QString volumeLabel_;
    uint16_t selected_ = 0;
    QString macroDefinition_;
    QString macroResult_;
    TagTextCodec codec_;
    std::function<void()> yield_;
    bool busy_ = false;
};

} // namespace kestrel
