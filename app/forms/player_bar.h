// SPDX-License-Identifier: MIT
// TPlayerBar: the strip below the song list that shows and steers what plays: previous, play,
// pause/resume, stop, next, a position slider that seeks, the elapsed and total time and the
// song's title. Play, stop, previous and next go to the song runner through the signals; pause
// and seeking act on the engine component directly, which the bar also reads five times a second.
#pragma once

#include "songlist/player_display.h"

#include <QFrame>
#include <QTimer>

class QLabel;
class QSlider;
class QToolButton;
class TQuiver2;

class TPlayerBar : public QFrame {
    Q_OBJECT
public:
    // The bar is laid out in its window's form; it steers and shows nothing until it has its
    // engine.
    explicit TPlayerBar(QWidget *parent = nullptr);
    void SetEngine(TQuiver2 &engine);

    QToolButton *btnBarPrevious, *btnBarPlay, *btnBarPause, *btnBarStop, *btnBarNext;
    QSlider *sldPosition;
    QLabel *lblTime, *lblTitle;

    // A song was opened and starts: its title; a song being converted is shown, not steered.
    void SongStarted(const QString &title, bool converting);
    // The song's title became known (its tags were read after it started).
    void SetTitle(const QString &title);
    // Play and Stop follow the window's own Play and Stop.
    void SetPlayEnabled(bool enabled);
    void SetStopEnabled(bool enabled);
    // Whether the window has songs running; when they end or are stopped, the title goes.
    void SetRunning(bool running);
    // Pause while playing, resume while paused.
    void PauseClicked();
    // Moves the song to the position of slider value `value`.
    void SeekTo(int value);
    // Reads the engine's state and position into the bar.
    void Refresh();

signals:
    void playRequested();
    void stopRequested();
    void previousRequested();
    void nextRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void FitTimeLabel();
    bool EngineReady() const;

    TQuiver2 *engine_ = nullptr;
    QTimer refreshTimer_;
    kestrel::SeekScale scale_;
    bool converting_ = false;
    bool showing_ = false; // the slider is being set from the engine, not by the user
};
