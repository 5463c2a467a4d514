/*
 * Keeps the process-wide current backend and builds one from settings. The installed pointer
 * starts as the simulated jack and is read and replaced under one mutex. Installing also attaches
 * the new backend to the shared audio session, after that lock is released. The settings overload
 * picks the simulated or ALSA backend by name, and installs nothing if the ALSA device fails to
 * open or the name is unknown.
 */
#include "platform/audio/AudioBackend.h"

#include <mutex>

#include "platform/audio/AlsaBackend.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/SimulatedJack.h"

namespace platform::audio {

namespace {

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<AudioBackend>& installed() {
    // Allocated on the heap and never freed, so the pointer is not destroyed at exit while other
    // code may still read it.
    static auto* backend = new std::shared_ptr<AudioBackend>(SimulatedJack::shared());
    return *backend;
}

}  // namespace

const char* operationName(AudioOperation op) {
    switch (op) {
        case AudioOperation::initializeSession:
            return "initialising the audio session";
        case AudioOperation::setCategory:
            return "setting the category";
        case AudioOperation::setActive:
            return "activating the audio session";
        case AudioOperation::setProperty:
            return "setting a session property";
        case AudioOperation::readInputChannels:
            return "reading the input channel count";
        case AudioOperation::newOutputQueue:
            return "creating an output queue";
        case AudioOperation::newInputQueue:
            return "creating an input queue";
        case AudioOperation::allocateBuffer:
            return "allocating a queue buffer";
        case AudioOperation::enqueueBuffer:
            return "enqueueing a buffer";
        case AudioOperation::startQueue:
            return "starting a queue";
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an int.
    return "audio operation";
}

std::shared_ptr<AudioBackend> currentBackend() {
    std::lock_guard lock(registryMutex());
    // Returns a copy, so the caller keeps its backend alive even if another one is installed
    // meanwhile.
    return installed();
}

void installBackend(std::shared_ptr<AudioBackend> backend) {
    // A null backend falls back to the simulated jack, so a backend is always installed.
    if (!backend) backend = SimulatedJack::shared();
    {
        std::lock_guard lock(registryMutex());
        installed() = backend;
    }
    AudioSession::shared().attach(backend);
}

AudioStatus installBackend(const BackendSettings& settings) {
    // An empty name counts as the simulated backend.
    if (settings.backend.empty() || settings.backend == "simulated") {
        installBackend(SimulatedJack::shared());
        return {};
    }
    if (settings.backend == "alsa") {
        std::shared_ptr<AudioBackend> alsa;
        AlsaBackend::Options options;
        // An empty device name becomes the ALSA PCM named "default".
        options.device = settings.device.empty() ? "default" : settings.device;
        options.configFile = settings.configFile;
        if (auto opened = AlsaBackend::open(options, alsa); !opened.isOk()) return opened;
        installBackend(std::move(alsa));
        return {};
    }
    return {kAudioBadArgument, "unknown audio backend \"" + settings.backend + "\" (simulated or alsa)"};
}

}  // namespace platform::audio
