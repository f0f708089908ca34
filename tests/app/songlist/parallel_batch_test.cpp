// SPDX-License-Identifier: MIT
// The logic of the batch in worker processes, without a display: the lines between the batch and
// its workers, the order in which songs start, what a failure that ends the batch leaves, the
// progress weighted by duration with its time left, the setting that says how many songs convert
// at once, and one real worker process fed by hand.
#include "kestrel_fixture.h"
#include "songlist/convert_worker_protocol.h"
#include "songlist/parallel_batch.h"
#include "util/native_path.h"
#include "util/settings.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace kestrel;

// Checks converting songs in several worker processes, from the messages up to a real worker. The
// protocol tests encode a job or an event to one line and decode it again, and feed malformed
// lines to both decoders. The batch tests play the workers' part themselves: they take songs by
// index, report starts, positions and ends, and then read the progress, the status text and the
// report. The settings tests go through a real INI file in a temporary folder. The last two start
// kestrel-worker, write jobs to its standard input, close it and read events from its standard
// output; they are skipped when the engine is not built.
class ParallelBatchTest : public QObject {
    Q_OBJECT
private slots:
    void jobsPassUnchanged_data();
    void jobsPassUnchanged();
    void eventsPassUnchanged();
    void strangeLinesAreRefused_data();
    void strangeLinesAreRefused();
    void songsStartInQueueOrder();
    void failureEndsTheBatch();
    void missingFolderCountsTheSongAsNotStarted();
    void progressIsWeightedByDuration();
    void statusText();
    void durationText_data();
    void durationText();
    void conversionsAtOnceSetting_data();
    void conversionsAtOnceSetting();
    void settingIsWrittenOnlyOnceChosen();
    void workerConvertsAndReports();
    void workerReportsInTheWindowsLanguage();
};

void ParallelBatchTest::jobsPassUnchanged_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("wav");
    QTest::newRow("plain") << "/music/a.mp3"
                           << "/wav/a.wav";
    QTest::newRow("Chinese and blanks")
        << QStringLiteral("/音樂/第 1 首.mp3") << QStringLiteral("/wav/第 1 首.wav");
    // A raw line feed would end the message early and quotes would end the string, so both have to
    // be escaped on the way and restored afterwards.
    QTest::newRow("quotes, tab, line feed") << "/m/\"a\"\tb\nc.mp3"
                                            << "/w/{\"x\"}\\.wav";
    // The byte 0xBA cannot begin a UTF-8 character, so such a name has no plain text form.
    // PathFromNative turns it into a QString, and that string must come through the line
    // unchanged.
    QTest::newRow("not UTF-8") << PathFromNative("/m/\xba\x71.mp3") << PathFromNative("/w/\xba\x71.wav");
}

// A job passes with its names, and a disc track's placement with its files' bytes and its runs.
void ParallelBatchTest::jobsPassUnchanged() {
    QFETCH(QString, input);
    QFETCH(QString, wav);
    cdstage::SourcePlacement placement;
    // The numbers are chosen to overflow narrow types: 5000000000 does not fit in 32 bits, and the
    // inode below lies above 2^63, where neither a signed 64-bit integer nor a double holds it
    // exactly.
    placement.frames = 5000000000;
    placement.files = {{NativePath(wav).toStdString() + ".1234.cd-a1B2c3", 2049, 18446744073709551557ull},
                       {"/w/disc.wav.1234.cd-z9Y8x7", 0, 12}};
    // The runs fit together: file 0 has 3000000000 frames and then 2000000000 more, the 5000000000
    // of the placement. Its second run starts at byte 44 + 12000000000, which is the first run's
    // 3000000000 frames at 4 bytes each.
    placement.runs = {{0, 44, 0, 3000000000},
                      {1, 4000000044, 0, 3000000000},
                      {0, 44 + 12000000000, 3000000000, 2000000000}};
    // The same names are sent as a plain job and as a disc job, so a placement can neither get
    // lost nor appear by itself.
    for (const bool disc : {false, true}) {
        ConversionJob sent{7, input, wav};
        if (disc) sent.disc.placement = placement;
        const QByteArray line = EncodeJob(sent);
        QVERIFY(line.endsWith('\n'));
        QCOMPARE(line.count('\n'), 1); // one line whatever the names hold
        // The decoder takes the line without its line feed, as it is left after splitting the
        // stream.
        const std::optional<ConversionJob> job = DecodeJob(line.chopped(1));
        QVERIFY(job);
        QCOMPARE(job->song, 7);
        QCOMPARE(job->input, input);
        QCOMPARE(job->wav, wav);
        QCOMPARE(job->disc.placement.has_value(), disc);
        if (!disc) continue;
        QCOMPARE(job->disc.placement->frames, placement.frames);
        // The sizes are compared before the loop: a mismatch leaves the slot here, so the index
        // below cannot run past the decoded list.
        QCOMPARE(job->disc.placement->files.size(), placement.files.size());
        for (size_t i = 0; i < placement.files.size(); ++i) {
            const cdstage::PlacedFile &got = job->disc.placement->files[i], &want = placement.files[i];
            QVERIFY(got.path == want.path && got.device == want.device && got.inode == want.inode);
        }
        QCOMPARE(job->disc.placement->runs.size(), placement.runs.size());
        for (size_t i = 0; i < placement.runs.size(); ++i) {
            const cdstage::PlacedRun &got = job->disc.placement->runs[i], &want = placement.runs[i];
            QVERIFY(got.file == want.file && got.offset == want.offset && got.first == want.first &&
                    got.frames == want.frames);
        }
    }
}

// Each event sets only the fields its kind needs, but all fields are compared, so the ones left
// out must decode to the defaults of a fresh WorkerEvent.
void ParallelBatchTest::eventsPassUnchanged() {
    WorkerEvent started;
    started.kind = WorkerEvent::Kind::Started;
    started.song = 3;
    started.lengthMs = 180000;
    started.rate = 22050;
    started.channels = 1;
    WorkerEvent position;
    position.kind = WorkerEvent::Kind::Position;
    position.song = 3;
    position.positionMs = 5000;
    WorkerEvent converted;
    converted.kind = WorkerEvent::Kind::Converted;
    WorkerEvent failed;
    failed.kind = WorkerEvent::Kind::Failed;
    // The line feed inside the message must not split the event into two lines.
    failed.message = QStringLiteral("找不到 MPEG 音訊資料\n第二行");
    WorkerEvent wavFailed;
    wavFailed.kind = WorkerEvent::Kind::WavFailed;
    wavFailed.engineCode = 2;
    WorkerEvent counted;
    counted.kind = WorkerEvent::Kind::Counted;
    // Larger than a signed 32-bit integer can hold, so a narrowing on either side would show.
    counted.cdFrames = 3000000000;
    for (const WorkerEvent &sent : {started, position, converted, failed, wavFailed, counted}) {
        const QByteArray line = EncodeEvent(sent);
        QCOMPARE(line.count('\n'), 1);
        const std::optional<WorkerEvent> got = DecodeEvent(line.chopped(1));
        // The encoded line is printed when decoding fails, which shows at once what was refused.
        QVERIFY2(got, line.constData());
        QCOMPARE(int(got->kind), int(sent.kind));
        QCOMPARE(got->song, sent.song);
        QCOMPARE(got->lengthMs, sent.lengthMs);
        QCOMPARE(got->positionMs, sent.positionMs);
        QCOMPARE(got->rate, sent.rate);
        QCOMPARE(got->channels, sent.channels);
        QCOMPARE(got->engineCode, sent.engineCode);
        QCOMPARE(got->message, sent.message);
        QCOMPARE(got->cdFrames, sent.cdFrames);
    }
}

// Every line goes to both decoders. Several rows therefore carry the keys of an event and of a job
// together, so that the defect in the row's name is the reason for the refusal and not a key that
// one side misses.
void ParallelBatchTest::strangeLinesAreRefused_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("converted 3");
    QTest::newRow("a list") << QByteArray("[1,2]");
    QTest::newRow("no song") << QByteArray(R"({"event":"converted","input":"a","wav":"b"})");
    QTest::newRow("negative song") << QByteArray(R"({"song":-1,"event":"converted","input":"a","wav":"b"})");
    QTest::newRow("unknown event, no names") << QByteArray(R"({"song":1,"event":"exploded"})");
    QTest::newRow("cut short") << QByteArray(R"({"song":1,"event":"conv)");
    // The placement rows have a valid song, input and wav, so a job decoder that ignored a bad
    // placement would accept them and fail the test.
    QTest::newRow("a placement without its length")
        << QByteArray(R"({"song":1,"input":"a","wav":"b","disc":{"placement":{"files":[{"path":"c"}]}}})");
    QTest::newRow("a placement's file without its inode") << QByteArray(
        R"({"song":1,"input":"a","wav":"b","disc":{"placement":{"frames":9,"files":[{"path":"c","device":"1"}]}}})");
    // A run takes four numbers, and this one has two.
    QTest::newRow("a placement's run cut short") << QByteArray(
        R"({"song":1,"input":"a","wav":"b","disc":{"placement":{"frames":9,"runs":[[0,44]]}}})");
}

void ParallelBatchTest::strangeLinesAreRefused() {
    // A refusal is an empty optional. Nothing is thrown, so the caller has to test the result
    // before using it.
    QFETCH(QByteArray, line);
    QVERIFY(!DecodeEvent(line));
    QVERIFY(!DecodeJob(line));
}

void ParallelBatchTest::songsStartInQueueOrder() {
    ParallelBatch batch({"a", "b", "c"}, {"A", "B", "C"}, {1, 1, 1}, 8);
    QCOMPARE(batch.Workers(), 3); // no more workers than songs
    // The wanted number holds when there are songs enough, and a wanted 0 is raised to 1. The WAV
    // names and sizes may be left empty here, since only the number of workers is asked for.
    QCOMPARE(ParallelBatch({"a", "b", "c"}, {}, {}, 2).Workers(), 2);
    QCOMPARE(ParallelBatch({"a"}, {}, {}, 0).Workers(), 1);
    // TakeNext hands out the index in the queue and counts that song as running until Converted or
    // Failed is called for it.
    QCOMPARE(batch.TakeNext(), std::optional<int>(0));
    QCOMPARE(batch.TakeNext(), std::optional<int>(1));
    QVERIFY(!batch.Finished());
    // Song 1 ends before song 0 on purpose, to set the order of ending against the order of the
    // queue.
    batch.Failed(1, "broken");
    batch.Converted(0);
    QCOMPARE(batch.TakeNext(), std::optional<int>(2));
    // Nothing is left to hand out, yet song 2 still runs. An empty result therefore does not mean
    // that the batch is finished.
    QCOMPARE(batch.TakeNext(), std::nullopt);
    QCOMPARE(batch.RunningSongs(), QList<int>({2}));
    batch.Converted(2);
    QVERIFY(batch.Finished());
    BatchReport report;
    batch.FillReport(report);
    // The report keeps the queue's order whatever order the songs ended in.
    QCOMPARE(report.ConvertedSongs(), QStringList({"a → A", "c → C"}));
    QCOMPARE(report.Failures(), QStringList({"b: broken"}));
    QVERIFY(!report.EndedEarly());
}

void ParallelBatchTest::failureEndsTheBatch() {
    ParallelBatch batch({"/m/1.mp3", "/m/2.mp3", "/m/3.mp3", "/m/4.mp3", "/m/5.mp3"},
                        {"/w/1.wav", "/w/2.wav", "/w/3.wav", "/w/4.wav", "/w/5.wav"}, {}, 3);
    // Takes the indices 0, 1 and 2, one for each of the three workers.
    for (int i = 0; i < 3; ++i)
        batch.TakeNext();
    batch.Converted(0);
    batch.TakeNext(); // song 4 runs now, with 2 and 3
    // The song's own failure is entered before the batch ends, and its text is the one listed
    // under the failures. The text given to End heads the report instead.
    batch.Failed(2, "無法寫入 3.wav, 磁碟已滿");
    // End returns the songs that were still running, whose workers the caller has to deal with.
    // Index 0 is converted and 2 has failed, so 1 and 3 remain.
    const QList<int> cut = batch.End("無法寫入 WAV 檔 /w/3.wav: 磁碟已滿。", 2, true);
    QCOMPARE(cut, QList<int>({1, 3}));
    QVERIFY(batch.Finished());
    QCOMPARE(batch.TakeNext(), std::nullopt); // song 5 never starts
    BatchReport report;
    batch.FillReport(report);
    QVERIFY(report.EndedEarly());
    QCOMPARE(report.ConvertedSongs(), QStringList({"1.mp3 → 1.wav"}));
    QCOMPARE(report.Failures(), QStringList({"3.mp3: 無法寫入 3.wav, 磁碟已滿"}));
    // The songs cut off while running, 2 and 4, are listed together with song 5, which was never
    // taken.
    QCOMPARE(report.NotStarted(), QStringList({"2.mp3", "4.mp3", "5.mp3"}));
    QVERIFY(
        report.Text().startsWith(QStringLiteral("無法寫入 WAV 檔 /w/3.wav: 磁碟已滿。\nWAV 轉檔已經停止。")));
}

// With false as its last argument, End counts the song that met the problem as not started, so a
// missing folder is not reported as a fault of song 1. That song is not among the returned ones
// either, which leaves only index 1.
void ParallelBatchTest::missingFolderCountsTheSongAsNotStarted() {
    ParallelBatch batch({"/m/1.mp3", "/m/2.mp3"}, {"/gone/1.wav", "/gone/2.wav"}, {}, 2);
    batch.TakeNext();
    batch.TakeNext();
    QCOMPARE(batch.End("gone", 0, false), QList<int>({1}));
    BatchReport report;
    batch.FillReport(report);
    QVERIFY(report.Failures().isEmpty());
    QCOMPARE(report.NotStarted(), QStringList({"1.mp3", "2.mp3"}));
    // A batch whose workers could not start at all ends without a song of its own.
    ParallelBatch none({"a", "b"}, {"A", "B"}, {}, 2);
    none.TakeNext();
    none.Failed(0, "no worker");
    // The -1 says that no song caused the end. Song 0 has already failed and song 1 was never
    // taken, so no running song is left to return.
    QVERIFY(none.End("no workers", -1, true).isEmpty());
    QVERIFY(none.Finished());
}

void ParallelBatchTest::progressIsWeightedByDuration() {
    // Before any song has started, file sizes stand for durations: the long song is 3/4 of it.
    ParallelBatch batch({"short", "long"}, {"S", "L"}, {1000, 3000}, 2);
    // QCOMPARE compares doubles loosely, but against 0.0 only an exact zero passes.
    QCOMPARE(batch.Fraction(), 0.0);
    batch.TakeNext();
    batch.TakeNext();
    batch.Converted(0);
    // One song done and the other without a position yet: 1000 / (1000 + 3000) is 0.25.
    QCOMPARE(batch.Fraction(), 0.25);
    // Its worker tells the real durations: a 60 s song done, a 180 s song half done.
    batch.Started(0, 60000);
    // The lengths replace the sizes as weights, even for song 0, which was already converted when
    // its length came.
    batch.Started(1, 180000);
    batch.Position(1, 90000);
    // 150000 of 240000 ms makes 0.625. By size alone the result would be 1000 + half of 3000 out
    // of 4000, which happens to be 0.625 as well, so the time left below is what shows that the
    // positions are counted.
    QCOMPARE(batch.Fraction(), (60000.0 + 90000.0) / 240000.0);
    // 150 s of 240 s took 10 s: 90 s of music at the same pace take 6 s.
    QCOMPARE(batch.RemainingMs(10000), std::optional<qint64>(6000));
    batch.Position(1, 999999); // a position past the length counts as the whole song
    QCOMPARE(batch.Fraction(), 1.0);

    // A song not yet started is weighed by the bytes per millisecond of those that have.
    ParallelBatch mixed({"a", "b"}, {"A", "B"}, {32000, 64000}, 1);
    mixed.TakeNext();
    mixed.Started(0, 1000); // 32 bytes a millisecond: b lasts about 2000 ms
    mixed.Converted(0);
    // Song b weighs 64000 / 32 = 2000 ms, so the finished 1000 ms are a third of 3000 ms.
    QCOMPARE(mixed.Fraction(), 1000.0 / 3000.0);
    // With no time elapsed there is no pace to reckon with, so no time is given instead of 0.
    QCOMPARE(mixed.RemainingMs(0), std::nullopt);
    // Too little done to tell the time left.
    ParallelBatch early({"a"}, {"A"}, {100000}, 1);
    early.TakeNext();
    early.Started(0, 100000);
    early.Position(0, 1000);
    // Only 1000 of 100000 ms are done, one hundredth, and an estimate from that would jump about.
    QCOMPARE(early.RemainingMs(5000), std::nullopt);
}

void ParallelBatchTest::statusText() {
    // No sizes are given, so c.mp3 adds nothing to the total while its length is unknown. The
    // total is then 10 s + 20 s.
    ParallelBatch batch({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}, {"A", "B", "C"}, {}, 2);
    // Before a song is taken, the text is the counter alone, without a list of songs or a time
    // left.
    QCOMPARE(batch.StatusText(0), QStringLiteral("已完成 0 / 3 首"));
    batch.TakeNext();
    batch.TakeNext();
    batch.Started(0, 10000);
    batch.Started(1, 20000);
    // 4000 of 10000 ms are the 40% in the text, and 2000 of 20000 ms the 10%. Each percentage is
    // the song's own, while the time left comes from the whole batch.
    batch.Position(0, 4000);
    batch.Position(1, 2000);
    // 6 s of 30 s (the third song weighs what the others do a byte) took 3 s: 12 s left.
    QCOMPARE(batch.StatusText(3000),
             QStringLiteral("已完成 0 / 3 首  正在處理 a.mp3 (40%)、b.mp3 (10%)  剩餘時間 0:12"));
    // The counter counts finished songs, not the one begun last.
    batch.Converted(0);
    QVERIFY(batch.StatusText(3000).startsWith(QStringLiteral("已完成 1 / 3 首  正在處理 b.mp3 (10%)")));
    batch.Converted(1);
    batch.TakeNext();
    batch.Converted(2);
    // With all songs done the list of running songs and the time left are gone again.
    QCOMPARE(batch.StatusText(0), QStringLiteral("已完成 3 / 3 首"));

    // Sixteen songs at once: three named, the count for all of them.
    QStringList many;
    for (int i = 1; i <= 16; ++i)
        many << QStringLiteral("/m/%1.mp3").arg(i);
    ParallelBatch wide(many, many, {}, 16);
    // The condition asks whether the optional holds a value, not what the value is, so index 0
    // does not stop the loop.
    while (wide.TakeNext()) {
    }
    // None of the songs has reported a length, and each must then show 0% instead of dividing by
    // zero.
    QCOMPARE(wide.StatusText(0),
             QStringLiteral("已完成 0 / 16 首  正在處理 1.mp3 (0%)、2.mp3 (0%)、3.mp3 (0%) 等 16 首"));
}

void ParallelBatchTest::durationText_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << qint64(0) << "0:00";
    // Rounding goes up, so a time left of 1 ms still reads 0:01 and 0:00 is kept for nothing left.
    QTest::newRow("part of a second counts whole") << qint64(1) << "0:01";
    QTest::newRow("a minute and a half") << qint64(90000) << "1:30";
    // 3723 seconds are 3600 + 120 + 3. Minutes are padded to two digits only behind an hour, as
    // the 1:30 above shows.
    QTest::newRow("an hour and more") << qint64(3723000) << "1:02:03";
}

void ParallelBatchTest::durationText() {
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(DurationText(ms), text);
}

void ParallelBatchTest::conversionsAtOnceSetting_data() {
    // The rows that follow the processors depend on the machine, so the expected number is worked
    // out here, within 1 to 16.
    const int cores = std::clamp(QThread::idealThreadCount(), 1, 16);
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("atOnce");
    QTest::newRow("absent") << QByteArray() << 0 << cores;
    QTest::newRow("one") << QByteArray("ConcurrentConversions=1\n") << 1 << 1;
    QTest::newRow("five") << QByteArray("ConcurrentConversions=5\n") << 5 << 5;
    // Too large a number is cut to 16 on reading, so the stored field already holds the cut value.
    QTest::newRow("too many") << QByteArray("ConcurrentConversions=99\n") << 16 << 16;
    // A negative number is not raised to 1 but read as 0, the same as an absent line, and so
    // follows the processors.
    QTest::newRow("negative") << QByteArray("ConcurrentConversions=-3\n") << 0 << cores;
    QTest::newRow("not a number") << QByteArray("ConcurrentConversions=many\n") << 0 << cores;
}

void ParallelBatchTest::conversionsAtOnceSetting() {
    QFETCH(QByteArray, line);
    QFETCH(int, stored);
    QFETCH(int, atOnce);
    QTemporaryDir dir;
    TKestrelSettings settings;
    settings.SettingsFile = dir.filePath("kestrel.INI");
    // The tested line is added after another key, so it still falls into the [Options] section.
    // The absent case adds an empty string and leaves a file that is valid all the same.
    QVERIFY(test::WriteFile(settings.SettingsFile, "[Options]\nWAVtargetPath=/wav/\n" + line));
    QPoint position;
    QVERIFY(settings.ReadSettings(position));
    QCOMPARE(settings.ConcurrentConversions, stored);
    QCOMPARE(settings.ConversionsAtOnce(), atOnce);
}

void ParallelBatchTest::settingIsWrittenOnlyOnceChosen() {
    QTemporaryDir dir;
    TKestrelSettings settings;
    settings.SettingsFile = dir.filePath("kestrel.INI");
    settings.WriteSettings(QPoint());
    // A count of 0 must leave the key out of the file. Writing the number in use instead would fix
    // it for good, and the setting would no longer follow the processors.
    QVERIFY(!test::ReadFile(settings.SettingsFile).contains("ConcurrentConversions"));
    settings.ConcurrentConversions = 3;
    settings.WriteSettings(QPoint());
    // A second settings object reads the file, so the 3 can only have come from there and not from
    // the field set above.
    TKestrelSettings again;
    again.SettingsFile = settings.SettingsFile;
    QPoint position;
    QVERIFY(again.ReadSettings(position));
    QCOMPARE(again.ConcurrentConversions, 3);
}

// The window hands its interface language to the worker, whose messages it shows as they come.
void ParallelBatchTest::workerReportsInTheWindowsLanguage() {
    if (!test::EngineAvailable()) QSKIP("libquiver2.so is not built");
    QTemporaryDir dir;
    // 3000 letters x hold no byte 0xFF, with which an MPEG audio frame begins, so the file exists
    // and can be read but has no audio in it.
    QVERIFY(test::WriteFile(dir.filePath("broken.mp3"), QByteArray(3000, 'x')));
    const struct {
        const char *language;
        const char *message;
    } cases[] = {{"en", "No MPEG audio data found"},
                 {"zh_CN", "找不到 MPEG 音频数据"},
                 {"zh_TW", "找不到 MPEG 音訊資料"}};
    for (const auto &c : cases) {
        QProcess worker;
        worker.start(test::EngineFolder() + "kestrel-worker",
                     {"--engine", test::EngineFolder(), "--language", c.language});
        QVERIFY(worker.waitForStarted());
        worker.write(EncodeJob({0, dir.filePath("broken.mp3"), dir.filePath("b.wav")}));
        // Closing standard input tells the worker that no more jobs follow. Without it the worker
        // would wait for another line and the test would run into the 20 seconds.
        worker.closeWriteChannel();
        QVERIFY(worker.waitForFinished(20000));
        QString message;
        // Splitting leaves an empty piece after the last line feed, which DecodeEvent refuses. If
        // no failure is reported, message stays empty and the comparison fails.
        for (const QByteArray &line : worker.readAllStandardOutput().split('\n'))
            if (const std::optional<WorkerEvent> event = DecodeEvent(line);
                event && event->kind == WorkerEvent::Kind::Failed)
                message = event->message;
        QCOMPARE(message, QString::fromUtf8(c.message));
    }
}

// The worker as the batch runs it: jobs in, events out, one WAV file per song.
void ParallelBatchTest::workerConvertsAndReports() {
    if (!test::EngineAvailable()) QSKIP("libquiver2.so is not built");
    if (!test::ToolsAvailable()) QSKIP("lame or sox is not installed");
    QTemporaryDir dir;
    // Two seconds of sound, which the length check further down relies on.
    QVERIFY(test::MakeMp3(dir.filePath("a.mp3"), 2));
    QVERIFY(test::WriteFile(dir.filePath("broken.mp3"), QByteArray(3000, 'x')));
    QProcess worker;
    worker.start(test::EngineFolder() + "kestrel-worker", {"--engine", test::EngineFolder()});
    QVERIFY(worker.waitForStarted());
    // Four jobs for one process: a good song, a file without audio, a missing file and a WAV file
    // in a folder that does not exist. A failed song must not keep the worker from the next one.
    worker.write(EncodeJob({0, dir.filePath("a.mp3"), dir.filePath("a.wav")}));
    worker.write(EncodeJob({1, dir.filePath("broken.mp3"), dir.filePath("b.wav")}));
    worker.write(EncodeJob({2, dir.filePath("gone.mp3"), dir.filePath("c.wav")}));
    worker.write(EncodeJob({3, dir.filePath("a.mp3"), dir.filePath("no/such/folder/d.wav")}));
    worker.closeWriteChannel();
    QVERIFY(worker.waitForFinished(20000));
    // Failed songs are told through events, so the exit code stays 0 even though three of the four
    // jobs fail.
    QCOMPARE(worker.exitCode(), 0);
    QList<WorkerEvent> events;
    for (const QByteArray &line : worker.readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) {
            const std::optional<WorkerEvent> event = DecodeEvent(line);
            QVERIFY2(event, line.constData());
            // Position events are left out because their number is not fixed, and the checks below
            // go by index.
            if (event->kind != WorkerEvent::Kind::Position) events << *event;
        }
    // A song is announced before its WAV file is made, so that a failure to make it comes with
    // the size the song needed.
    QCOMPARE(events.size(), 6);
    QCOMPARE(int(events[0].kind), int(WorkerEvent::Kind::Started));
    // The range leaves room because an MP3 encoder fills up to whole frames and adds some silence,
    // so the length is not exactly 2000 ms.
    QVERIFY(events[0].lengthMs > 1900 && events[0].lengthMs < 2200);
    QCOMPARE(events[0].rate, 44100);
    QCOMPARE(events[0].channels, 2);
    QCOMPARE(int(events[1].kind), int(WorkerEvent::Kind::Converted));
    QCOMPARE(int(events[2].kind), int(WorkerEvent::Kind::Failed));
    QCOMPARE(events[2].song, 1);
    // No language was passed to this worker, so the message is the untranslated text of the
    // constant.
    QCOMPARE(events[2].message, QString::fromUtf8(kNoAudioMessage));
    QCOMPARE(int(events[3].kind), int(WorkerEvent::Kind::Failed));
    QCOMPARE(events[3].song, 2);
    QCOMPARE(events[3].message, QStringLiteral("找不到檔案")); // the list's words, not the engine's
    QCOMPARE(int(events[4].kind), int(WorkerEvent::Kind::Started));
    QCOMPARE(events[4].song, 3);
    QCOMPARE(int(events[5].kind), int(WorkerEvent::Kind::WavFailed));
    QCOMPARE(events[5].song, 3);
    // Only a code other than 0 is asked for, so the test does not depend on which one the engine
    // gives.
    QVERIFY(events[5].engineCode != 0);
    QVERIFY(test::ReadWave(dir.filePath("a.wav")).valid);
    // Hidden files are listed too, so that an unfinished WAV file left by one of the failed songs
    // would show up beside a.wav.
    QCOMPARE(QDir(dir.path()).entryList({"*.wav"}, QDir::Files | QDir::Hidden), QStringList({"a.wav"}));
    QVERIFY(test::HiddenFiles(dir.path()).isEmpty());
}

QTEST_GUILESS_MAIN(ParallelBatchTest)
#include "parallel_batch_test.moc"
