// The adapters the reader manager creates, one entry per reader kind: how to create the
// kind's adapter and the identification request sent to a fresh one. Every entry can be
// replaced (tests fill them with scripted adapters); an entry without `create` means this
// build has no adapter for the kind, and the manager counts that kind as not identified.
#pragma once

#include <functional>
#include <memory>

#include "readers/Pos.h"

namespace readers {

struct PosKind {
    // A new adapter reporting to `delegate`.
    std::function<std::shared_ptr<Pos>(std::shared_ptr<PosResponse> delegate)> create;
    // The identification request; none when creating the adapter starts its own search.
    std::function<void(Pos& adapter)> identify;
};

struct PosAdapters {
    PosKind audioIC;    // kinds 1 and 4: terminal type (09 1B)
    PosKind bluetooth;  // kind 2: the BLE adapter searches for the bound reader when created
    PosKind mini;       // kind 8: KSN and version (02 00)
    PosKind nolvar;     // kind 16: connecting identifies it, on the global queue
    PosKind printer;    // kind 32: extended key serial (02 80)

    // The Itavo audio-jack adapters (kinds 1, 4, 8 and 32) with their requests.
    static PosAdapters itavoAudio();
    // Every adapter this build has: the Itavo audio-jack adapters, the Itavo BLE adapter on
    // the process's BLE session and the Nolvar audio adapter (connected as its identification).
    static PosAdapters standard();
};

}  // namespace readers
