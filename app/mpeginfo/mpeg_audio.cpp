// SPDX-License-Identifier: MIT
#include "mpeginfo/mpeg_audio.h"

#include "mpeginfo/genre_names.h"
#include "mpeginfo/id3v2_tag.h"
#include "mpeginfo/play_length.h"
#include "mpeginfo/posix_file.h"
#include "mpeginfo/tag_file.h"
#include "util/native_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <sys/stat.h>

namespace kestrel {

// Shares the numbering of the system's error codes, so callers can handle a refused call like any
// other failed file operation.
const int32_t TMPEGAudio::kBusy = EBUSY;
const char kNoTag[] = "[notag]";

namespace {

// Counted in UTF-8 bytes, not characters, so a label with accented letters holds fewer than 20 of
// them.
constexpr int kVolumeLabelBytes = 20;

// The time stamp that stands for "no file": the zero of the classic date-time scale.
QDateTime NoFileTime() {
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

// Marks the object busy for one block. It does not nest: an inner scope would clear the flag while
// the outer one still runs, so each method tests busy_ before it opens one.
class BusyScope {
public:
    explicit BusyScope(bool &busy) : busy_(busy) { busy_ = true; }
    ~BusyScope() { busy_ = false; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    bool &busy_;
};

// Runs on every way out of a scan, so the macro text always shows what the scan left.
template <typename F> class OnExit {
public:
    explicit OnExit(F f) : f_(std::move(f)) {}
    ~OnExit() { f_(); }
    OnExit(const OnExit &) = delete;
    OnExit &operator=(const OnExit &) = delete;

private:
    F f_;
};

// Follows symbolic links, so a dangling link counts as missing, as does a path whose folder may
// not be searched.
bool PathExists(const QString &path) {
    struct stat st {};
    return !path.isEmpty() && ::stat(NativePath(path).constData(), &st) == 0; // a name not in UTF-8 too
}

// Makes the name absolute and resolves "." and ".." in the text alone. An empty name stays empty,
// so the scan reports it as missing instead of taking the current folder.
QString ExpandedPath(const QString &name) {
    if (name.isEmpty()) return name;
    return QDir::cleanPath(QFileInfo(name).absoluteFilePath());
}

QString NameWithoutFolder(const QString &path) {
    return QFileInfo(path).fileName();
}

// A leading ID3 version 2 tag is skipped by its declared size: its bytes could look like frames.
int64_t AudioStart(const PosixFile &file) {
    // Ten bytes are enough for the tag header that declares the size. Without a tag the result is
    // 0 and the search starts at the first byte.
    return LeadingId3v2Size(file.ReadAt(0, 10));
}

} // namespace

TMPEGAudio::TMPEGAudio() {
    // A new inspector is all zeros; the tag defaults come with the first scan.
    tag_.Genre = 0;
    fileDateTime_ = NoFileTime();
    // The check lets the class work in a program or test that has no application object.
    yield_ = [] {
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    };
}

// A name set during a scan, for example from an event handled by yield_, is dropped. The scan's
// code is not passed on; a caller that needs it calls ReadFileInfo.
void TMPEGAudio::SetFileName(const QString &name) {
    if (busy_) return;
    fileName_ = name;
    ReadFileInfo();
}

// Clears everything that belongs to one file, the name included. The macro definition, code page,
// yield handler and busy flag outlive it.
void TMPEGAudio::ResetData() {
    tag_ = Id3v1Fields{};
    tag_.Title = tag_.Artist = tag_.Album = tag_.Comment = kNoTag;
    tag_.Year = "    ";
    tag_.Genre = 255;
    tag_.Track = 0;
    stream_ = StreamFacts{};
    play_ = PlayMeasure{};
    id3v2_ = Id3v2Fields{};
    firstFrame_ = -1;
    fileName_.clear();
    volumeLabel_.clear();
    fileLength_ = 0;
    fileStamp_ = 0;
    fileRead_ = false;
    fileDateTime_ = NoFileTime();
    selected_ = 0;
    Expand();
}

int32_t TMPEGAudio::ReadFileInfo() {
    if (busy_) return kBusy;
    BusyScope busy(busy_);
    // Declared after busy and so destroyed before it: the macro text is rebuilt while the object
    // still counts as busy.
    OnExit expandAtEnd([this] { Expand(); });

    // ResetData clears fileName_, so the name is saved first and put back in its expanded form.
    const QString kept = fileName_;
    ResetData();
    fileName_ = ExpandedPath(kept);

    if (!PathExists(fileName_)) {
        tag_.Title = codec_.EncodeLossy("[not found: " + NameWithoutFolder(fileName_) + "]", kTagTextWidth);
        return -1;
    }
    PosixFile file;
    if (const int code = file.Open(fileName_, false); code != 0) return code;
    if (S_ISDIR(file.Status().st_mode)) return EISDIR;
    // Pipes and devices report no length, so they end here like any too-short file.
    if (file.Size() <= 5) return 0;

    const struct stat &st = file.Status();
    fileStamp_ = static_cast<uint32_t>(st.st_mtim.tv_sec);
    fileRead_ = true;
    fileDateTime_ = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
    volumeLabel_ = QString::fromUtf8(CutUtf8(QStorageInfo(fileName_).name().toUtf8(), kVolumeLabelBytes));
    // FindFrame takes its bounds from fileLength_, so this must be set before the search.
    fileLength_ = file.Size();
    if (file.IsRegular()) id3v2_ = ReadId3v2Tag(fileName_);

    BlockReader reader(file);
    // Finding no frame is not an error: the code is 0 and the stream facts stay zero, which makes
    // IsValid false. The version 1 tag is then not read either.
    if (!FindFrame(reader, AudioStart(file))) return 0;
    play_ = MeasurePlay(reader, firstFrame_, fileLength_, PlayLengthLimits{kPlayLengthBudget, yield_});
    stream_.Duration = play_.WholeSeconds();

    if (fileLength_ > kTagSize) {
        const QByteArray block = file.ReadAt(fileLength_ - kTagSize, kTagSize);
        // Without a version 1 tag the title shows the file name, while the other text fields keep
        // what ResetData gave them.
        if (IsId3v1Tag(block))
            tag_ = ParseId3v1Tag(block);
        else
            tag_.Title = codec_.EncodeLossy(NameWithoutFolder(fileName_), kTagTextWidth);
    }
    return 0;
}

// Accepts a header only when a second one decodes exactly one frame length later. With a header at
// 1000 and a frame length of 417, the word at 1417 must decode too; if not, the search resumes at
// 1001. firstFrame_ is then the first header's offset, but stream_ holds the facts of the second.
bool TMPEGAudio::FindFrame(BlockReader &reader, int64_t start) {
    const int64_t length = fileLength_;
    // Limits where a candidate may start; the header that confirms it may lie beyond.
    const int64_t searchEnd = std::min(length, start + kFrameSearchLimit);
    int64_t pos = start;
    while (pos + 4 <= length && pos < searchEnd) {
        int64_t candidate = pos;
        uint32_t window = reader.WordAt(candidate);
        StreamFacts facts = DecodeFrameHeader(window, length);
        while (!facts.Decodable()) {
            // The next step needs the byte at candidate + 4. With a length of 100, candidate 96
            // already uses the last four bytes, so the search ends.
            if (candidate + 4 >= length || candidate + 1 >= searchEnd) return false;
            // Slides the four-byte window on by one without reading a whole word again: 0x00FFFB90
            // followed by 0x64 becomes 0xFFFB9064.
            window = (window << 8) | reader.ByteAt(candidate + 4);
            ++candidate;
            if ((candidate + 4) % kYieldInterval == 0 && yield_) yield_();
            facts = DecodeFrameHeader(window, length);
        }
        const int64_t next = candidate + facts.FrameLength;
        // The confirming header would run past the end of the file, so this candidate cannot be
        // accepted, but a shorter frame further on still might.
        if (next + 4 > length) {
            pos = candidate + 4;
            continue;
        }
        const StreamFacts second = DecodeFrameHeader(reader.WordAt(next), length);
        if (second.Decodable()) {
            stream_ = second;
            firstFrame_ = candidate;
            return true;
        }
        pos = candidate + 1;
    }
    return false;
}

int32_t TMPEGAudio::WriteTag() {
    if (busy_) return kBusy;
    if (!PathExists(fileName_)) return -1;
    const QByteArray block = BuildId3v1Tag(tag_);
    int32_t code = 0;
    {
        // The inner block ends before the rescan, because ReadFileInfo would return kBusy while
        // the flag is set.
        BusyScope busy(busy_);
        code = WriteTagBlock(fileName_, block);
    }
    // Rescans after a failed write too, so the fields show what the file holds and unsaved edits
    // are lost. The caller gets the code of the write, not of the scan.
    ReadFileInfo();
    return code;
}

int32_t TMPEGAudio::WriteId3v24(const Id3v2Texts &texts) {
    return WriteId3v2(texts, 4);
}

// texts may refer to this object's own Id3v2().Texts: it is last used before the rescan resets
// them.
int32_t TMPEGAudio::WriteId3v2(const Id3v2Texts &texts, int majorVersion) {
    if (busy_) return kBusy;
    if (!PathExists(fileName_)) return -1;
    int32_t code = 0;
    {
        BusyScope busy(busy_);
        code = WriteId3v2Tag(fileName_, texts, majorVersion);
    }
    ReadFileInfo();
    return code;
}

int32_t TMPEGAudio::RemoveTag() {
    if (busy_) return kBusy;
    if (!PathExists(fileName_)) return -1;
    int32_t code = 0;
    {
        BusyScope busy(busy_);
        code = RemoveTagBlocks(fileName_);
    }
    ReadFileInfo();
    return code;
}

// Like the other setters, changes only memory until WriteTag. The width counts bytes of the code
// page.
void TMPEGAudio::SetTitle(const QByteArray &text) {
    tag_.Title = text.left(kTagTextWidth);
    Expand();
}

void TMPEGAudio::SetArtist(const QByteArray &text) {
    tag_.Artist = text.left(kTagTextWidth);
    Expand();
}

void TMPEGAudio::SetAlbum(const QByteArray &text) {
    tag_.Album = text.left(kTagTextWidth);
    Expand();
}

void TMPEGAudio::SetYear(const QByteArray &text) {
    tag_.Year = text.left(kTagYearWidth);
    Expand();
}

void TMPEGAudio::SetComment(const QByteArray &text) {
    tag_.Comment = text.left(kTagTextWidth);
    Expand();
}

void TMPEGAudio::SetGenre(uint8_t genre) {
    tag_.Genre = genre;
    Expand();
}

void TMPEGAudio::SetTrack(uint8_t track) {
    tag_.Track = track;
    Expand();
}

// The stored tag bytes are not converted; they are only read differently from now on.
bool TMPEGAudio::SetTagCharset(const QByteArray &charset) {
    TagTextCodec codec(charset);
    if (!codec.IsUsable()) return false;
    codec_ = codec;
    Expand();
    return true;
}

bool TMPEGAudio::IsValid() const {
    return fileLength_ > 5 && stream_.Version != 0 && stream_.Layer != 0 && fileRead_ &&
           stream_.BitRate > 0 && stream_.SampleRate > 0;
}

QString TMPEGAudio::GenreName() const {
    return GenreNameOf(tag_.Genre);
}

// The mask keeps the index within the four names whatever the field holds.
QString TMPEGAudio::VersionName() const {
    static const char *const names[] = {"Unknown", "1.0", "2.0", "2.5"};
    return QString::fromLatin1(names[stream_.Version & 3]);
}

QString TMPEGAudio::LayerName() const {
    static const char *const names[] = {"Unknown", "I", "II", "III"};
    return QString::fromLatin1(names[stream_.Layer & 3]);
}

QString TMPEGAudio::ModeName() const {
    // Untranslated here: file name macros use them; the tag editor shows them translated.
    static const char *const names[] = {
        QT_TRANSLATE_NOOP("TMPEGAudio", "Stereo"), QT_TRANSLATE_NOOP("TMPEGAudio", "Joint-Stereo"),
        QT_TRANSLATE_NOOP("TMPEGAudio", "Dual-Channel"), QT_TRANSLATE_NOOP("TMPEGAudio", "Single-Channel")};
    return QString::fromLatin1(names[stream_.Mode & 3]);
}

// 3725 seconds give 1, 2 and 5. Hours are not wrapped at 24: 90000 seconds give 25 hours.
TimeOfDay TMPEGAudio::DurationTime() const {
    const int seconds = static_cast<int>(stream_.Duration);
    return TimeOfDay{seconds / 3600, seconds % 3600 / 60, seconds % 60};
}

QString TMPEGAudio::FlagText(TFlag flag, const QString &whenSet, const QString &whenClear) const {
    bool set = false;
    switch (flag) {
    case TFlag::Valid:
        set = IsValid();
        break;
    case TFlag::Copyright:
        set = stream_.Copyright;
        break;
    case TFlag::Original:
        set = stream_.Original;
        break;
    case TFlag::ErrorProtection:
        set = stream_.ErrorProtection;
        break;
    case TFlag::Selected:
        set = selected_ != 0;
        break;
    }
    return set ? whenSet : whenClear;
}

void TMPEGAudio::SetMacroDefinition(const QString &definition) {
    macroDefinition_ = definition;
    Expand();
}

// The result is stored, not computed on request, so every change to a value that macros can show
// must end with this call.
void TMPEGAudio::Expand() {
    macroResult_ = ExpandMacro(macroDefinition_);
}

} // namespace kestrel
