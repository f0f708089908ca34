// SPDX-License-Identifier: MIT
// TQuiver2: the component through which Kestrel uses the engine library. It loads
// libquiver2.so.1 at run time from DLLPath, binds the engine's MPEG_ functions by name, keeps the
// engine settings as properties and hands them to the engine, turns every engine error code
// into a TMPEGError, and polls the engine every 50 ms (PollTimer) to report the play position
// (OnPosUpdate) and the end of a stream (OnEndStream) on the caller's thread.
#ifndef KESTREL_BINDING_QUIVER2_COMPONENT_H
#define KESTREL_BINDING_QUIVER2_COMPONENT_H

#include "quiver2.h"
#include "util/exception.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QTimer;

// An engine failure; Code() is the engine's error code (0 when the failure has none).
class TMPEGError : public Exception {
public:
    TMPEGError(const QString &message, std::uint8_t code = 0) : Exception(message), code_(code) {}
    std::uint8_t Code() const noexcept { return code_; }

private:
    std::uint8_t code_;
};

// Ordinals 0..5 are the engine's mode numbers.
enum TOutmode { OP_None, OP_WaveMapper, OP_WaveFile, OP_Callback, OP_DSound, OP_Midas };
enum TInputMode { IP_None, IP_MPEG, IP_Wav, IP_Midi, IP_CDAudio, IP_Midas };

using TPositionUpdate = std::function<void(int pos)>;
using TStreamEnd = std::function<void()>;
// A failure that the engine reports while a stream plays (a full disk, a lost device). Returns
// true when it has been dealt with; false lets it reach the application's error handler.
using TStreamError = std::function<bool(const TMPEGError &error)>;

// The file name of the engine library in DLLPath: its soname, the name an installed system always
// has (libquiver2.so, the development link, comes only with the headers).
inline constexpr char kEngineLibraryName[] = "libquiver2.so.1";

// The messages of TMPEGError: entry 0 for a library that is not usable, entry 1 for a failure
// without a code, entry c + 1 for engine code c (1..6).
extern const char *const kMPEGErrorMessages[8];
// "Can't load dll file!": the library file itself cannot be loaded.
extern const char *const kCantLoadLibraryFile;
// The message of a library file that cannot be loaded: kCantLoadLibraryFile, then the file's
// name, the folders it was looked for in, and the system loader's reason when there is one.
QString CantLoadLibraryMessage(const QString &fileName, const QStringList &folders, const QString &reason);
// The folders the system's loader searches for a library named without a folder: those of
// LD_LIBRARY_PATH, those of /etc/ld.so.conf (with its included files), then /lib and /usr/lib.
QStringList SystemLibraryFolders();
// The message for an engine code (1..6), or "Unknown Error!" for 0 and others.
QString MPEGErrorMessage(int code);

// The last position passed to OnPosUpdate, shared by all components (0 at start).
extern int LastReportedPosition;

// The entry points bound by name, one per export. All are null while the library is not loaded;
// MPEG_GetChannels may be null while it is, and MPEG_GetInputMode, MPEG_SetOutputDevice and
// MPEG_GetOutputDevice are never bound (nothing here calls them).
struct Quiver2EntryPoints {
#define QUIVER2_EXPORT(result, name, parameters) decltype(&::name) name = nullptr;
#include "quiver2_exports.def"
};

class TQuiver2 : public QObject {
    Q_OBJECT
public:
    explicit TQuiver2(QObject *owner = nullptr);
    // Frees the timer only; the owner calls UnloadEngine first.
    ~TQuiver2() override;

    // Properties. The setters of the file names, modes and wave device store the value and, while
    // the library is loaded, hand it to the engine and check for an engine error.
    bool AutoPlay() const { return autoPlay_; }
    void SetAutoPlay(bool autoPlay) { autoPlay_ = autoPlay; }
    const QString &InputFilename() const { return inputFilename_; }
    void SetInputFilename(const QString &name);
    const QString &OutputFilename() const { return outputFilename_; }
    void SetOutputFilename(const QString &name);
    TInputMode InputMode() const { return inputMode_; }
    void SetInputMode(TInputMode mode);
    TOutmode OutputMode() const { return outputMode_; }
    void SetOutputMode(TOutmode mode);
    // The folder of the library; empty leaves the search to the system's loader.
    const QString &DLLPath() const { return dllPath_; }
    void SetDLLPath(const QString &path) { dllPath_ = path; }
    // Folders the owner looked in before leaving the search to the system (an empty DLLPath);
    // a library that cannot be loaded names them first among the folders searched.
    const QStringList &EarlierSearchFolders() const { return earlierFolders_; }
    void SetEarlierSearchFolders(const QStringList &folders) { earlierFolders_ = folders; }
    int StartPos() const { return startPos_; }
    void SetStartPos(int pos) { startPos_ = pos; }
    // When above 0, the timer stops playback at this position (ms).
    int EndPos() const { return endPos_; }
    void SetEndPos(int pos) { endPos_ = pos; }
    int MMWaveDevice() const { return waveDevice_; }
    void SetMMWaveDevice(int device);
    const TPositionUpdate &OnPosUpdate() const { return onPosUpdate_; }
    void SetOnPosUpdate(TPositionUpdate handler) { onPosUpdate_ = std::move(handler); }
    const TStreamEnd &OnEndStream() const { return onEndStream_; }
    void SetOnEndStream(TStreamEnd handler) { onEndStream_ = std::move(handler); }
    // Raised from the timer with the engine's error, before the error would reach the event loop.
    const TStreamError &OnStreamError() const { return onStreamError_; }
    void SetOnStreamError(TStreamError handler) { onStreamError_ = std::move(handler); }

    bool EngineLoaded() const { return library_ != nullptr; }
    // The engine error code read after the last engine call.
    int LastErrorCode() const { return lastErrorCode_; }
    // The bound entry points, for callers that need an export the component does not wrap.
    const Quiver2EntryPoints &EntryPoints() const { return entry_; }
    QTimer *PollTimer() const { return pollTimer_; }

    // The stream's ID3 version 1 tag as Open found it: raw bytes, zero bytes and blanks included.
    bool TagPresent() const { return tagPresent_; }
    const QByteArray &TagTitle() const { return tagTitle_; }
    const QByteArray &TagArtist() const { return tagArtist_; }
    const QByteArray &TagAlbum() const { return tagAlbum_; }
    const QByteArray &TagYear() const { return tagYear_; }
    const QByteArray &TagComment() const { return tagComment_; }
    std::uint8_t TagGenre() const { return 0; }

    // Operations; every failure raises TMPEGError.
    void LoadEngine();
    void UnloadEngine();
    void Open();
    void Close();
    void Play();
    void Stop();
    // Pauses while playing (state 3); otherwise does nothing.
    void Pause();
    void Resume();
    // Moves a playing stream (state 3) to `positionMs`; false when nothing plays or the engine
    // refuses the position (in the first frame, past the end, a stream played out).
    bool Seek(int positionMs);
    int GetPlayState();
    int GetLength();
    int GetPosition();
    bool GetEndOfStream();
    // index 0..6: idle, lowest, below normal, normal, above normal, highest, time-critical.
    void SetPlayPriority(int index);

protected slots:
    virtual void PollTimerTick();

private:
    void Poll();
    void RequireLoaded() const;
    void CheckError();
    void ReleaseLibrary();
    // Hands a file name to the engine; keeps the bytes alive while the engine may hold them.
    void HandName(void (*setter)(const char *), const QString &name, QByteArray &handed);

    void *library_ = nullptr;
    QString inputFilename_;
    QString outputFilename_;
    QString dllPath_;
    QStringList earlierFolders_;
    TOutmode outputMode_ = OP_WaveMapper;
    TInputMode inputMode_ = IP_MPEG;
    int startPos_ = 0;
    int endPos_ = 0;
    bool autoPlay_ = false;
    int waveDevice_ = 0;
    QTimer *pollTimer_ = nullptr;
    TPositionUpdate onPosUpdate_;
    TStreamEnd onEndStream_;
    TStreamError onStreamError_;
    bool tagPresent_ = false;
    QByteArray tagTitle_, tagArtist_, tagAlbum_, tagYear_, tagComment_;
    Quiver2EntryPoints entry_;
    int lastErrorCode_ = 0;
    // The texts whose pointers the engine holds.
    QByteArray handedInputName_;
    QByteArray handedOutputName_;
};

#endif
