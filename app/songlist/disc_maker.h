// SPDX-License-Identifier: MIT
// "製作 CD 光碟": the song list made into an audio CD's folder. The batch's workers first count
// each song's CD audio exactly (decoding it; with 音量一致, while measuring it), and the disc is
// planned and checked on those lengths (a short track padded and said, too many tracks or too
// long a disc refused) before any of its files is written. Then the track files and, when
// asked, disc.wav are made at their final size (on a thread of their own), the workers write
// each song's CD audio straight into its places there, once, and the files are put in place
// with disc.toc (and disc.cue). A disc that fails or is stopped leaves nothing: no file of the
// folder is replaced, the disc's files (hidden until then, under names that bear the window's
// process id) go, and a folder made for the disc is taken away again.
#pragma once

#include "loudness/gain_decision.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <thread>

namespace cdstage {
class DiscFiles;
struct DiscPlan;
} // namespace cdstage

namespace kestrel {

class BatchReport;
class ConversionWorkers;

struct DiscRequest {
    QStringList songs; // in disc order
    // The CD frames of each song's conversion as the song list knows them (-1 unknown), so that
    // a disc that cannot fit is refused before anything is converted; empty when not known.
    QList<qint64> cdFrames;
    QString folder;
    bool image = false;
    int gapSeconds = 2;
    int capacityMinutes = 80;
    QByteArray id3Charset = "BIG5"; // the code page of ID3 version 1 tags
    QString albumTitle;             // the disc's own title and performer in its CD-TEXT
    QString albumPerformer;
    loudness::Settings loudness; // matching of the tracks, as for a batch
};

struct DiscOutcome {
    bool made = false;
    bool stopped = false;
    QString message;        // what the completion message says
    QStringList trackFiles; // full paths, in order
    QString tocFile;
};

// A track's title and performer: the ID3 version 2 tag's, else the ID3 version 1 tag's in
// `charset`, else the file name without its extension (performer empty).
struct TrackTitle {
    QString title;
    QString performer;
};
TrackTitle TrackTitleOf(const QString &song, const QByteArray &charset);

// The disc's own title and performer as the songs' tags give them: the album every song that has
// one agrees on (ID3 version 2's, else version 1's in `charset`), and the album artist (TPE2) so,
// or else the artist when every song has the same; each empty when the songs do not agree.
struct DiscTitle {
    QString title;
    QString performer;
};
DiscTitle DiscTitleOf(const QStringList &songs, const QByteArray &charset);

// The default disc folder: a new folder "CD yyyy-MM-dd hh.mm" (with " (2)" … when taken) in `parent`.
QString NewDiscFolderName(const QString &parent);

class DiscMaker : public QObject {
    Q_OBJECT
public:
    DiscMaker(const QString &workerProgram, const QStringList &workerArguments, QObject *parent = nullptr);
    ~DiscMaker() override;

    // Makes the disc (the folder is made when missing); `concurrency` songs are converted at once.
    void Start(const DiscRequest &request, int concurrency);
    // Abandons the disc; finished() follows with the outcome stopped.
    void Stop();
    bool Running() const { return running_; }
    const DiscOutcome &Outcome() const { return outcome_; }

signals:
    void progressed(const QString &status, int permille);
    void finished();

private:
    void WorkersDone();
    void Counted();
    void FilesMade();
    void TracksWritten(const BatchReport &report);
    void Written();
    // Runs `work` on the writer's thread (what it throws becomes writeError_), then `then` on
    // the window's.
    void OffThread(std::function<void()> work, void (DiscMaker::*then)());
    void Fail(const QString &message);
    void End();
    void CleanUp();

    QString workerProgram_;
    QStringList workerArguments_;
    DiscRequest request_;
    QStringList trackFiles_; // the track files the songs become, as the plan will name them
    std::unique_ptr<ConversionWorkers> workers_;
    bool writing_ = false; // the workers' second pass: the songs into the disc's files
    std::unique_ptr<cdstage::DiscPlan> plan_;
    std::unique_ptr<cdstage::DiscFiles> files_;
    std::thread writer_;
    QString writeError_;
    QStringList writeNotes_;
    DiscOutcome outcome_;
    DiscOutcome pending_; // the outcome of the disc being written
    bool running_ = false;
    bool folderMade_ = false;
};

} // namespace kestrel
