// SPDX-License-Identifier: MIT
#include "songlist/song_facts.h"

#include "cdstage/cd_layout.h"
#include "cdstage/disc_plan.h"
#include "mpeginfo/id3v1_tag.h"
#include "mpeginfo/mpeg_audio.h"
#include "mpeginfo/tag_text_codec.h"
#include "songlist/song_file_problem.h"
#include "util/native_path.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

namespace kestrel {

namespace {

// More threads than this only wait for the same disk.
constexpr int kMostReaderThreads = 4;

// Trims twice: the raw bytes before decoding, then the decoded text, where trimmed() also removes
// Unicode blanks such as the ideographic space.
QString TrimmedTagText(const TagTextCodec &codec, const QByteArray &raw) {
    return codec.Decode(TrimTagText(raw)).trimmed();
}

// Gives kHz with as few decimals as it can, two at most: 48000 reads "48", 44100 "44.1" and 22050
// "22.05".
QString RateText(int hz) {
    if (hz % 1000 == 0) return QString::number(hz / 1000);
    return QString::number(hz / 1000.0, 'f', hz % 100 == 0 ? 1 : 2);
}

// Indexed by facts.mode & 3, so the order is fixed: stereo, joint stereo, dual channel, mono.
// NotCdAudioReason relies on mono being 3, and ShortFormatDescription's table keeps the same
// order. The names are only marked for translation here and looked up where they are shown.
const char *const kModeNames[] = {
    QT_TRANSLATE_NOOP("SongFacts", "立體聲"), QT_TRANSLATE_NOOP("SongFacts", "聯合立體聲"),
    QT_TRANSLATE_NOOP("SongFacts", "雙聲道"), QT_TRANSLATE_NOOP("SongFacts", "單聲道")};
const char *const kLayerNames[] = {"?", "I", "II", "III"};

} // namespace

namespace {

// The size and time of the file as its bytes name it (links followed).
void Stamp(const QString &path, SongFacts &facts) {
    struct stat info {};
    const bool exists = ::stat(NativePath(path).constData(), &info) == 0;
    // A file that cannot be examined gets -1 and 0, so one that stays missing compares as
    // unchanged and its appearance counts as a change.
    facts.fileSize = exists ? qint64(info.st_size) : -1;
    facts.modifiedMs = exists ? qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000 : 0;
}

// Compares size and time, not content; Reread is the way to read a file again whatever its stamp.
bool Changed(const QString &path, const SongFacts &facts) {
    SongFacts now;
    Stamp(path, now);
    return now.fileSize != facts.fileSize || now.modifiedMs != facts.modifiedMs;
}

} // namespace

// Each early return leaves the facts not yet reached at their defaults, but the stamp and the
// problem are set by then. For cdFrames, 4,800,000 output samples at 48 kHz become 4,410,000.
SongFacts ReadSongFacts(const QString &path, const QByteArray &tagCodePage) {
    SongFacts facts;
    // Stamped before the reading: if the file changes meanwhile, the older stamp no longer fits
    // and the next Request reads it again.
    Stamp(path, facts);
    QFile file;
    const SongFileCheck check = CheckSongFile(path, &file);
    facts.problem = check.problem;
    switch (check.state) {
    case SongFileState::Readable:
        break;
    case SongFileState::Missing:
        facts.state = SongFacts::State::Missing;
        return facts;
    case SongFileState::NotRegular:
    case SongFileState::Unreadable:
        facts.state = SongFacts::State::Unreadable;
        return facts;
    }
    // The version 1 tag itself, not the inspector's stand-ins for a missing one.
    Id3v1Fields v1;
    bool hasV1 = false;
    // The tag is looked for in the last kTagSize bytes, and only in a file longer than that.
    if (file.size() > kTagSize && file.seek(file.size() - kTagSize)) {
        const QByteArray block = file.read(kTagSize);
        hasV1 = IsId3v1Tag(block);
        if (hasV1) v1 = ParseId3v1Tag(block);
    }
    file.close();

    TMPEGAudio audio;
    audio.SetYieldHandler([] {}); // off the window's thread: nothing to keep turning
    audio.SetFileName(path);
    const Id3v2Texts &v2 = audio.Id3v2().Texts;
    const TagTextCodec codec(tagCodePage.isEmpty() ? QByteArray(kDefaultTagCharset) : tagCodePage);
    // The version 2 texts come first, and version 1 fills only what is still empty, field by
    // field, so the title and the artist may come from different tags.
    facts.title = v2.Title.trimmed();
    facts.artist = v2.Artist.trimmed();
    if (hasV1) {
        if (facts.title.isEmpty()) facts.title = TrimmedTagText(codec, v1.Title);
        if (facts.artist.isEmpty()) facts.artist = TrimmedTagText(codec, v1.Artist);
    }
    // Tested after the tag texts are taken, so a file without MPEG audio can still be shown by its
    // title.
    if (!audio.IsValid()) {
        facts.state = SongFacts::State::NotMpeg;
        facts.problem = QCoreApplication::translate("SongFacts", "找不到 MPEG 音訊");
        return facts;
    }
    facts.seconds = int(audio.Duration());
    facts.version = audio.Version();
    facts.layer = audio.Layer();
    facts.sampleRate = audio.SampleRate();
    facts.variableBitRate = audio.VariableBitRate();
    facts.bitRate = facts.variableBitRate ? audio.AverageBitRate() : audio.BitRate();
    facts.exactSeconds = audio.PlaySecondsExact();
    // The CD stage resamples what is not 44.1 kHz; its output keeps the play time.
    facts.cdFrames = audio.SampleRate() == 44100
                         ? qint64(audio.OutputSamples())
                         : qint64(std::llround(double(audio.OutputSamples()) * 44100.0 / audio.SampleRate()));
    facts.mode = audio.Mode();
    return facts;
}

// Minutes are not folded into hours: 3725 seconds give "62:05", and a negative count gives "0:00".
QString FormatMinutes(int seconds) {
    seconds = std::max(seconds, 0);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString FormatDescription(const SongFacts &facts) {
    if (!facts.Readable()) return QString();
    const QString rate = facts.variableBitRate
                             ? QCoreApplication::translate("SongFacts", "VBR %1 kbit/s").arg(facts.bitRate)
                             : QStringLiteral("%1 kbit/s").arg(facts.bitRate);
    // The texts go in through a single arg() call, so a "%1" inside one of them would not be taken
    // for a place to fill.
    return QStringLiteral("Layer %1 %2 kHz %3 %4")
        .arg(QLatin1String(kLayerNames[facts.layer & 3]), RateText(facts.sampleRate), rate,
             QCoreApplication::translate("SongFacts", kModeNames[facts.mode & 3]));
}

// Layer 3 at 44100 Hz with a variable rate averaging 192 and mode 1 gives "L3 44.1k V192k JS".
QString ShortFormatDescription(const SongFacts &facts) {
    if (!facts.Readable()) return QString();
    static const char *const modes[] = {"S", "JS", "DC", "M"};
    return QStringLiteral("L%1 %2k %3%4k %5")
        .arg(facts.layer & 3)
        .arg(RateText(facts.sampleRate), facts.variableBitRate ? QStringLiteral("V") : QString())
        .arg(facts.bitRate)
        .arg(QLatin1String(modes[facts.mode & 3]));
}

// Empty for CD audio but also for facts that are not readable, so an empty reason alone does not
// show that a song is CD audio.
QString NotCdAudioReason(const SongFacts &facts) {
    if (!facts.Readable() || facts.CdAudio()) return QString();
    QStringList reasons;
    if (facts.sampleRate != 44100) reasons << RateText(facts.sampleRate) + QStringLiteral(" kHz");
    if (facts.mode == 3) reasons << QCoreApplication::translate("SongFacts", kModeNames[3]);
    return reasons.join(QStringLiteral(", "));
}

// The facts may be null, as Find gives for a song not read yet; the file name then stands in. Only
// the last extension is cut: "a.b.mp3" shows as "a.b".
QString ShownTitle(const QString &songPath, const SongFacts *facts) {
    if (facts && !facts->title.isEmpty()) return facts->title;
    return QFileInfo(songPath).completeBaseName();
}

namespace {

constexpr quint64 kCdFramesPerSecond = 44100;

// Whole seconds, rounded; a total over the capacity is rounded up, so that it never reads as
// the capacity itself.
int ShownSeconds(quint64 frames, bool up) {
    // 44,101 frames give 2 seconds when rounded up, but 1 when rounded to the nearest.
    return int(up ? (frames + kCdFramesPerSecond - 1) / kCdFramesPerSecond
                  : (frames + kCdFramesPerSecond / 2) / kCdFramesPerSecond);
}

} // namespace

QString ListTotal::Text() const {
    const QString text = FormatMinutes(ShownSeconds(discFrames, over)) + QStringLiteral(" / ") +
                         FormatMinutes(ShownSeconds(capacityFrames, false));
    // Songs of unknown length are not in the sum, so the text then calls it a lower bound.
    return unknown > 0 ? QCoreApplication::translate("SongFacts", "至少 %1").arg(text) : text;
}

// The excess is rounded up and the remaining room down, so neither flatters the disc: 1 frame too
// many reads "0:01", and 44,099 frames left read "0:00". The subtraction in the second branch
// relies on TotalOf setting over whenever discFrames exceeds capacityFrames.
QString ListTotal::ToolTip() const {
    QStringList lines;
    if (over)
        lines << QCoreApplication::translate("SongFacts", "超過光碟容量 %1")
                     .arg(FormatMinutes(
                         ShownSeconds(discFrames - std::min(discFrames, capacityFrames), true)));
    else
        lines << QCoreApplication::translate("SongFacts", "光碟尚餘 %1")
                     .arg(FormatMinutes(int((capacityFrames - discFrames) / kCdFramesPerSecond)));
    if (discFrames > 0)
        lines << (gapSeconds > 0
                      ? QCoreApplication::translate("SongFacts", "含曲間空白 %1 秒與第一首前的 2 秒")
                            .arg(gapSeconds)
                      : QCoreApplication::translate("SongFacts", "含第一首前的 2 秒"));
    if (unknown > 0)
        lines << QCoreApplication::translate("SongFacts", "%n 首歌曲的長度未知, 未計入", nullptr,
                                             int(unknown));
    return lines.join(u'\n');
}

// A negative entry marks an unknown length: it is counted in unknown and kept out of the plan. The
// other songs are laid out by PlanDisc, so the total follows the same plan as a disc rather than a
// plain sum.
ListTotal TotalOf(const QList<qint64> &cdFrames, int gapSeconds, int capacityMinutes) {
    ListTotal total;
    total.gapSeconds = gapSeconds;
    total.capacityFrames = quint64(capacityMinutes) * 60 * kCdFramesPerSecond;
    std::vector<cdstage::DiscTrackSource> sources;
    for (const qint64 frames : cdFrames) {
        if (frames < 0)
            ++total.unknown;
        else
            sources.push_back({std::string(), std::string(), quint64(frames)});
    }
    // With no known length there is nothing to plan, and the capacity stays the plain minutes: 80
    // give 211,680,000 frames.
    if (sources.empty()) return total;
    cdstage::DiscSettings settings;
    settings.gapSeconds = gapSeconds;
    settings.capacityMinutes = capacityMinutes;
    const cdstage::DiscPlan plan = cdstage::PlanDisc(sources, settings);
    const quint64 lead = cdstage::kLeadPregapSectors * cdstage::kSectorFrames;
    // The lead pregap is added to both the used length and the capacity, so the room left between
    // them is unchanged and over agrees with the shown figures.
    total.discFrames = plan.programFrames + lead;
    total.capacityFrames = plan.capacityFrames + lead;
    total.over = plan.programFrames > plan.capacityFrames;
    return total;
}

// ---------------------------------------------------------------------------------------------

SongFactsReader::SongFactsReader(int threads, QObject *parent) : QObject(parent) {
    if (threads <= 0)
        threads = std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, kMostReaderThreads);
    codePage_ = kDefaultTagCharset;
    // The threads start in the constructor's body, once all members exist, because Work uses the
    // mutex and the queue at once.
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { Work(); });
}

// Waiting jobs are dropped, but a worker in the middle of a file finishes it first, so destruction
// can take that long. The joins must come before the members go, since Work still uses them.
SongFactsReader::~SongFactsReader() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    for (std::thread &thread : threads_)
        thread.join();
}

// Applies to jobs queued from now on, as each job carries its own copy. Facts already known keep
// their texts until Reread.
void SongFactsReader::SetTagCodePage(const QByteArray &codePage) {
    codePage_ = codePage;
}

// Queues a path once, unless it is already pending or its known facts still fit the file. That
// check examines each known file on the calling thread.
void SongFactsReader::Request(const QStringList &paths) {
    QStringList wanted;
    QSet<QString> seen;
    for (const QString &path : paths)
        if (!pending_.contains(path) && !seen.contains(path) &&
            (!known_.contains(path) || Changed(path, known_[path]))) {
            seen.insert(path);
            wanted << path;
        }
    Enqueue(wanted);
}

// Queues each distinct path even when it is pending or its facts are current; passing through the
// set loses the order given.
void SongFactsReader::Reread(const QStringList &paths) {
    const QSet<QString> distinct(paths.begin(), paths.end());
    Enqueue(QStringList(distinct.begin(), distinct.end()));
}

// The mutex guards what the workers share: jobs_, done_ and stopping_. They never touch pending_,
// known_ or codePage_, which belong to the owning thread.
void SongFactsReader::Enqueue(const QStringList &paths) {
    if (paths.isEmpty()) return;
    {
        const std::lock_guard lock(mutex_);
        for (const QString &path : paths) {
            jobs_.push_back({path, codePage_});
            pending_.insert(path);
        }
    }
    wake_.notify_all();
}

// Null until the song has been read. The pointer leads into known_, so it should not be kept past
// the next Deliver, which changes that container.
const SongFacts *SongFactsReader::Find(const QString &path) const {
    const auto found = known_.constFind(path);
    return found == known_.constEnd() ? nullptr : &found.value();
}

// Runs on each reader thread and holds the lock except while a file is read, so that files are
// read side by side and the owning thread can queue more meanwhile.
void SongFactsReader::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        SongFacts facts = ReadSongFacts(job.path, job.codePage);
        lock.lock();
        // The first result of a batch asks the owning thread to collect it; the others join it.
        const bool first = done_.empty();
        done_.push_back({std::move(job.path), std::move(facts)});
        if (first && !stopping_)
            QMetaObject::invokeMethod(this, &SongFactsReader::Deliver, Qt::QueuedConnection);
    }
}

// Takes all finished results in one swap, so the workers are held up only briefly, and then
// updates known_ and pending_ without the lock.
void SongFactsReader::Deliver() {
    std::vector<Result> results;
    {
        const std::lock_guard lock(mutex_);
        results.swap(done_);
    }
    QStringList paths;
    for (Result &result : results) {
        known_.insert(result.path, std::move(result.facts));
        pending_.remove(result.path);
        paths << result.path;
    }
    // Emitted last, so that a slot already finds the new facts through Find and may request the
    // same paths again.
    if (!paths.isEmpty()) emit factsRead(paths);
}

} // namespace kestrel
