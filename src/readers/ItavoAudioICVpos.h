// A second adapter of Itavo audio-jack IC readers, built like the printer reader's adapter
// but reading with the EMV command (02 A0, control bytes 22 3B 03 00) over the 4 kbaud modem.
// Its records carry the plain card number and always the tag "FE00"; the reader takes the
// PIN. No reader kind selects it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "readers/ItavoAudioPos.h"

namespace readers {

class ItavoAudioICVpos : public ItavoAudioPos {
  public:
    static std::shared_ptr<ItavoAudioICVpos> create(std::shared_ptr<PosResponse> delegate);

    bool readcard(int mode, const PosStartData& data) override;
    // An identification answer: reports the kind and answers true.
    bool deviceFindWith(const itavo::SwiperResult& res);

    // SwiperStateChangedListener
    void onTimeout() override;
    // Reader errors only log (the code after the text).
    void onError(int code, const std::string& message) override;
    void onDeviceKind(int kind) override;
    void onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) override;
    void dataArrive(itavo::SwiperResult* result, int status) override;

  protected:
    using ItavoAudioPos::ItavoAudioPos;
    void initIRonSDK();
};

}  // namespace readers
