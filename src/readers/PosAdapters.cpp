/*
 * Fills the adapter table with a factory and an identify step for each kind. For the Itavo audio
 * kinds the step comes from probe, which stops recording on the adapter's session, sends one
 * request and starts recording again. The standard table adds the BLE adapter, which has no
 * identify step, and the Nolvar adapter, which is identified by starting its audio driver.
 */
#include "readers/PosAdapters.h"

#include "readers/Itavo4K.h"
#include "readers/ItavoAudioVpos.h"
#include "readers/ItavoBlueToothVpos.h"
#include "readers/ItavoICCard.h"
#include "readers/NVICCard.h"
#include "sdk/itavo/vcom.h"

namespace readers {
namespace {

// StopRec, the request, StartRec on the adapter's session.
template <typename Request>
std::function<void(Pos&)> probe(Request request) {
    // The request is captured by value, so each call of the returned function sends it again.
    return [request](Pos& adapter) {
        itavo::vcom* session = adapter.mVcom();
        // An adapter with no session gets no request at all.
        if (!session) return;
        session->StopRec();
        request(*session);
        session->StartRec();
    };
}

}  // namespace

PosAdapters PosAdapters::itavoAudio() {
    PosAdapters a;
    a.audioIC = {
        [](std::shared_ptr<PosResponse> d) -> std::shared_ptr<Pos> { return ItavoICCard::create(std::move(d)); },
        probe([](itavo::vcom& s) { s.getTerminalType(); })};
    a.mini = {[](std::shared_ptr<PosResponse> d) -> std::shared_ptr<Pos> { return Itavo4K::create(std::move(d)); },
              probe([](itavo::vcom& s) { s.Request_GetKsn(); })};
    a.printer = {
        [](std::shared_ptr<PosResponse> d) -> std::shared_ptr<Pos> { return ItavoAudioVpos::create(std::move(d)); },
        probe([](itavo::vcom& s) { s.Request_GetExtKsn(); })};
    return a;
}

PosAdapters PosAdapters::standard() {
    // Built on the audio table, so the three audio entries are the same; bluetooth gets only
    // create, which leaves identify empty.
    PosAdapters a = itavoAudio();
    a.bluetooth.create = [](std::shared_ptr<PosResponse> d) -> std::shared_ptr<Pos> {
        return ItavoBlueToothVpos::create(std::move(d));
    };
    a.nolvar = {[](std::shared_ptr<PosResponse> d) -> std::shared_ptr<Pos> { return NVICCard::create(std::move(d)); },
                [](Pos& adapter) {
                    // For an adapter of any other class the cast yields null, and nothing is sent.
                    if (auto* nolvar = dynamic_cast<NVICCard*>(&adapter)) nolvar->initializeAudioDriver();
                }};
    return a;
}

}  // namespace readers
