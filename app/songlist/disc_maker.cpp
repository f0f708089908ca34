// SPDX-License-Identifier: MIT
#include "songlist/disc_maker.h"

#include "cdstage/cd_layout.h"
#include "cdstage/cd_wav_writer.h"
#include "cdstage/disc_files.h"
#include "cdstage/disc_plan.h"
#include "cdstage/disc_text.h"
#include "cdstage/toc_writer.h"
#include "cdstage/track_text.h"
#include "mpeginfo/id3v1_tag.h"
#include "mpeginfo/id3v2_tag.h"
#include "mpeginfo/tag_text_codec.h"
#include "songlist/batch_report.h"
#include "songlist/conversion_workers.h"
#include "songlist/leftover_files.h"
#include "songlist/song_paths.h"
#include "songlist/wav_failure.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <unistd.h>

namespace kestrel {

namespace {

// The most tracks a CD holds.
constexpr int kMostTracks = 99;

// Gives the path as the bytes the file system uses, since the cdstage code takes its folder as a
// std::string.
std::string Native(const QString &path) {
    return QFile::encodeName(path).toStdString();
}

QString Utf8(const std::string &text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// "第 03 首「title」"
QString TrackNamed(int number, const QString &title) {
    // The number is padded with zeros to two digits, so 3 shows as 03. It is put in before the
    // title, so a percent sign in the title is not taken for a place of the number.
    return QCoreApplication::translate("DiscMaker", "第 %1 首「%2」")
        .arg(number, 2, 10, QLatin1Char('0'))
        .arg(title);
}

QString Duration(quint64 frames) {
    return Utf8(cdstage::Duration(frames));
}

// "2.50" seconds of CD frames.
QString Seconds(quint64 frames) {
    return QString::number(double(frames) / cdstage::kCdRate, 'f', 2);
}

// Why a planned disc cannot be made, naming the track where it goes wrong.
QString Refusal(const cdstage::DiscPlan &plan, const std::vector<cdstage::DiscTrackSource> &sources,
                int capacityMinutes) {
    // Tested before the plan is looked at, so Start can ask for this refusal while the lengths are
    // still unknown. With 105 songs the message counts 6 that do not fit and names track 100,
    // which is sources[99]; the test guarantees that this entry exists.
    if (sources.size() > size_t(kMostTracks))
        return QCoreApplication::translate(
                   "DiscMaker", "歌曲清單有 %1 首歌曲, 一張 CD 最多只能有 %2 首: %3起的 %n 首放不下。",
                   nullptr, int(sources.size()) - kMostTracks)
            .arg(sources.size())
            .arg(kMostTracks)
            .arg(TrackNamed(kMostTracks + 1, Utf8(sources[kMostTracks].title)));
    if (plan.programFrames > plan.capacityFrames && !plan.tracks.empty()) {
        // Begins with the last track so that the message has a track to name even if the loop
        // finds none that ends past the capacity.
        const cdstage::PlannedTrack *first = &plan.tracks.back();
        for (const cdstage::PlannedTrack &track : plan.tracks)
            if (track.discStart + track.Frames() > plan.capacityFrames) {
                first = &track;
                break;
            }
        // The total shown includes the pregap before the first track, but the excess is program
        // length less capacity, the same comparison that led here.
        const quint64 lead = cdstage::kLeadPregapSectors * cdstage::kSectorFrames;
        return QCoreApplication::translate("DiscMaker",
                                           "這些歌曲在光碟上共 %1, 比 %2 分鐘的光碟多出 %3: 從%4起放不下。")
            .arg(Duration(plan.programFrames + lead))
            .arg(capacityMinutes)
            .arg(Duration(plan.programFrames - plan.capacityFrames))
            .arg(TrackNamed(first->number, Utf8(first->title)));
    }
    // Neither the count nor the length is at fault, so the plan's own errors are given, one to a
    // line.
    QStringList errors;
    for (const std::string &error : plan.errors)
        errors << Utf8(error);
    return errors.join(u'\n');
}

// What the disc's tracks were given: silence after a track shorter than 4 seconds.
QStringList ShortTrackNotes(const cdstage::DiscPlan &plan) {
    // A track is picked by the frames it takes from the songs, which boundary shifts can change,
    // while the message shows the song's own length and the silence added.
    QStringList notes;
    for (const cdstage::PlannedTrack &track : plan.tracks)
        if (track.takenFrames < cdstage::kShortestTrackFrames)
            notes << QCoreApplication::translate(
                         "DiscMaker", "%1只有 %2 秒, CD 音軌至少要 4 秒, 已在後面補上 %3 秒的靜音。")
                         .arg(TrackNamed(track.number, Utf8(track.title)))
                         .arg(Seconds(track.sourceFrames))
                         .arg(Seconds(track.silenceFrames));
    return notes;
}

// The song's ID3 version 1 tag, when it has one.
std::optional<Id3v1Fields> Id3v1Of(const QString &song) {
    QFile file(song);
    // The tag is a block of fixed size at the very end of the file. The size is tested before the
    // seek, as a shorter file would give a negative position.
    if (!file.open(QIODevice::ReadOnly) || file.size() < kTagSize || !file.seek(file.size() - kTagSize))
        return {};
    const QByteArray block = file.read(kTagSize);
    if (block.size() != kTagSize || !IsId3v1Tag(block)) return {};
    return ParseId3v1Tag(block);
}

} // namespace

// The title comes from the ID3v2 tag, then the ID3v1 tag, then the file name, and the first that
// is not blank wins. Start and Counted both call this for the same songs, so the names checked in
// the folder and the titles in the plan come from one rule.
TrackTitle TrackTitleOf(const QString &song, const QByteArray &charset) {
    TrackTitle name;
    const Id3v2Fields v2 = ReadId3v2Tag(song);
    if (v2.Present()) {
        name.title = v2.Texts.Title.trimmed();
        name.performer = v2.Texts.Artist.trimmed();
    }
    if (name.title.isEmpty()) {
        if (const std::optional<Id3v1Fields> v1 = Id3v1Of(song)) {
            // ID3v1 text carries no note of its encoding, so it is decoded with the charset the
            // caller chose. The performer is taken from here only if ID3v2 left it blank.
            const TagTextCodec codec(charset);
            name.title = codec.Decode(TrimTagText(v1->Title)).trimmed();
            if (name.performer.isEmpty()) name.performer = codec.Decode(TrimTagText(v1->Artist)).trimmed();
        }
    }
    if (name.title.isEmpty()) {
        // A file name usually begins with the track number, which the track's own name gives
        // again: "01 晴天.mp3" becomes "01 晴天.wav", not "01 01 晴天.wav".
        name.title = QFileInfo(song).completeBaseName();
        // One to three digits count as a track number if a separator or the end of the name
        // follows. "01. Song" becomes "Song", while "1999 Song" stays whole because a fourth digit
        // follows the first three.
        static const QRegularExpression number(QStringLiteral("^\\d{1,3}(?:[ ._-]+|$)"));
        // remove() changes the string it is called on, so it works on a copy. A name such as "07"
        // would leave nothing, and then the title stays "07".
        const QString rest = QString(name.title).remove(number).trimmed();
        if (!rest.isEmpty()) name.title = rest;
    }
    return name;
}

// Gathers the tags of all songs and lets AgreedDiscText settle on one album title and performer.
// Album and artist fall back to ID3v1 separately, so a song can take one from each tag; the album
// artist comes from ID3v2 alone.
DiscTitle DiscTitleOf(const QStringList &songs, const QByteArray &charset) {
    std::vector<cdstage::TrackTags> tags;
    for (const QString &song : songs) {
        const Id3v2Fields v2 = ReadId3v2Tag(song);
        QString album = v2.Texts.Album.trimmed(), artist = v2.Texts.Artist.trimmed();
        if (album.isEmpty() || artist.isEmpty()) {
            if (const std::optional<Id3v1Fields> v1 = Id3v1Of(song)) {
                const TagTextCodec codec(charset);
                if (album.isEmpty()) album = codec.Decode(TrimTagText(v1->Album)).trimmed();
                if (artist.isEmpty()) artist = codec.Decode(TrimTagText(v1->Artist)).trimmed();
            }
        }
        // Added for each song, even when its fields are blank, so the list has as many entries as
        // there are songs.
        tags.push_back({artist.toStdString(), album.toStdString(), v2.AlbumArtist.trimmed().toStdString()});
    }
    const cdstage::DiscText disc = cdstage::AgreedDiscText(tags);
    return {Utf8(disc.title), Utf8(disc.performer)};
}

// Only finds a free name; nothing is created here. The time has minutes but no seconds, so a
// second disc within the same minute gets " (2)" and the next " (3)".
QString NewDiscFolderName(const QString &parent) {
    const QString base = QDir(parent).filePath(
        QStringLiteral("CD ") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm")));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QStringLiteral(" (%1)").arg(n);
    return name;
}

DiscMaker::DiscMaker(const QString &workerProgram, const QStringList &workerArguments, QObject *parent)
    : QObject(parent), workerProgram_(workerProgram), workerArguments_(workerArguments) {}

// A std::thread that is destroyed while joinable ends the program, so a disc still being made has
// its thread joined by Stop first.
DiscMaker::~DiscMaker() {
    Stop();
}

// Begins a chain in which each step starts the next: the workers count the songs, Counted plans
// the disc and has its files made, FilesMade sends the workers to write into them, TracksWritten
// has them put in place, and Written reports success. A step that goes wrong leaves the chain
// through Fail. The checks here can fail at once, so finished may be emitted before Start returns.
void DiscMaker::Start(const DiscRequest &request, int concurrency) {
    // Must come before request_ is replaced: the clean-up of a disc still running removes the
    // folder named by the old request.
    Stop();
    request_ = request;
    outcome_ = DiscOutcome();
    running_ = true;
    folderMade_ = false;
    writing_ = false;
    if (request.songs.isEmpty()) return Fail(QCoreApplication::translate("DiscMaker", "歌曲清單是空的。"));
    // Refused before any song is converted when the list already tells: too many songs, or
    // every length known and the disc, planned as the converted songs will be, too long.
    const bool lengthsKnown = request.cdFrames.size() == request.songs.size() &&
                              std::all_of(request.cdFrames.begin(), request.cdFrames.end(),
                                          [](qint64 frames) { return frames >= 0; });
    // With too many songs the lengths may be unknown and go in as 0; that does no harm, because
    // Refusal then looks at the number of sources and not at the plan. The performers are left
    // empty, as the refusal names tracks by title.
    if (request.songs.size() > kMostTracks || lengthsKnown) {
        std::vector<cdstage::DiscTrackSource> sources;
        for (int i = 0; i < request.songs.size(); ++i)
            sources.push_back({TrackTitleOf(request.songs[i], request.id3Charset).title.toStdString(),
                               {},
                               lengthsKnown ? quint64(request.cdFrames[i]) : 0});
        cdstage::DiscSettings settings;
        settings.gapSeconds = request.gapSeconds;
        settings.capacityMinutes = request.capacityMinutes;
        const cdstage::DiscPlan plan = cdstage::PlanDisc(sources, settings);
        if (request.songs.size() > kMostTracks) return Fail(Refusal(plan, sources, request.capacityMinutes));
        if (!plan.Ok())
            return Fail(QCoreApplication::translate("DiscMaker", "%1\n光碟沒有製作。")
                            .arg(Refusal(plan, sources, request.capacityMinutes)));
    }
    // A file of the folder is never replaced: a name the disc needs that is taken refuses it.
    QStringList taken;
    // Collects the names the disc will need, the image and its sheet only when asked for. The
    // track files' full paths are kept in trackFiles_ on the way, in the order of the songs.
    QStringList names{QStringLiteral("disc.toc")};
    if (request.image) names << QString::fromUtf8(cdstage::kImageName) << QStringLiteral("disc.cue");
    trackFiles_.clear();
    for (int i = 0; i < request.songs.size(); ++i) {
        names << Utf8(cdstage::TrackFileName(
            i + 1, TrackTitleOf(request.songs[i], request.id3Charset).title.toStdString()));
        trackFiles_ << QDir(request.folder).filePath(names.back());
    }
    if (QFileInfo(request.folder).isDir()) {
        // Done before the names are looked up, so a file this removes no longer counts as taken.
        RemoveLeftoversOfEndedProcesses(request.folder);
        for (const QString &name : names)
            if (QFileInfo::exists(QDir(request.folder).filePath(name))) taken << name;
    }
    if (!taken.isEmpty())
        return Fail(QCoreApplication::translate(
                        "DiscMaker", "資料夾 %1 裡已經有下列檔案, 不會取代它們; 請選另一個資料夾:\n%2")
                        .arg(QDir::toNativeSeparators(request.folder), taken.join(u'\n')));
    // folderMade_ records that the folder is this disc's own making. CleanUp removes the folder on
    // that condition, so one that was there before stays even if it is empty.
    if (!QFileInfo(request.folder).isDir()) {
        if (!QDir().mkpath(request.folder))
            return Fail(QCoreApplication::translate("DiscMaker", "無法建立資料夾 %1。")
                            .arg(QDir::toNativeSeparators(request.folder)));
        folderMade_ = true;
    }
    workers_ = std::make_unique<ConversionWorkers>(workerProgram_, workerArguments_);
    // The first pass is the first half of the progress, the second the rest but the last tenth.
    connect(workers_.get(), &ConversionWorkers::progressed, this, [this] {
        const ParallelBatch *batch = workers_->Batch();
        // Example: half of the first pass gives 225, half of the second 450 + 225 = 675.
        // TracksWritten then reports 900.
        emit progressed(batch->StatusText(workers_->ElapsedMs()),
                        (writing_ ? 450 : 0) + int(batch->Fraction() * 450));
    });
    // Queued because WorkersDone can destroy workers_: called directly, it would delete the sender
    // while that is still emitting its signal.
    connect(workers_.get(), &ConversionWorkers::finished, this, &DiscMaker::WorkersDone,
            Qt::QueuedConnection);
    workers_->CountDisc(request.songs, trackFiles_, concurrency, request.loudness);
}

// Ends both passes; writing_ tells which one. One song that failed or was not started is enough to
// give up the disc.
void DiscMaker::WorkersDone() {
    // The call was queued, so Stop may have run in between and taken the workers away.
    if (!running_ || !workers_) return;
    BatchReport report;
    // The report is a local object filled from the batch, which is why it can still be read after
    // workers_ is reset.
    workers_->Batch()->FillReport(report);
    if (!report.Clean()) {
        workers_.reset();
        QStringList lines = report.Failures();
        // The reason for an early end goes first, then the failures, then the songs that were not
        // started.
        if (report.EndedEarly()) lines.prepend(report.EndedBecause());
        if (report.EndedEarly() || !report.NotStarted().isEmpty()) lines << report.NotStarted();
        return Fail(QCoreApplication::translate("DiscMaker", "下列歌曲無法轉成 CD 音訊, 光碟沒有製作:\n%1")
                        .arg(lines.join(u'\n')));
    }
    if (writing_) return TracksWritten(report);
    Counted();
}

// Every song counted: the disc is planned on their exact lengths and checked, and its files are
// made at their final size off the window's thread.
void DiscMaker::Counted() {
    std::vector<cdstage::DiscTrackSource> sources;
    for (int i = 0; i < request_.songs.size(); ++i) {
        const TrackTitle name = TrackTitleOf(request_.songs[i], request_.id3Charset);
        const auto counted = workers_->CdFrames().find(i);
        // A song without a count gives 0 frames. The lower bound matters because -1 stands for
        // "not counted" and would become an enormous length when made unsigned.
        const quint64 frames =
            counted == workers_->CdFrames().end() ? 0 : quint64(std::max<qint64>(0, counted->second));
        sources.push_back({name.title.toStdString(), name.performer.toStdString(), frames});
    }
    cdstage::DiscSettings settings;
    settings.gapSeconds = request_.gapSeconds;
    settings.capacityMinutes = request_.capacityMinutes;
    settings.albumTitle = request_.albumTitle.trimmed().toStdString();
    settings.albumPerformer = request_.albumPerformer.trimmed().toStdString();
    // Kept as a member because the thread that makes the files, FilesMade and TracksWritten go on
    // using it; CleanUp drops it.
    plan_ = std::make_unique<cdstage::DiscPlan>(cdstage::PlanDisc(sources, settings));
    const cdstage::DiscPlan &plan = *plan_;
    if (!plan.Ok()) {
        workers_.reset();
        // The message is put together before Fail is entered, since Fail's clean-up destroys the
        // plan that the reference points to.
        return Fail(QCoreApplication::translate("DiscMaker", "%1\n光碟沒有製作。")
                        .arg(Refusal(plan, sources, request_.capacityMinutes)));
    }

    // The success is prepared here, where the plan is at hand, but held back in pending_. It
    // reaches outcome_ in Written, so a failure or a stop on the way does not report a made disc.
    pending_ = DiscOutcome();
    pending_.made = true;
    for (const cdstage::PlannedTrack &track : plan.tracks)
        pending_.trackFiles << QDir(request_.folder).filePath(Utf8(track.fileName));
    pending_.tocFile = QDir(request_.folder).filePath(QStringLiteral("disc.toc"));
    QStringList lines;
    lines << QCoreApplication::translate("DiscMaker", "已經完成 CD 光碟資料夾 %1")
                 .arg(QDir::toNativeSeparators(request_.folder));
    const int tracks = int(plan.tracks.size());
    const QString length =
        Duration(plan.programFrames + cdstage::kLeadPregapSectors * cdstage::kSectorFrames);
    const QString capacity = QString::number(request_.capacityMinutes);
    // Three wordings: with gaps between the songs, gapless with nothing added, and gapless with
    // short tracks padded. The last must not claim that no silence was inserted, as the notes
    // after it tell where it was.
    if (!plan.gapless)
        lines << QCoreApplication::translate(
                     "DiscMaker", "%n 首歌曲, 光碟上共 %1 (%2 分鐘的光碟), 曲間空白 %3 秒。", nullptr, tracks)
                     .arg(length, capacity, QString::number(request_.gapSeconds));
    else if (ShortTrackNotes(plan).isEmpty())
        lines << QCoreApplication::translate(
                     "DiscMaker",
                     "%n 首歌曲, 光碟上共 %1 (%2 分鐘的光碟), 歌曲緊接 (無間隙), 沒有插入任何靜音。", nullptr,
                     tracks)
                     .arg(length, capacity);
    else
        lines << QCoreApplication::translate("DiscMaker",
                                             "%n 首歌曲, 光碟上共 %1 (%2 分鐘的光碟), 歌曲緊接 (無間隙)。",
                                             nullptr, tracks)
                     .arg(length, capacity);
    lines << ShortTrackNotes(plan);
    if (plan.gapless) {
        // Each boundary's shift: later (+) when the track's first samples went to the one
        // before, earlier (-) when it took the end of the one before.
        QStringList shifts;
        // Starts at the second track, because a boundary lies between a track and the one before
        // it.
        for (size_t i = 1; i < plan.tracks.size(); ++i) {
            const qint64 shift = plan.tracks[i].startShift;
            if (shift == 0) continue; // already on a sector boundary: nothing to say
            // A negative number brings its own minus sign, so only the plus is added. At 44100
            // frames a second a shift of 294 shows as +294 samples and 6.67 ms, one of -147 as
            // -147 and -3.33 ms.
            const QString sign = shift >= 0 ? QStringLiteral("+") : QString();
            shifts << QCoreApplication::translate("DiscMaker", "%1|%2: %3 個樣本 (%4 毫秒)")
                          .arg(plan.tracks[i - 1].number, 2, 10, QLatin1Char('0'))
                          .arg(plan.tracks[i].number, 2, 10, QLatin1Char('0'))
                          .arg(sign + QString::number(shift),
                               QString::number(double(shift) * 1000.0 / cdstage::kCdRate, 'f', 2));
        }
        if (!shifts.isEmpty())
            lines << QCoreApplication::translate("DiscMaker", "音軌分界移到最近的磁區邊界:\n%1")
                         .arg(shifts.join(u'\n'));
    }
    lines << (request_.image ? QCoreApplication::translate(
                                   "DiscMaker", "檔案: %n 個音軌 WAV 檔、disc.toc、disc.wav 與 disc.cue",
                                   nullptr, tracks)
                             : QCoreApplication::translate("DiscMaker", "檔案: %n 個音軌 WAV 檔、disc.toc",
                                                           nullptr, tracks));
    pending_.message = lines.join(u'\n');

    // Copied into locals so that the thread captures the values themselves. It still reads plan_
    // through this, which holds because Stop joins the thread before CleanUp drops the plan.
    const bool image = request_.image;
    const std::string folder = Native(request_.folder);
    OffThread(
        [this, image, folder] {
            cdstage::DiscOutputOptions options;
            options.image = image;
            // cdrskin refuses a sheet that starts with a byte-order mark; the sheet is for burners.
            options.cue.byteOrderMark = false;
            // If the constructor throws, files_ stays empty and OffThread keeps the error text,
            // which FilesMade looks at first.
            files_ = std::make_unique<cdstage::DiscFiles>(*plan_, folder, options);
        },
        &DiscMaker::FilesMade);
}

// The disc's files are there at their final size: the workers write each song into its places.
void DiscMaker::FilesMade() {
    // writeError_ can be read without a lock here: OffThread joined the thread that sets it before
    // calling this method.
    if (!writeError_.isEmpty()) {
        workers_.reset();
        // A full disk shows here, as the files take their full size: said as a batch says it.
        qint64 bytes = 0;
        // Adds up what the files need: a header each and 4 bytes a frame, for two channels of 16
        // bits. A track of four minutes has 10584000 frames and so 42336000 bytes of audio. The
        // image holds the whole program once more and is added when it was asked for.
        for (const cdstage::PlannedTrack &track : plan_->tracks)
            bytes += qint64(cdstage::kWavHeaderBytes + track.Frames() * 4);
        if (request_.image) bytes += qint64(cdstage::kWavHeaderBytes + plan_->programFrames * 4);
        // The first track file stands for the folder; there is one, as Start refuses an empty
        // list. A code of 0 names no cause, and then the thread's error text is shown alone.
        const int code = DiagnoseWavFailure(trackFiles_.front(), bytes);
        const QString why =
            code != 0 ? WavFailureReason(code) + QStringLiteral(" (") + writeError_ + u')' : writeError_;
        return Fail(QCoreApplication::translate("DiscMaker", "無法寫入光碟資料夾 %1: %2\n光碟沒有製作。")
                        .arg(QDir::toNativeSeparators(request_.folder), why));
    }
    // One placement a track, in the order of the plan.
    std::vector<cdstage::SourcePlacement> placements;
    for (size_t i = 0; i < plan_->tracks.size(); ++i)
        placements.push_back(files_->Placement(i));
    // Set before the second pass starts, as its progress is counted from 450 and its end must lead
    // WorkersDone to TracksWritten instead of planning again.
    writing_ = true;
    workers_->WriteDisc(placements);
}

// Every song written into its places: the loudness said with the disc, the files put in place
// off the window's thread (their sync takes a while).
void DiscMaker::TracksWritten(const BatchReport &report) {
    // The tracks' loudness, gain, peak and clipped samples (with matching off, the songs the
    // engine clipped), said with the disc as a batch says them.
    if (!report.LoudnessLines().isEmpty()) {
        QStringList lines = report.LoudnessLines();
        // The album's loudness is held by the workers, so it has to be read before they are reset
        // below. The report belongs to WorkersDone and outlasts them.
        if (workers_->AlbumLoudness()) lines << FormatAlbumLoudnessLine(*workers_->AlbumLoudness());
        pending_.message +=
            (request_.loudness.mode != loudness::Mode::Off
                 ? QCoreApplication::translate("DiscMaker",
                                               "\n音量 (原曲響度, 增益, 輸出峰值, 削波的取樣數):\n%1")
                 : QCoreApplication::translate(
                       "DiscMaker", "\n下列歌曲有取樣因為超過滿刻度而被削波 (「音量一致」可以避免):\n%1"))
                .arg(lines.join(u'\n'));
    }
    // The workers are finished with before the tracks are marked as delivered and Finish is called
    // on the files.
    workers_.reset();
    for (size_t i = 0; i < plan_->tracks.size(); ++i)
        files_->Delivered(i);
    emit progressed(QCoreApplication::translate("DiscMaker", "正在寫入光碟資料夾 %1")
                        .arg(QDir::toNativeSeparators(request_.folder)),
                    900);
    // Finish returns the plan's notes with its own after them, so a longer list is the sign that
    // something was left out of the TOC: with 2 notes in the plan, a third is new.
    const size_t planNotes = plan_->notes.size();
    OffThread(
        [this, planNotes] {
            const std::vector<std::string> notes = files_->Finish();
            // The notes after the plan's are the TOC's: CD-TEXT, or one of its fields, left out.
            if (notes.size() > planNotes) {
                // What was carried tells what is missing: titles carried means the performers were
                // left out, performers carried means the titles were, and neither means there is
                // no CD-TEXT. The notes are gathered on the thread and read in Written after the
                // join.
                const cdstage::CdTextCarried carried = cdstage::CdTextOf(*plan_);
                if (carried.titles)
                    writeNotes_ << QCoreApplication::translate(
                        "DiscMaker", "有些演出者不是 ISO-8859-1 文字 (例如中文), 所以 disc.toc 的 CD-TEXT "
                                     "只有曲名, 沒有演出者。");
                else if (carried.performers)
                    writeNotes_ << QCoreApplication::translate(
                        "DiscMaker", "有些曲名不是 ISO-8859-1 文字 (例如中文), 所以 disc.toc 的 CD-TEXT "
                                     "只有演出者, 沒有曲名。");
                else
                    writeNotes_ << QCoreApplication::translate(
                        "DiscMaker", "有些曲名不是 ISO-8859-1 文字 (例如中文), 所以 disc.toc 不含 CD-TEXT。");
            }
        },
        &DiscMaker::Written);
}

// Runs the work on a thread of its own and then calls the given method on this object's thread.
// One piece of work at a time: assigning to writer_ while it is still joinable would end the
// program.
void DiscMaker::OffThread(std::function<void()> work, void (DiscMaker::*then)()) {
    writeError_.clear();
    writer_ = std::thread([this, work = std::move(work), then] {
        // An exception that leaves a thread's function ends the program, so its text is stored for
        // the next step to report. That step is called in either case and has to check writeError_
        // itself.
        try {
            work();
        } catch (const std::exception &error) {
            writeError_ = Utf8(error.what());
        }
        // Posted to this object's event loop, so the next step runs there and not on the writer
        // thread.
        QMetaObject::invokeMethod(
            this,
            [this, then] {
                if (!writer_.joinable()) return; // stopped, and ended there
                // Joined before the next step, which may read what the thread wrote or start
                // another one through OffThread. The wait is short, as posting this call was the
                // thread's last act.
                writer_.join();
                (this->*then)();
            },
            Qt::QueuedConnection);
    });
}

void DiscMaker::Written() {
    if (!writeError_.isEmpty())
        return Fail(QCoreApplication::translate("DiscMaker", "無法寫入光碟資料夾 %1: %2\n光碟沒有製作。")
                        .arg(QDir::toNativeSeparators(request_.folder), writeError_));
    // From here the disc counts as made. The notes are added before CleanUp, which clears the
    // list.
    outcome_ = pending_;
    if (!writeNotes_.isEmpty()) outcome_.message += u'\n' + writeNotes_.join(u'\n');
    writeNotes_.clear();
    // Cleared so that CleanUp does not try to remove the folder.
    folderMade_ = false; // the folder holds the disc now
    CleanUp();
    End();
}

// Does nothing when no disc is being made, so Start and the destructor can call it without asking.
// Otherwise it returns after the workers and the thread have ended, and finished is emitted with
// an outcome marked as stopped.
void DiscMaker::Stop() {
    if (!running_) return;
    if (workers_) {
        workers_->Stop();
        workers_.reset();
    }
    // Making the files and putting them in place are short and not cut off: waited for, and
    // files not put in place go below.
    if (writer_.joinable()) writer_.join();
    outcome_ = DiscOutcome();
    outcome_.stopped = true;
    outcome_.message = QCoreApplication::translate("DiscMaker", "已經停止製作 CD 光碟, 沒有寫入任何檔案。");
    CleanUp();
    End();
}

// The one way out for a disc that cannot be made. It does not touch the workers or the thread, so
// callers reset workers_ first if it exists, and the thread is joined by the time a step can fail.
void DiscMaker::Fail(const QString &message) {
    outcome_ = DiscOutcome();
    outcome_.message = message;
    CleanUp();
    End();
}

void DiscMaker::CleanUp() {
    // Goes first, because the folder can be removed only once the files left in it are gone.
    files_.reset(); // the disc's files not put in place go
    plan_.reset();
    writeNotes_.clear();
    if (folderMade_) QDir().rmdir(request_.folder); // only when empty: nothing else is taken away
    folderMade_ = false;
}

// running_ is cleared before the signal, so a receiver that calls Stop or Start from its slot does
// not find this disc still running.
void DiscMaker::End() {
    running_ = false;
    emit finished();
}

} // namespace kestrel
