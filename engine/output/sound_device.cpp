// SPDX-License-Identifier: MIT
#include "output/sound_device.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace q2 {

namespace {

// SDL is loaded when audio first starts, not with the engine: converting to WAV files never
// plays, and a process that only converts then neither maps SDL and the fifty libraries it
// brings nor spends its start-up resolving their symbols. The calls go through this table.
struct SdlAudio {
    decltype(&::SDL_SetHintWithPriority) SetHintWithPriority;
    decltype(&::SDL_InitSubSystem) InitSubSystem;
    decltype(&::SDL_GetNumAudioDevices) GetNumAudioDevices;
    decltype(&::SDL_GetAudioDeviceName) GetAudioDeviceName;
    decltype(&::SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&::SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&::SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&::SDL_LockAudioDevice) LockAudioDevice;
    decltype(&::SDL_UnlockAudioDevice) UnlockAudioDevice;
    decltype(&::SDL_GetAudioDeviceStatus) GetAudioDeviceStatus;
};

SdlAudio Sdl{};

template <typename Function> bool Bind(void *library, const char *name, Function &function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// SDL audio is started once per process and never shut down: its back ends run threads of
// their own (device hot-plug), which must neither be joined while the dynamic loader is
// unloading this library (they may be inside dlopen themselves) nor outlive SDL's code. So SDL
// is loaded for good (RTLD_NODELETE) and stays loaded when the engine is unloaded.
bool LoadSdl() {
    void *library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) return false;
    return Bind(library, "SDL_SetHintWithPriority", Sdl.SetHintWithPriority) &&
           Bind(library, "SDL_InitSubSystem", Sdl.InitSubSystem) &&
           Bind(library, "SDL_GetNumAudioDevices", Sdl.GetNumAudioDevices) &&
           Bind(library, "SDL_GetAudioDeviceName", Sdl.GetAudioDeviceName) &&
           Bind(library, "SDL_OpenAudioDevice", Sdl.OpenAudioDevice) &&
           Bind(library, "SDL_PauseAudioDevice", Sdl.PauseAudioDevice) &&
           Bind(library, "SDL_CloseAudioDevice", Sdl.CloseAudioDevice) &&
           Bind(library, "SDL_LockAudioDevice", Sdl.LockAudioDevice) &&
           Bind(library, "SDL_UnlockAudioDevice", Sdl.UnlockAudioDevice) &&
           Bind(library, "SDL_GetAudioDeviceStatus", Sdl.GetAudioDeviceStatus);
}

// Frames SDL asks for per callback: about 25 ms, a power of two as some back ends want.
uint16_t PeriodFrames(int32_t rate) {
    uint32_t frames = 256;
    while (frames * 2 <= static_cast<uint32_t>(rate) / 40 && frames < 8192)
        frames *= 2;
    return static_cast<uint16_t>(frames);
}

} // namespace

bool SoundDevice::StartAudio() {
    static const bool started = [] {
        if (!LoadSdl()) return false;
        // The engine lives inside someone else's program: SIGINT and SIGTERM stay theirs.
        Sdl.SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
        return Sdl.InitSubSystem(SDL_INIT_AUDIO) == 0;
    }();
    return started;
}

int32_t SoundDevice::DeviceCount() {
    if (!StartAudio()) return 0;
    // A back end that cannot list its outputs (-1) still has the default one.
    return 1 + std::max(Sdl.GetNumAudioDevices(0), 0);
}

SoundDevice::SoundDevice(uint32_t id, const PcmFormat &format, BufferDoneFunction done, void *instance)
    : id_(id), format_(format), done_(done), instance_(instance) {}

std::unique_ptr<SoundDevice> SoundDevice::Open(int32_t number, const PcmFormat &format,
                                               BufferDoneFunction done, void *instance) {
    if (number == kDefaultDeviceAlias) number = 0;
    if (done == nullptr || number < 0 || number >= DeviceCount()) return nullptr;
    if (format.Channels < 1 || format.Channels > 2 || format.Rate <= 0) return nullptr;
    if (format.BitsPerSample != 8 && format.BitsPerSample != 16) return nullptr;

    const char *name = nullptr; // SDL's choice of the default output
    if (number > 0) {
        name = Sdl.GetAudioDeviceName(number - 1, 0);
        if (name == nullptr) return nullptr;
    }

    std::unique_ptr<SoundDevice> device(new (std::nothrow) SoundDevice(0, format, done, instance));
    if (!device) return nullptr;

    SDL_AudioSpec wanted{};
    wanted.freq = format.Rate;
    wanted.format = format.BitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_U8;
    wanted.channels = static_cast<Uint8>(format.Channels);
    wanted.samples = PeriodFrames(format.Rate);
    wanted.callback = &SoundDevice::FillFromQueue;
    wanted.userdata = device.get();
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware plays, so the queue always
    // holds the caller's format, and its silence is known before the audio thread exists.
    device->silence_ = format.BitsPerSample == 16 ? 0x00 : 0x80;
    const SDL_AudioDeviceID id = Sdl.OpenAudioDevice(name, 0, &wanted, &obtained, 0);
    if (id == 0) return nullptr;
    device->id_ = id;
    Sdl.PauseAudioDevice(id, 0);
    return device;
}

SoundDevice::~SoundDevice() {
    Reset();
    if (id_ != 0) Sdl.CloseAudioDevice(id_);
}

void SoundDevice::FillFromQueue(void *device, uint8_t *stream, int length) {
    static_cast<SoundDevice *>(device)->Fill(stream, length);
}

void SoundDevice::Fill(uint8_t *stream, int length) {
    const uint32_t wanted = length > 0 ? static_cast<uint32_t>(length) : 0;
    uint32_t written = 0;
    BufferList finished;
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        // A vanished output plays nothing: its buffers wait for a reset.
        while (!simulatedLoss_ && queue_.Head != nullptr && written < wanted) {
            const uint32_t chunk = std::min(wanted - written, queue_.Head->Length - headOffset_);
            std::memcpy(stream + written, queue_.Head->Data + headOffset_, chunk);
            written += chunk;
            headOffset_ += chunk;
            if (headOffset_ == queue_.Head->Length) {
                finished.Append(queue_.TakeFirst());
                headOffset_ = 0;
            }
        }
    }
    std::memset(stream + written, silence_, wanted - written);
    // Outside the queue lock: the completion function may take locks of its own and
    // release the buffer.
    HandBack(finished.Head, true);
}

bool SoundDevice::Queue(DeviceBuffer *buffer) {
    if (buffer == nullptr) return false;
    std::lock_guard<std::mutex> guard(queueLock_);
    if (id_ == 0 || simulatedLoss_) return false;
    queue_.Append(buffer);
    ++queued_;
    return true;
}

void SoundDevice::Pause() {
    if (id_ != 0) Sdl.PauseAudioDevice(id_, 1);
}

void SoundDevice::Restart() {
    if (id_ != 0) Sdl.PauseAudioDevice(id_, 0);
}

DeviceBuffer *SoundDevice::TakeQueue() {
    std::lock_guard<std::mutex> guard(queueLock_);
    DeviceBuffer *list = queue_.Head;
    queue_ = BufferList{};
    headOffset_ = 0;
    return list;
}

void SoundDevice::Reset() {
    // Holding SDL's device lock waits for a running callback, including the completion
    // calls it makes, so every buffer is back when Reset returns.
    if (id_ != 0) Sdl.LockAudioDevice(id_);
    DeviceBuffer *list = TakeQueue();
    if (id_ != 0) Sdl.UnlockAudioDevice(id_);
    HandBack(list, false);
}

void SoundDevice::HandBack(DeviceBuffer *list, bool played) {
    while (list != nullptr) {
        DeviceBuffer *next = list->Next; // the completion function may free the buffer
        done_(instance_, list, played);
        list = next;
        std::lock_guard<std::mutex> guard(queueLock_);
        --queued_;
    }
}

DeviceCloseResult SoundDevice::Close() {
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        if (queued_ > 0) return DeviceCloseResult::StillPlaying;
    }
    if (id_ != 0) {
        Sdl.CloseAudioDevice(id_);
        std::lock_guard<std::mutex> guard(queueLock_);
        id_ = 0;
    }
    return DeviceCloseResult::Closed;
}

bool SoundDevice::Lost() const {
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        if (simulatedLoss_) return true;
    }
    return id_ != 0 && Sdl.GetAudioDeviceStatus(id_) == SDL_AUDIO_STOPPED;
}

int32_t SoundDevice::QueuedBuffers() const {
    std::lock_guard<std::mutex> guard(queueLock_);
    return queued_;
}

void SoundDevice::SimulateLoss() {
    std::lock_guard<std::mutex> guard(queueLock_);
    simulatedLoss_ = true;
}

} // namespace q2
