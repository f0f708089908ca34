// SPDX-License-Identifier: MIT
// Loudness matching in Kestrel's batch, with the real kestrel-worker on MP3 files made by sox and
// lame, measured from outside by ffmpeg's ebur128 filter: each song at the target (Track), the
// differences between songs kept and the whole at the target (Album), no sample at full scale,
// the table in the completion message, the loudness fields passing between batch and worker, and
// a song the album's first pass cannot read.
#include "kestrel_fixture.h"
#include "loudness_test_support.h"
#include "songlist/batch_report.h"
#include "songlist/conversion_workers.h"
#include "songlist/convert_worker_protocol.h"
#include "songlist/disc_maker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <tuple>

using namespace kestrel;

namespace {

// Checks loudness matching by following songs from synthesis to the finished WAV file. MakeSong
// produces the MP3 files, Convert runs a batch over them with this target, and Loudness and
// AnySampleAtFullScale then judge the written files, independently of what the batch reports.
// Reports and album figures are read from the workers after Convert has returned. The disc test
// goes through DiscMaker instead, and the field test only encodes and decodes messages without
// starting a worker. Each case works in a temporary folder of its own, since the songs and WAV
// files reuse the same names.
constexpr double kTarget = -18.0;

// A six-second MP3 of sox's `synth` effect.
bool MakeSong(const QString &mp3, const QString &synth) {
    const QString wav = mp3 + QStringLiteral(".source.wav");
    // A shell runs this, for the sake of "&&" and the redirection. `synth` stands unquoted so that
    // it splits into several sox arguments, while the paths are quoted. Passing all three texts to
    // one arg() call fills them in together, so a "%1" inside a path would not be replaced again.
    const bool made =
        loudness_test::Shell(QStringLiteral("sox -R -n -r 44100 -c 2 -b 16 '%1' synth 6 %2 2>/dev/null && "
                                            "lame --quiet -b 160 '%1' '%3'")
                                 .arg(wav, synth, mp3)
                                 .toStdString());
    QFile::remove(wav);
    return made;
}

// No samples counts as true, so that a missing or unreadable WAV file fails the callers, which all
// require false.
bool AnySampleAtFullScale(const QString &wav) {
    const std::vector<int16_t> samples = loudness_test::ReadWav16(wav.toStdString());
    return samples.empty() ||
           std::any_of(samples.begin(), samples.end(), [](int16_t s) { return s == 32767 || s == -32768; });
}

// NAN when ffmpeg gives no measurement. Any comparison with NAN is false, so the callers' "within
// 0.3" checks fail rather than pass on a missing figure.
double Loudness(const QString &wav) {
    const auto meter = loudness_test::MeasureWithFfmpeg(wav.toStdString());
    return meter ? meter->integratedLufs : NAN;
}

} // namespace

// Makes the enum a metatype so that a QTest data table can hold it as a column. The CD format
// table stores the mode as an int instead.
Q_DECLARE_METATYPE(loudness::Mode)

class LoudnessBatchTest : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this before each test function and again for each data row, so every row gets
    // its own folder, and a missing tool skips the case before its body runs.
    void init();
    void loudnessFieldsPassUnchanged();
    void trackBringsEverySongToTheTarget();
    void albumKeepsTheDifferences();
    void reportedPeakIsTheOutputsTruePeak_data();
    void reportedPeakIsTheOutputsTruePeak();
    void withCdFormatTheCdAudioIsMatched_data();
    void withCdFormatTheCdAudioIsMatched();
    void discFolderTracksAreMatched();
    void aSongThatCannotBeMeasuredFailsAlone();
    void withTheOptionOffClippedSamplesAreCountedWithTheHint();

private:
    // Runs the batch over `songs` into the folder; false when it did not finish in time.
    bool Convert(ConversionWorkers &workers, const QStringList &songs, loudness::Mode mode,
                 int concurrency = 2, bool cdFormat = false);
    QStringList ThreeLevels();

    // Owns the folder of the current case. Replacing it in init() deletes the previous folder with
    // all its songs and WAV files.
    std::unique_ptr<QTemporaryDir> dir_;
};

void LoudnessBatchTest::init() {
    if (!test::EngineAvailable()) QSKIP("libquiver2.so is not built");
    for (const char *tool : {"sox", "lame", "ffmpeg"})
        if (!loudness_test::HaveTool(tool)) QSKIP("sox, lame or ffmpeg is not installed");
    // Nothing from an earlier case can be mistaken for a result of this one, although the file
    // names repeat.
    dir_ = std::make_unique<QTemporaryDir>();
}

QStringList LoudnessBatchTest::ThreeLevels() {
    QStringList songs;
    // "gain -n" normalises the peak to the given level, so the three songs lie 12 dB apart: -3,
    // -15 and -27 dBFS. That puts them on both sides of the target, and matching has to lower some
    // and raise others.
    for (const auto &[name, level] : {std::pair{"loud", -3}, {"middle", -15}, {"soft", -27}}) {
        const QString song = dir_->filePath(QString::fromLatin1(name) + ".mp3");
        // An empty list stands for failure, which is why the callers check for three songs before
        // going on.
        if (!MakeSong(song, QStringLiteral("pinknoise gain -n %1").arg(level))) return {};
        songs << song;
    }
    return songs;
}

// True says that the batch came to an end within 60 seconds, not that its songs were converted;
// callers read that from the report. Each WAV file lands beside its song, so converting the same
// songs again uses the same WAV names.
bool LoudnessBatchTest::Convert(ConversionWorkers &workers, const QStringList &songs, loudness::Mode mode,
                                int concurrency, bool cdFormat) {
    QStringList wavs;
    for (const QString &song : songs)
        wavs << song.chopped(4) + ".wav";
    loudness::Settings matching;
    matching.mode = mode;
    matching.targetLufs = kTarget;
    bool finished = false;
    QObject::connect(&workers, &ConversionWorkers::finished, [&finished] { finished = true; });
    workers.Run(songs, wavs, concurrency, cdFormat, matching);
    return finished || test::WaitFor([&finished] { return finished; }, 60000);
}

// Sends a job and two events through their encoders and decoders and compares the fields. Most
// values are halves, quarters or eighths, which a double holds exactly, so a difference points to
// the encoding and not to the choice of number.
void LoudnessBatchTest::loudnessFieldsPassUnchanged() {
    ConversionJob job{4, "/m/a.mp3", "/w/a.wav", {}};
    job.loudness.step = LoudnessJob::Step::Convert;
    job.loudness.settings.mode = loudness::Mode::Album;
    job.loudness.settings.targetLufs = -16.5;
    loudness::TrackGain gain;
    gain.gainDb = -3.25;
    gain.loudnessLufs = -INFINITY; // a silent song
    gain.peakDbfs = -1.5;
    gain.truePeak = true;
    gain.capped = true;
    gain.silent = true;
    job.loudness.albumGain = gain;
    // The decoder is given the encoded message without its last byte; the events below are treated
    // likewise.
    const std::optional<ConversionJob> back = DecodeJob(EncodeJob(job).chopped(1));
    QVERIFY(back);
    QCOMPARE(int(back->loudness.step), int(LoudnessJob::Step::Convert));
    QCOMPARE(int(back->loudness.settings.mode), int(loudness::Mode::Album));
    QCOMPARE(back->loudness.settings.targetLufs, -16.5);
    QVERIFY(back->loudness.albumGain);
    QCOMPARE(back->loudness.albumGain->gainDb, -3.25);
    QVERIFY(std::isinf(back->loudness.albumGain->loudnessLufs));
    QVERIFY(back->loudness.albumGain->truePeak && back->loudness.albumGain->capped &&
            back->loudness.albumGain->silent);
    // A job without the option has no loudness step.
    QCOMPARE(int(DecodeJob(EncodeJob({1, "/a.mp3", "/a.wav", {}}).chopped(1))->loudness.step),
             int(LoudnessJob::Step::None));

    WorkerEvent measured;
    measured.kind = WorkerEvent::Kind::LoudnessMeasured;
    measured.song = 2;
    measured.loudnessMeasurement.track.loudnessLufs = -21.25;
    // Both peaks are above 1.0 on purpose: decoded MP3 audio can go past full scale, and the
    // message must not limit the figure on its way.
    measured.loudnessMeasurement.track.samplePeak = 1.125;
    measured.loudnessMeasurement.track.truePeak = 1.25;
    // Six seconds at 44100 Hz: 6 * 44100 = 264600.
    measured.loudnessMeasurement.track.frames = 264600;
    measured.loudnessMeasurement.blocks = {0.5, 1e-9, 0.0};
    const std::optional<WorkerEvent> event = DecodeEvent(EncodeEvent(measured).chopped(1));
    QVERIFY(event);
    QCOMPARE(int(event->kind), int(WorkerEvent::Kind::LoudnessMeasured));
    QCOMPARE(event->loudnessMeasurement.track.loudnessLufs, -21.25);
    QCOMPARE(event->loudnessMeasurement.track.samplePeak, 1.125);
    // If the optional value were lost in passing, 0 would be compared with 1.25 and the check
    // would fail instead of reading an empty optional.
    QCOMPARE(event->loudnessMeasurement.track.truePeak.value_or(0), 1.25);
    QCOMPARE(event->loudnessMeasurement.track.frames, 264600);
    // Vectors are compared with ==, without the tolerance QCOMPARE allows for single doubles, so
    // 1e-9 must come back to the last bit.
    QCOMPARE(event->loudnessMeasurement.blocks, (std::vector<double>{0.5, 1e-9, 0.0}));

    WorkerEvent converted;
    converted.kind = WorkerEvent::Kind::Converted;
    converted.loudnessGain = gain;
    converted.loudnessClipped = 0;
    const std::optional<WorkerEvent> done = DecodeEvent(EncodeEvent(converted).chopped(1));
    QVERIFY(done && done->loudnessGain);
    QCOMPARE(done->loudnessGain->peakDbfs, -1.5);
}

void LoudnessBatchTest::trackBringsEverySongToTheTarget() {
    QStringList songs = ThreeLevels();
    QCOMPARE(songs.size(), 3);
    // A loud master that goes over full scale once decoded.
    const QString master = dir_->filePath("master.mp3");
    // compand lifts the middle levels (-30 dB in, -10 dB out) and holds the top down, which makes
    // the song dense. "gain -n 0" then puts the peak right at full scale, leaving no room for the
    // overshoot that lossy coding adds.
    QVERIFY(MakeSong(master, QStringLiteral("pinknoise compand 0.01,0.1 -60,-60,-30,-10,0,-3 gain -n 0")));
    songs << master;
    ConversionWorkers workers(test::EngineFolder() + "kestrel-worker", {"--engine", test::EngineFolder()});
    // One worker as with 同時轉檔數 1, and several.
    for (const int concurrency : {1, 3}) {
        QVERIFY(Convert(workers, songs, loudness::Mode::Track, concurrency));
        BatchReport report;
        workers.Batch()->FillReport(report);
        QVERIFY2(report.Clean(), qPrintable(report.Text()));
        // One line for each song, the count depending on neither its level nor the number of
        // workers.
        QCOMPARE(report.LoudnessLines().size(), songs.size());
        QVERIFY2(report.Text().contains(QStringLiteral("削波 0")), qPrintable(report.Text()));
        for (const QString &song : songs) {
            const QString wav = song.chopped(4) + ".wav";
            // The clip count above is matched anywhere in the text, so each file is also checked
            // by its own samples.
            QVERIFY2(!AnySampleAtFullScale(wav), qPrintable(wav));
            const double lufs = Loudness(wav);
            // With the target at -18, this accepts -18.3 to -17.7 LUFS.
            QVERIFY2(std::fabs(lufs - kTarget) <= 0.3,
                     qPrintable(QStringLiteral("%1: %2 LUFS").arg(wav).arg(lufs)));
        }
    }
}

void LoudnessBatchTest::albumKeepsTheDifferences() {
    const QStringList songs = ThreeLevels();
    QCOMPARE(songs.size(), 3);
    ConversionWorkers workers(test::EngineFolder() + "kestrel-worker", {"--engine", test::EngineFolder()});
    // The differences as they are, from the conversion without the option.
    QVERIFY(Convert(workers, songs, loudness::Mode::Off));
    // A batch without matching must leave no album figures behind.
    QVERIFY(!workers.AlbumLoudness());
    QList<double> before;
    // Has to be measured now, because the album run below writes to the same WAV names.
    for (const QString &song : songs)
        before << Loudness(song.chopped(4) + ".wav");

    QVERIFY(Convert(workers, songs, loudness::Mode::Album));
    QVERIFY(workers.AlbumLoudness());
    // One gain for the whole album is what keeps the differences between songs: each file has to
    // move by this same amount.
    const double gain = workers.AlbumLoudness()->albumGainDb;
    BatchReport report;
    workers.Batch()->FillReport(report);
    // The album line does not come with FillReport but is set from the workers' figures, and it
    // must be there before the text is searched for it.
    report.SetAlbumLoudness(FormatAlbumLoudnessLine(*workers.AlbumLoudness()));
    QVERIFY2(report.Clean(), qPrintable(report.Text()));
    QVERIFY2(report.Text().contains(QStringLiteral("整張專輯")), qPrintable(report.Text()));
    QString joined = QStringLiteral("sox");
    for (int k = 0; k < songs.size(); ++k) {
        const QString wav = songs[k].chopped(4) + ".wav";
        QVERIFY(!AnySampleAtFullScale(wav));
        const double difference = Loudness(wav) - before[k];
        // Were the gain -6.0 dB, each song would have to end between 5.9 and 6.1 dB below its
        // first conversion.
        QVERIFY2(std::fabs(difference - gain) <= 0.1,
                 qPrintable(QStringLiteral("%1: %2 dB against %3").arg(wav).arg(difference).arg(gain)));
        joined += QStringLiteral(" '%1'").arg(wav);
    }
    // The songs one after another, as one programme, are at the target.
    const QString album = dir_->filePath("album.wav");
    // Given several inputs and one output, sox writes them one after another. The joined file has
    // to be measured as a whole because integrated loudness is gated, so it is not the average of
    // the songs' own figures.
    QVERIFY(loudness_test::Shell((joined + QStringLiteral(" '%1'").arg(album)).toStdString()));
    const double lufs = Loudness(album);
    QVERIFY2(std::fabs(lufs - kTarget) <= 0.3, qPrintable(QStringLiteral("album: %1 LUFS").arg(lufs)));
}

void LoudnessBatchTest::reportedPeakIsTheOutputsTruePeak_data() {
    QTest::addColumn<loudness::Mode>("mode");
    QTest::newRow("per song") << loudness::Mode::Track;
    QTest::newRow("album") << loudness::Mode::Album;
}

// The peak the completion message gives is what the written file holds, the gain applied, as a
// true peak in both modes: ffmpeg's ebur128 over each WAV file agrees. The soft song is raised
// by some 9 dB, so the source's own peak would be far off.
void LoudnessBatchTest::reportedPeakIsTheOutputsTruePeak() {
    QFETCH(loudness::Mode, mode);
    const QStringList songs = ThreeLevels();
    QCOMPARE(songs.size(), 3);
    ConversionWorkers workers(test::EngineFolder() + "kestrel-worker", {"--engine", test::EngineFolder()});
    QVERIFY(Convert(workers, songs, mode));
    BatchReport report;
    workers.Batch()->FillReport(report);
    QVERIFY2(report.Clean(), qPrintable(report.Text()));
    // Captures the signed number, "-1.0" from "輸出峰值 -1.0 dBTP". The unit is part of the pattern,
    // so a peak reported in any other unit does not match.
    static const QRegularExpression peak(QStringLiteral("輸出峰值 (-?[0-9.]+) dBTP"));
    for (const QString &song : songs) {
        const QString name = QFileInfo(song).fileName();
        // The colon and space tie the name to the start of a song's entry. Exactly one line must
        // remain, or lines[0] could belong to something else.
        const QStringList lines = report.LoudnessLines().filter(name + QStringLiteral(": "));
        QCOMPARE(lines.size(), 1);
        const QRegularExpressionMatch said = peak.match(lines[0]);
        QVERIFY2(said.hasMatch(), qPrintable(lines[0]));
        const auto meter = loudness_test::MeasureWithFfmpeg((song.chopped(4) + ".wav").toStdString());
        QVERIFY(meter);
        // Both figures come rounded to a tenth of a decibel (0.1 between them at the most) and the
        // two meters oversample differently (about 0.1 more); the source's own peak would be some
        // 9 dB off.
        QVERIFY2(
            std::fabs(said.captured(1).toDouble() - meter->truePeakDbfs) <= 0.25,
            qPrintable(QStringLiteral("%1 against ffmpeg's %2 dBTP").arg(lines[0]).arg(meter->truePeakDbfs)));
    }
}

void LoudnessBatchTest::withCdFormatTheCdAudioIsMatched_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("track") << int(loudness::Mode::Track);
    QTest::newRow("album") << int(loudness::Mode::Album);
}

// Both options at once: the gained samples go through the CD stage (resampled and dithered from
// a 48 kHz mono song), and the CD files are matched as the plain ones are.
void LoudnessBatchTest::withCdFormatTheCdAudioIsMatched() {
    QFETCH(int, mode);
    QStringList songs;
    for (const auto &[name, level, rate, channels] :
         {std::tuple{"loud48k", -3, 48000, 1}, {"soft44k", -20, 44100, 2}}) {
        const QString song = dir_->filePath(QString::fromLatin1(name) + ".mp3");
        const QString wav = song + ".source.wav";
        // MakeSong is fixed at 44100 Hz stereo, so the command is written out here with rate and
        // channels of its own. Chained arg() calls fill the lowest remaining number each time,
        // which makes their order matter: rate, channels, WAV, level, song.
        QVERIFY(
            loudness_test::Shell(QStringLiteral("sox -R -n -r %1 -c %2 -b 16 '%3' synth 6 pinknoise gain -n %4 "
                                                "2>/dev/null && lame --quiet -b 128 '%3' '%5'")
                                     .arg(rate)
                                     .arg(channels)
                                     .arg(wav)
                                     .arg(level)
                                     .arg(song)
                                     .toStdString()));
        QFile::remove(wav);
        songs << song;
    }
    ConversionWorkers workers(test::EngineFolder() + "kestrel-worker", {"--engine", test::EngineFolder()});
    QList<double> before;
    if (mode == int(loudness::Mode::Album)) {
        // The baseline is made in CD format too. Whatever resampling and the change from mono to
        // stereo do to the measured loudness is then in both sets of figures, leaving only the
        // matching to compare.
        QVERIFY(Convert(workers, songs, loudness::Mode::Off, 2, true));
        for (const QString &song : songs)
            before << Loudness(song.chopped(4) + ".wav");
    }
    QVERIFY(Convert(workers, songs, loudness::Mode(mode), 2, true));
    BatchReport report;
    workers.Batch()->FillReport(report);
    QVERIFY2(report.Clean(), qPrintable(report.Text()));
    QList<double> after;
    for (const QString &song : songs) {
        const QString wav = song.chopped(4) + ".wav";
        const test::WaveFacts facts = test::ReadWave(wav);
        // ReadWave also checks the size fields, so a file cut short fails here before its loudness
        // is measured.
        QVERIFY2(facts.valid && facts.rate == 44100 && facts.channels == 2 && facts.bitsPerSample == 16,
                 qPrintable(wav));
        QVERIFY2(!AnySampleAtFullScale(wav), qPrintable(wav));
        after << Loudness(wav);
    }
    if (mode == int(loudness::Mode::Track)) {
        for (const double lufs : after)
            QVERIFY2(std::fabs(lufs - kTarget) <= 0.3, qPrintable(QString::number(lufs)));
    } else {
        // A common gain cancels out in the subtraction, so its value is not needed. If the songs
        // were 17.0 dB apart before, they must be between 16.9 and 17.1 dB apart afterwards.
        QVERIFY2(std::fabs((after[0] - after[1]) - (before[0] - before[1])) <= 0.1,
                 qPrintable(QStringLiteral("%1 %2 against %3 %4")
                                .arg(after[0])
                                .arg(after[1])
                                .arg(before[0])
                                .arg(before[1])));
    }
}

// "製作 CD 光碟" with 每首歌: every track file of the disc at the target, the table in the message.
void LoudnessBatchTest::discFolderTracksAreMatched() {
    QStringList songs;
    // One song above the target and one below, so that a disc made without matching could not
    // pass.
    for (const auto &[name, level] : {std::pair{"a loud", -3}, {"b soft", -24}}) {
        const QString song = dir_->filePath(QString::fromLatin1(name) + ".mp3");
        QVERIFY(MakeSong(song, QStringLiteral("pinknoise gain -n %1").arg(level)));
        songs << song;
    }
    DiscMaker maker(test::EngineFolder() + "kestrel-worker", {"--engine", test::EngineFolder()});
    DiscRequest request;
    request.songs = songs;
    request.folder = dir_->filePath("disc");
    request.gapSeconds = 2;
    request.loudness.mode = loudness::Mode::Track;
    request.loudness.targetLufs = kTarget;
    // Set up before Start so that the signal is counted even if it comes before the wait begins.
    QSignalSpy finished(&maker, &DiscMaker::finished);
    maker.Start(request, 2);
    QVERIFY(test::WaitFor([&] { return finished.count() > 0; }, 120000));
    // The outcome's message doubles as the explanation when the disc was not made.
    QVERIFY2(maker.Outcome().made, qPrintable(maker.Outcome().message));
    QVERIFY2(maker.Outcome().message.contains(QStringLiteral("音量 (原曲響度")),
             qPrintable(maker.Outcome().message));
    // Checked before the loop, which would pass without testing anything if the list were empty.
    QCOMPARE(maker.Outcome().trackFiles.size(), 2);
    for (const QString &track : maker.Outcome().trackFiles) {
        QVERIFY2(!AnySampleAtFullScale(track), qPrintable(track));
        const double lufs = Loudness(track);
        QVERIFY2(std::fabs(lufs - kTarget) <= 0.3,
                 qPrintable(QStringLiteral("%1: %2 LUFS").arg(track).arg(lufs)));
    }
}

void LoudnessBatchTest::aSongThatCannotBeMeasuredFailsAlone() {
    QStringList songs = ThreeLevels();
    QCOMPARE(songs.size(), 3);
    const QString broken = dir_->filePath("broken.mp3");
    // The letter "x" is never the 0xFF byte an MPEG frame header begins with, so there is no frame
    // to find anywhere in these 5000 bytes.
    QVERIFY(test::WriteFile(broken, QByteArray(5000, 'x')));
    // Placed second, between good songs, so that a result credited to the wrong index would show
    // up in the report.
    songs.insert(1, broken);
    ConversionWorkers workers(test::EngineFolder() + "kestrel-worker", {"--engine", test::EngineFolder()});
    // Track and Album have to give the same outcome: one failure under the broken song's name, and
    // the other three converted.
    for (const loudness::Mode mode : {loudness::Mode::Track, loudness::Mode::Album}) {
        QVERIFY(Convert(workers, songs, mode));
        BatchReport report;
        workers.Batch()->FillReport(report);
        QCOMPARE(report.Failures().size(), 1);
        QVERIFY2(report.Failures().front().startsWith(QStringLiteral("broken.mp3: ")),
                 qPrintable(report.Text()));
        QCOMPARE(report.ConvertedSongs().size(), 3);
        // The failed song must leave neither a WAV file under its final name nor a hidden
        // temporary one in the folder.
        QVERIFY(!QFile::exists(dir_->filePath("broken.wav")));
        QVERIFY(test::HiddenFiles(dir_->path()).isEmpty());
    }
}

void LoudnessBatchTest::withTheOptionOffClippedSamplesAreCountedWithTheHint() {
    const QString master = dir_->filePath("master.mp3"), quiet = dir_->filePath("quiet.mp3");
    // The same recipe as the loud master in the track test, here without matching, so its
    // overshoot is cut off at full scale.
    QVERIFY(MakeSong(master, QStringLiteral("pinknoise compand 0.01,0.1 -60,-60,-30,-10,0,-3 gain -n 0")));
    QVERIFY(MakeSong(quiet, QStringLiteral("pinknoise gain -n -20")));
    ConversionWorkers workers(test::EngineFolder() + "kestrel-worker", {"--engine", test::EngineFolder()});
    QVERIFY(Convert(workers, {master, quiet}, loudness::Mode::Off));
    BatchReport report;
    workers.Batch()->FillReport(report);
    // Clipping alone does not make a report unclean; it is listed as advice beside a successful
    // conversion.
    QVERIFY(report.Clean());
    // Only the song that clipped is listed, with the count the WAV file holds and the hint.
    QCOMPARE(report.LoudnessLines().size(), 1);
    const std::vector<int16_t> samples = loudness_test::ReadWav16(dir_->filePath("master.wav").toStdString());
    // The expected number comes from the written file, counting both ends of the 16-bit range,
    // 32767 and -32768.
    const qint64 atFullScale =
        std::count_if(samples.begin(), samples.end(), [](int16_t s) { return s == 32767 || s == -32768; });
    // Makes sure the song really clips; with a count of 0 the comparison below would test nothing
    // of interest.
    QVERIFY(atFullScale > 0);
    QCOMPARE(report.LoudnessLines().front(),
             QStringLiteral("master.mp3: 削波 %1 (設定頁的「音量一致」可以避免削波)").arg(atFullScale));
    QVERIFY2(report.Text().contains(QStringLiteral("下列歌曲有取樣因為超過滿刻度而被削波:")),
             qPrintable(report.Text()));
}

// Runs with a QCoreApplication, so no display is needed, while WaitFor still has an event loop to
// turn.
QTEST_GUILESS_MAIN(LoudnessBatchTest)
#include "loudness_batch_test.moc"
