// SPDX-License-Identifier: MIT
// What the song list tells of each song (play time, title and artist, stream format) and the
// reader that finds it out on threads of its own, so that a long list fills in while the window
// goes on working. Qt Core only.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrel {

struct SongFacts {
    enum class State {
        Read,       // an MPEG audio file: the stream facts below are known
        Missing,    // no such file (any more)
        Unreadable, // not a regular file, or it cannot be opened
        NotMpeg     // readable, but no MPEG audio frame was found in it
    };
    State state = State::Read;
    QString problem; // for the user, when the state is not Read

    int seconds = -1; // whole seconds of play; -1 unknown
    // Tag texts: the ID3 version 2 field, or the version 1 field where that is empty; empty when
    // neither tag has the field.
    QString title, artist;
    uint8_t version = 0; // 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5
    uint8_t layer = 0;
    int sampleRate = 0; // Hz
    int bitRate = 0;    // kbit/s: the confirmed frame's, or a variable rate stream's average
    bool variableBitRate = false;
    double exactSeconds = -1; // the play time to the sample; -1 unknown
    // CD frames (44.1 kHz) of the song's conversion, as the disc plan counts them; -1 unknown.
    qint64 cdFrames = -1;
    uint8_t mode = 0; // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    // The file as it was read (-1 and 0 when it was not there), to tell when it has changed since.
    qint64 fileSize = -1;
    qint64 modifiedMs = 0;

    bool Readable() const { return state == State::Read; }
    // What an audio CD holds as it is: 44.1 kHz with two channels.
    bool CdAudio() const { return Readable() && sampleRate == 44100 && mode != 3; }
};

// Reads the facts of one song. Only a regular file is opened, so a FIFO or a device that took a
// song's place never blocks the reader. The version 1 texts are decoded in `tagCodePage` (an iconv
// name such as "BIG5").
SongFacts ReadSongFacts(const QString &path, const QByteArray &tagCodePage);

// "3:05": minutes (however many) and seconds, the way disc capacities are given ("80:00").
QString FormatMinutes(int seconds);
// "Layer III 44.1 kHz 128 kbit/s 聯合立體聲" ("VBR 86 kbit/s" for a variable rate); empty unless the facts
// were read.
QString FormatDescription(const SongFacts &facts);
// The same in short, for a narrow list: "L3 44.1k 128k JS" ("V86k" for a variable rate; S, JS, DC
// and M for the modes).
QString ShortFormatDescription(const SongFacts &facts);
// Why the song is not CD audio as it is ("48 kHz, 單聲道"); empty when it is, or is not readable.
QString NotCdAudioReason(const SongFacts &facts);
// The title a song is shown by: the tag's title, else the file name without its extension.
QString ShownTitle(const QString &songPath, const SongFacts *facts);

// The list's play time on a disc against the disc's capacity, as the disc command will plan it
// (the same cdstage::PlanDisc): the gaps of the setting, each track in whole sectors, the 2 s
// before the first track.
struct ListTotal {
    quint64 discFrames = 0;     // CD frames from the disc's start to its last track's end
    quint64 capacityFrames = 0; // what the disc holds, the 2 s before track 1 included
    bool over = false;          // the plan does not fit on the disc
    int unknown = 0;            // songs whose length is not known (not read yet, or unreadable)
    int gapSeconds = 0;
    bool Over() const { return over; }
    // "52:17 / 80:00", to the second; "至少 52:17 / 80:00" while some lengths are unknown.
    QString Text() const;
    // What the text leaves out: how much too long (or how much is left), the gaps counted, how
    // many songs are not counted.
    QString ToolTip() const;
};
// `cdFrames` holds one entry per song, -1 where the length is unknown.
ListTotal TotalOf(const QList<qint64> &cdFrames, int gapSeconds, int capacityMinutes);

// Reads the facts of songs on worker threads and keeps them by path, so that a song listed twice
// is read once and a song that moved in the list keeps its facts. Requests are read in the order
// given; the results reach the thread that owns the reader in batches, through its event loop.
class SongFactsReader : public QObject {
    Q_OBJECT
public:
    explicit SongFactsReader(int threads = 0, QObject *parent = nullptr); // 0: a few, by the processors
    ~SongFactsReader() override;                                          // waits for the songs being read
    SongFactsReader(const SongFactsReader &) = delete;
    SongFactsReader &operator=(const SongFactsReader &) = delete;

    // The code page of version 1 tags for the songs read from now on.
    void SetTagCodePage(const QByteArray &codePage);
    // Queues the songs that are neither known nor queued, and the known ones whose file changed
    // (or came or went) since they were read.
    void Request(const QStringList &paths);
    // Queues the songs again (their tags were written, the code page changed); what is known of
    // them stays until the new facts come.
    void Reread(const QStringList &paths);

    // The facts read so far, or null.
    const SongFacts *Find(const QString &path) const;
    // Songs queued or being read.
    int PendingCount() const { return int(pending_.size()); }
    bool IsPending(const QString &path) const { return pending_.contains(path); }

signals:
    // A batch of songs whose facts are now known (Find gives them).
    void factsRead(const QStringList &paths);

private:
    struct Job {
        QString path;
        QByteArray codePage;
    };
    struct Result {
        QString path;
        SongFacts facts;
    };
    void Enqueue(const QStringList &paths);
    void Work();
    void Deliver();

    QByteArray codePage_;
    QHash<QString, SongFacts> known_;
    QSet<QString> pending_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::vector<Result> done_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace kestrel
