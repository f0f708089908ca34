// SPDX-License-Identifier: MIT
#include "pipeline/block_relay.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace pipeline {

namespace {

// Blocks of about 1152 frames gathered into batches of this many frames (3/4 s of CD audio), and
// at most kMostWaiting of them waiting for a sink. A decoding that has filled a sink's queue
// waits until it is half empty, and a sink is woken only when it waits for work: threads that
// wake each other at every batch cost more in the kernel than the hand-over saves.
constexpr size_t kBatchFrames = 32768;
constexpr size_t kMostWaiting = 8;

struct Batch {
    struct Entry {
        size_t frames = 0;
        int32_t rate = 0;
        int32_t part = 0;
        bool pcm = false;
    };
    std::vector<Entry> entries;
    std::vector<float> stereo;
    std::vector<int16_t> pcm;
    size_t frames = 0;
    size_t unfinished = 0; // sinks that have not taken it yet

    void Take(const Block &block, bool withPcm) {
        const bool hasPcm = withPcm && block.pcm != nullptr;
        entries.push_back({block.frames, block.rate, block.part, hasPcm});
        stereo.insert(stereo.end(), block.stereo, block.stereo + 2 * block.frames);
        if (hasPcm) pcm.insert(pcm.end(), block.pcm, block.pcm + 2 * block.frames);
        frames += block.frames;
    }
    void Clear() {
        entries.clear();
        stereo.clear();
        pcm.clear();
        frames = 0;
    }
    // The blocks as they were added; false when the sink says stop.
    bool HandTo(const BlockSink &sink) const {
        size_t floats = 0, samples = 0;
        for (const Entry &entry : entries) {
            Block block;
            block.stereo = stereo.data() + floats;
            block.pcm = entry.pcm ? pcm.data() + samples : nullptr;
            block.frames = entry.frames;
            block.rate = entry.rate;
            block.part = entry.part;
            floats += 2 * entry.frames;
            if (entry.pcm) samples += 2 * entry.frames;
            if (!sink(block)) return false;
        }
        return true;
    }
};

} // namespace

struct BlockRelay::Shared {
    struct Lane {
        BlockSink sink;
        std::deque<Batch *> waiting;
        std::thread thread;
    };

    bool pcm = true;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Lane> lanes;
    std::vector<std::unique_ptr<Batch>> batches; // every batch made: a few more than kMostWaiting
    std::vector<Batch *> free;                   // those no sink is waiting for
    Batch *filling = nullptr;                    // the decoding thread's own
    bool ended = false;                          // nothing more comes
    bool stopped = false;                        // a sink said stop, threw, or the relay is dropped
    bool started = false;                        // the decoding thread's own
    bool decoderWaits = false;
    size_t idleSinks = 0;
    std::exception_ptr failure;

    size_t MostWaiting() const {
        size_t most = 0;
        for (const Lane &lane : lanes)
            most = std::max(most, lane.waiting.size());
        return most;
    }

    // Under the lock: a batch to fill, made when none is free.
    Batch *FreeBatch() {
        if (free.empty()) {
            batches.push_back(std::make_unique<Batch>());
            return batches.back().get();
        }
        Batch *batch = free.back();
        free.pop_back();
        batch->Clear();
        return batch;
    }

    bool Hand() {
        std::unique_lock<std::mutex> lock(mutex);
        if (filling != nullptr && filling->frames > 0 && !stopped) {
            if (MostWaiting() >= kMostWaiting) {
                decoderWaits = true;
                changed.wait(lock, [this] { return MostWaiting() <= kMostWaiting / 2 || stopped; });
                decoderWaits = false;
            }
            if (!stopped) {
                started = true;
                filling->unfinished = lanes.size();
                for (Lane &lane : lanes)
                    lane.waiting.push_back(filling);
                filling = nullptr;
                if (idleSinks > 0) changed.notify_all();
            }
        }
        if (filling == nullptr) filling = FreeBatch();
        return !stopped;
    }

    void Run(Lane &lane) {
        for (;;) {
            Batch *batch = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++idleSinks;
                changed.wait(lock, [&] { return !lane.waiting.empty() || ended || stopped; });
                --idleSinks;
                if (stopped || lane.waiting.empty()) return;
                batch = lane.waiting.front();
                lane.waiting.pop_front();
                if (decoderWaits && MostWaiting() <= kMostWaiting / 2) changed.notify_all();
            }
            bool going = false;
            std::exception_ptr threw;
            try {
                going = batch->HandTo(lane.sink);
            } catch (...) {
                threw = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (--batch->unfinished == 0) free.push_back(batch);
            if (threw && !failure) failure = threw;
            if (!going) {
                stopped = true;
                changed.notify_all();
                return;
            }
        }
    }

    void Join() {
        for (Lane &lane : lanes)
            if (lane.thread.joinable()) lane.thread.join();
    }
};

BlockRelay::BlockRelay(std::vector<BlockSink> sinks, bool pcm) : shared_(std::make_unique<Shared>()) {
    Shared &shared = *shared_;
    shared.pcm = pcm;
    shared.lanes.resize(sinks.size());
    shared.filling = shared.FreeBatch();
    try {
        for (size_t i = 0; i < sinks.size(); ++i) {
            Shared::Lane &lane = shared.lanes[i];
            lane.sink = std::move(sinks[i]);
            lane.thread = std::thread([&shared, &lane] { shared.Run(lane); });
        }
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.stopped = true;
        }
        shared.changed.notify_all();
        shared.Join();
        throw;
    }
}

BlockRelay::~BlockRelay() {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stopped = true;
    }
    shared_->changed.notify_all();
    shared_->Join();
}

bool BlockRelay::Add(const Block &block) {
    Shared &shared = *shared_;
    shared.filling->Take(block, shared.pcm);
    if (shared.filling->frames < kBatchFrames) {
        // Between hand-overs a sink's stop is seen at the next one.
        return true;
    }
    return shared.Hand();
}

bool BlockRelay::Started() const {
    return shared_->started;
}

bool BlockRelay::Finish() {
    Shared &shared = *shared_;
    shared.Hand();
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.ended = true;
    }
    shared.changed.notify_all();
    shared.Join();
    if (shared.failure) std::rethrow_exception(shared.failure);
    std::lock_guard<std::mutex> lock(shared.mutex);
    return !shared.stopped;
}

} // namespace pipeline
