// wavtool: the reader protocol's audio as WAV files, to listen to and look at.
//
//   wavtool encode --modem f2f|4k|bell202 (--payload HEX | --command NAME) -o FILE.wav
//       a command as the phone plays it (host frame, at the host rate)
//   wavtool answer --modem f2f|4k|bell202 --frame HEX -o FILE.wav
//       an answer frame as the reader plays it (at the recorder's rate)
//   wavtool decode --modem f2f|4k|bell202 FILE.wav
//       every frame found in a recording, one line each: "command <hex>" or "answer <hex>"
//
// 16 kHz recordings (F2F, Bell-202) are read as the reader hears commands; 8 kHz ones as the
// phone hears answers; 4 kbaud recordings are 32 kHz both ways and are searched for both.
// Recordings are read block by block (16-bit PCM, plain or extensible header, also with the
// unknown length of a stream). A file that cannot be read, or holds no frame, gets one line
// on stderr saying so and status 1.
#include "sdk/itavo/CommandBuilder.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/Modems.h"
#include "sdk/itavo/WavFile.h"

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace itavo;

int usage() {
    std::fprintf(stderr,
                 "usage: wavtool encode --modem f2f|4k|bell202 (--payload HEX | --command NAME) -o FILE.wav\n"
                 "       wavtool answer --modem f2f|4k|bell202 --frame HEX -o FILE.wav\n"
                 "       wavtool decode --modem f2f|4k|bell202 FILE.wav\n"
                 "commands: GetKsn GetExtKsn GetTerminalType GetDateTime FlowNumber BatLevel PrtState\n");
    return 2;
}

std::optional<ModemKind> modemNamed(const std::string& name) {
    if (name == "f2f") return ModemKind::f2f;
    if (name == "4k") return ModemKind::fourK;
    if (name == "bell202") return ModemKind::bell202;
    return std::nullopt;
}

bool isHex(const std::string& text) {
    if (text.size() % 2) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::optional<std::string> namedCommand(const std::string& name) {
    SessionState state;
    CommandBuilder b(state);
    const std::map<std::string, std::function<std::optional<Bytes>()>> commands = {
        {"GetKsn", [&] { return b.Request_GetKsn(); }},
        {"GetExtKsn", [&] { return b.Request_GetExtKsn(); }},
        {"GetTerminalType", [&] { return b.getTerminalType(); }},
        {"GetDateTime", [&] { return b.Request_GetDateTime(); }},
        {"FlowNumber", [&] { return b.Request_FlowNumber(); }},
        {"BatLevel", [&] { return b.Request_BatLevel(); }},
        {"PrtState", [&] { return b.Request_PrtState(); }},
    };
    auto it = commands.find(name);
    if (it == commands.end()) return std::nullopt;
    return bytesToHex(*it->second());
}

// Silence of a tenth of a second on either side, so decoders see the burst begin and end.
std::vector<std::int16_t> padded(std::span<const std::int16_t> wave, int rate) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(rate / 10), 0);
    out.insert(out.end(), wave.begin(), wave.end());
    out.resize(out.size() + static_cast<std::size_t>(rate / 10), 0);
    return out;
}

int write(const std::string& path, int rate, std::span<const std::int16_t> wave) {
    if (wave.empty()) {
        std::fprintf(stderr, "wavtool: the frame is too long for this modem's buffer\n");
        return 1;
    }
    if (!writeWav(path, rate, padded(wave, rate))) {
        std::fprintf(stderr, "wavtool: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: %zu samples at %d Hz\n", path.c_str(), wave.size(), rate);
    return 0;
}

int encode(ModemKind modem, const std::string& payload, const std::string& out) {
    std::span<const std::int16_t> wave;
    switch (modem) {
        case ModemKind::f2f:
            wave = f2fModulator().GetCmdData(payload);
            break;
        case ModemKind::fourK:
            wave = itavo4kModulator().GetCmdData(payload);
            break;
        case ModemKind::bell202:
            wave = bell202Modulator().GetCmdData(payload);
            break;
    }
    return write(out, hostSampleRate(modem), wave);
}

int answer(ModemKind modem, const Bytes& frame, const std::string& out) {
    const int rate = readerSampleRate(modem);
    if (modem == ModemKind::bell202) {
        Bell202Modulator reader(kBell202ReaderModulation);
        return write(out, rate, reader.GetPlayData(frame) ? reader.playbuffer() : std::span<const std::int16_t>());
    }
    SquareFskModulator reader(modem == ModemKind::f2f ? kF2fReaderModulation : k4kModulation);
    return write(out, rate, reader.GetPlayData(frame) ? reader.playbuffer() : std::span<const std::int16_t>());
}

// One demodulator over the recording and the kind of frame it finds ("command" or "answer").
struct Decoder {
    const char* kind;
    std::function<std::vector<Bytes>(std::span<const std::int16_t>)> feed;  // one recorder block
};

Decoder decoderFor(ModemKind modem, const char* kind, std::uint8_t start, int decimation, std::size_t block) {
    switch (modem) {
        case ModemKind::f2f: {
            auto d = std::make_shared<F2fDemodulator>(start, decimation);
            return {kind, [d, block](std::span<const std::int16_t> s) { return demodulate(*d, s, block); }};
        }
        case ModemKind::fourK: {
            auto d = std::make_shared<FourKDemodulator>(start);
            return {kind, [d, block](std::span<const std::int16_t> s) { return demodulate(*d, s, block); }};
        }
        case ModemKind::bell202:
        default: {
            auto d = std::make_shared<Bell202Demodulator>(start, decimation);
            return {kind, [d, block](std::span<const std::int16_t> s) { return demodulate(*d, s, block); }};
        }
    }
}

int decode(ModemKind modem, const std::string& path) {
    WavReader reader(path);
    if (reader.error() != WavReader::Error::none) {
        std::fprintf(stderr, "wavtool: %s: %s\n", path.c_str(), std::string(describe(reader.error())).c_str());
        return 1;
    }
    const int rate = reader.sampleRate();
    const std::size_t block = recorderBlock(rate);
    std::vector<Decoder> decoders;
    if (rate == hostSampleRate(modem)) {
        // The reader hears 16 kHz commands at 8 kHz: every second sample.
        const int decimation = hostSampleRate(modem) == 2 * readerSampleRate(modem) ? 2 : 1;
        decoders.push_back(decoderFor(modem, "command", kHostFrameStart, decimation, block));
    }
    if (rate == readerSampleRate(modem)) decoders.push_back(decoderFor(modem, "answer", kAnswerFrameStart, 1, block));
    if (decoders.empty()) {
        std::fprintf(stderr, "wavtool: %d Hz is not a rate of this modem (host %d Hz, reader %d Hz)\n", rate,
                     hostSampleRate(modem), readerSampleRate(modem));
        return 1;
    }
    // Block by block, as the recorder delivers them: the file is never held whole.
    std::vector<std::int16_t> samples(block);
    std::size_t total = 0;
    int frames = 0;
    for (std::size_t n; (n = reader.read(samples)) > 0;) {
        total += n;
        for (const Decoder& d : decoders) {
            for (const Bytes& f : d.feed(std::span<const std::int16_t>(samples.data(), n))) {
                std::printf("%s %s\n", d.kind, bytesToHex(f).c_str());
                ++frames;
            }
        }
    }
    if (frames == 0) {
        std::fprintf(stderr, "wavtool: %s: no frame found in %.1f s of audio at %d Hz\n", path.c_str(),
                     static_cast<double>(total) / rate, rate);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string action = argv[1];
    std::map<std::string, std::string> options;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--modem" || a == "--payload" || a == "--command" || a == "--frame" || a == "-o") && i + 1 < argc) {
            options[a] = argv[++i];
        } else if (!a.empty() && a[0] != '-') {
            files.push_back(a);
        } else {
            return usage();
        }
    }
    auto modem = modemNamed(options["--modem"]);
    if (!modem) return usage();

    if (action == "encode" && !options["-o"].empty()) {
        std::string payload = options["--payload"];
        if (!options["--command"].empty()) {
            auto named = namedCommand(options["--command"]);
            if (!named) return usage();
            payload = *named;
        }
        if (payload.empty() || !isHex(payload)) return usage();
        return encode(*modem, payload, options["-o"]);
    }
    if (action == "answer" && !options["-o"].empty() && isHex(options["--frame"]) && !options["--frame"].empty()) {
        return answer(*modem, hexToBytes(options["--frame"]), options["-o"]);
    }
    if (action == "decode" && files.size() == 1) return decode(*modem, files[0]);
    return usage();
}
