#include "song_runner.h"

#include "binding/quiver2_component.h"
#include "song_paths.h"

namespace kestrel {

const char kNoAudioMessage[] = "找不到 MPEG 音訊資料";

SongRunner::SongRunner(TQuiver2 &engine, QObject *parent) : QObject(parent), engine_(engine) {
    engine_.SetOnEndStream([this] { SongEnd(); });
    engine_.SetOnPosUpdate([this](int) { PositionUpdate(); });
}

QString SongRunner::SongNumberText() const {
    return QString::number(currentSong_).rightJustified(2, u'0');
}

void SongRunner::Run(const QStringList &songs, bool converting, const QString &wavFolder,
                     const QString &prefix) {
    songQueue_ = songs;
    converting_ = converting;
    failures_.clear();
    BatchWavNames batch;
    if (converting) batch = AssignWavNames(songs, wavFolder, prefix);
    wavNames_ = batch.names;
    renamed_ = batch.renamed;
    if (!songQueue_.isEmpty()) StartSong(1);
}

QString SongRunner::WavFileNameOf(int n) const {
    return n >= 1 && n <= wavNames_.size() ? wavNames_[n - 1] : QString();
}

void SongRunner::StartSong(int n) {
    // A loop, not a chain of calls, so that a long run of broken songs costs no stack.
    for (; n <= songQueue_.size(); ++n) {
        QString error;
        if (TryStart(n, error)) return;
        failures_ << QStringLiteral("%1: %2").arg(SongFileName(songQueue_[n - 1]), error);
    }
    Finish();
}

bool SongRunner::TryStart(int n, QString &error) {
    currentSong_ = n;
    const QString song = songQueue_[n - 1];
    try {
        if (engine_.GetPlayState() > 1) engine_.Close();
        engine_.SetInputFilename(song);
        engine_.Open();
        // The engine opens a file without a single frame and would "play" it as silence; such a
        // file is no song, and converting it would leave an empty WAV file behind.
        if (engine_.GetLength() <= 0) {
            error = QString::fromUtf8(kNoAudioMessage);
            return false;
        }
        if (!converting_) {
            engine_.SetPlayPriority(6);
            engine_.SetOutputMode(OP_WaveMapper);
            emit songStarted(n, QStringLiteral("正在播放 ") + SongFileName(song), false);
        } else {
            engine_.SetPlayPriority(3);
            engine_.SetOutputMode(OP_WaveFile);
            engine_.SetOutputFilename(WavFileNameOf(n));
            emit songStarted(n, QStringLiteral("正在處理 ") + SongFileName(song), true);
        }
        emit progressRange(engine_.GetLength() / 1000, engine_.GetPosition() / 1000);
        engine_.Play();
        return true;
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
        return false;
    }
}

void SongRunner::SongEnd() {
    if (songQueue_.size() >= currentSong_ + 1)
        StartSong(currentSong_ + 1);
    else
        Finish();
}

void SongRunner::Finish() {
    try {
        engine_.Stop();
    } catch (const std::exception &) {
        // The stream has ended or never started; there is nothing left to stop.
    }
    emit progressPosition(0);
    emit queueFinished(converting_, failures_, renamed_);
}

void SongRunner::PositionUpdate() {
    try {
        emit progressPosition(engine_.GetPosition() / 1000);
    } catch (const std::exception &) {
        // A position that cannot be read leaves the bar where it is.
    }
}

void SongRunner::Next() {
    try {
        if (engine_.GetPlayState() != 3) return;
    } catch (const std::exception &) {
        return;
    }
    if (converting_ || songQueue_.size() < currentSong_ + 1) return;
    StartSong(currentSong_ + 1);
}

void SongRunner::Stop() {
    engine_.Stop();
}

} // namespace kestrel
