// CPU cost of the EMV step the reader adapter runs for a chip card: packing the 1C05 context (the
// amount, the step and the 48 tags the controller asks for) into its request body, and reading a
// full 1C05 answer (the payload codec, the TLV parse and the package unpack). Each is compared
// with the air time of its frame on the audio jack; the target is under 1%.
#include <benchmark/benchmark.h>

#include "bench/sdk/mx/AirTime.h"
#include "sdk/mx/emv/EmvCommands.h"
#include "sdk/mx/emv/NVSimpleTLVPackage.h"
#include "sdk/mx/emv/NVTLVPackageUtils.h"
#include "sdk/mx/link/LinkFrame.h"
#include "sdk/mx/model/NVCommandSerializer.h"
#include "sdk/mx/model/NVISOUtils.h"

namespace {

// The link frame that carries `body` under `code`, serial 01.
mx::Bytes linkFrame(const mx::Bytes& code, const mx::Bytes& body) {
    const std::uint8_t serial[] = {0x01};
    auto payload = mx::makeupLinkPayload(serial, code, body);
    mx::Bytes frame{mx::STX};
    frame.insert(frame.end(), payload->begin(), payload->end());
    frame.push_back(mx::linkLRC(*payload));
    return frame;
}

mx::NVEmvTransContext context() {
    mx::NVEmvTransContext c;
    c.amountAuthorisedNumeric = "1000";
    c.innerTransactionType = 1;
    c.pbocTransStep = 4;
    c.forceOnline = 1;
    mx::Bytes tags;
    const auto wanted = mx::NVEmvTransInfo().relativeTags().value();
    for (std::int32_t tag : wanted) {
        mx::Bytes b = mx::NVTLVPackageUtils::tagBytes(tag);
        tags.insert(tags.end(), b.begin(), b.end());
    }
    c.tagsRequired = tags;
    return c;
}

// A reader's answer at the online-request point: every tag of the transaction information with a
// value of its usual size, and a 240-byte encrypted card-data block.
mx::Bytes fullAnswerPayload() {
    struct Entry {
        std::int32_t tag;
        const char* value;
    } entries[] = {
        {0x5A, "6222021234567890123F"},
        {0x9F1E, "3132333435363738"},
        {0x5F34, "01"},
        {0x5F24, "291231"},
        {0x9F26, "0102030405060708"},
        {0xDF75, "03"},
        {0x9F27, "80"},
        {0x9F10, "07010103A0000001"},
        {0x9F37, "12345678"},
        {0x9F36, "0123"},
        {0x95, "0000000000"},
        {0x9A, "261211"},
        {0x9C, "00"},
        {0x9F02, "000000001000"},
        {0x5F2A, "0156"},
        {0x82, "7C00"},
        {0x9F1A, "0156"},
        {0x9F03, "000000000000"},
        {0x9F40, "6000F0A001"},
        {0x9F74, "000000000000"},
        {0x9F34, "420300"},
        {0x9F35, "22"},
        {0x84, "A000000333010101"},
        {0x9F09, "0030"},
        {0x9F41, "00000001"},
        {0xDF31, "0000000000"},
        {0x9F63, "00000000000000000000000000000000"},
        {0xDF32, "0102030405060708"},
        {0xDF33, "0102030405060708"},
        {0xDF34, "2612111407330F"},
        {0xDF36, "1122334455667788"},
        {0x9F79, "000000001000"},
        {0x9F5D, "000000001000"},
        {0x9F33, "E0F8C8"},
        {0xDF7C, "01"},
        {0x57, "6222021234567890123D2912201F"},
        {0x4F, "A000000333010101"},
        {0x9F21, "140733"},
        {0xDF76, "00000000"},
        {0x9F39, "05"},
        {0x9B, "6800"},
        {0x9F12, "50424F43204445424954"},
        {0x50, "50424F43204445424954"},
        {0x8A, "3030"},
        {0x91, "0102030405060708"},
        {0x71, "860411223344"},
        {0x72, "860411223344"},
    };
    mx::NVSimpleTLVPackage list;
    for (const Entry& e : entries) list.appendWithTag(e.tag, std::string_view(e.value));
    list.appendWithTag(0xDF78, mx::Bytes(240, 0x5C));
    const mx::Bytes tlv = list.pack();
    mx::Bytes payload = *mx::NVISOUtils::intToBCD(static_cast<std::int64_t>(tlv.size()), 4, true);
    payload.insert(payload.end(), tlv.begin(), tlv.end());
    return payload;
}

void report(benchmark::State& state, double cpuSeconds, const mx::Bytes& frame) {
    const double perOp = cpuSeconds / static_cast<double>(state.iterations());
    const double air = mx::bench::airSeconds(frame);
    state.counters["cpu_us"] = perOp * 1e6;
    state.counters["frame_bytes"] = static_cast<double>(frame.size());
    state.counters["air_ms"] = air * 1e3;
    state.counters["cpu_share_of_air_%"] = 100.0 * perOp / air;
}

void BM_PackExecuteContext(benchmark::State& state) {
    const mx::NVMXPayloadSerializer codec;
    const mx::NVEmvTransContext c = context();
    mx::Bytes body;
    const double start = mx::bench::processCpuSeconds();
    for (auto _ : state) {
        auto command = mx::NVCmdExecuteStandardProcess::initWithContext(c);
        auto packed = codec.toRequestPayload(*command.value());
        body = packed.value();
        benchmark::DoNotOptimize(body);
    }
    report(state, mx::bench::processCpuSeconds() - start, linkFrame({0x1C, 0x05}, body));
}
BENCHMARK(BM_PackExecuteContext);

void BM_ReadExecuteAnswer(benchmark::State& state) {
    const mx::NVMXPayloadSerializer codec;
    const mx::NVCmdExecuteStandardProcess command;
    const mx::Bytes payload = fullAnswerPayload();
    std::int64_t incomplete = 0;
    const double start = mx::bench::processCpuSeconds();
    for (auto _ : state) {
        auto response = codec.loadDeviceResponse(command, payload);
        auto answer = std::dynamic_pointer_cast<mx::NVCmdExecuteStandardProcessResponse>(response);
        mx::NVEmvTransInfo info = answer->transInfo();
        if (!info.encrypt_data || info.cardSequenceNumber != "1" || info.amountAuthorisedNumeric != "1000") {
            ++incomplete;
        }
        benchmark::DoNotOptimize(info);
    }
    mx::Bytes body{'0', '0'};
    body.insert(body.end(), payload.begin(), payload.end());
    report(state, mx::bench::processCpuSeconds() - start, linkFrame({0x1C, 0x05}, body));
    state.counters["incomplete"] = static_cast<double>(incomplete);
}
BENCHMARK(BM_ReadExecuteAnswer);

}  // namespace
