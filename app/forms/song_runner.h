// The song runner: plays a queue of songs through the sound device, or converts it into WAV files,
// one song after the other, driven by the engine component's end-of-stream event.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class TQuiver2;

namespace kestrel {

// The failure text for a file in which the engine found no MPEG audio frame.
extern const char kNoAudioMessage[];

class SongRunner : public QObject {
    Q_OBJECT
public:
    // Binds the component's two events to the runner; the component must outlive the runner's use.
    explicit SongRunner(TQuiver2 &engine, QObject *parent = nullptr);

    // The queue of full song paths, 1-based CurrentSong (0 before the first start).
    const QStringList &SongQueue() const { return songQueue_; }
    int CurrentSong() const { return currentSong_; }
    QString SongNumberText() const;
    bool Converting() const { return converting_; }

    // Starts playing (converting = false) or converting `songs` from the first one. The WAV
    // folder and the prefix are used only for converting.
    void Run(const QStringList &songs, bool converting, const QString &wavFolder = QString(),
             const QString &prefix = QString());
    // Next: only while a song plays (not converting) and a later song is queued.
    void Next();
    // Stops the engine; the queue and the current song keep their values.
    void Stop();

    // Starts queue entry n (1-based). A song that cannot be started is noted and skipped, and the
    // runner goes on with the next one; after the last one the queue is finished.
    void StartSong(int n);
    // The component's OnEndStream.
    void SongEnd();
    // The component's OnPosUpdate.
    void PositionUpdate();

    // The WAV file of queue entry n (1-based) in the current batch.
    QString WavFileNameOf(int n) const;

signals:
    // Song n is open and about to start; `caption` is the status text ("正在播放 ..." or "正在處理 ...").
    void songStarted(int n, const QString &caption, bool converting);
    // The progress bar: whole seconds.
    void progressRange(int maximumSeconds, int positionSeconds);
    void progressPosition(int positionSeconds);
    // The last queued song has ended. `failures` lists the songs that could not be started, each
    // with the engine's error text; `renamed` the songs whose WAV names had to be made distinct.
    void queueFinished(bool converting, const QStringList &failures, const QStringList &renamed);

private:
    bool TryStart(int n, QString &error);
    void Finish();

    TQuiver2 &engine_;
    QStringList songQueue_;
    QStringList wavNames_;
    QStringList renamed_;
    QStringList failures_;
    int currentSong_ = 0;
    bool converting_ = false;
};

} // namespace kestrel
