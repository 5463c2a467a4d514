// How adapters and the reader manager report to their client. Screens implement only the
// card-data report; the manager implements all four. A card-data report may carry no
// record (some adapters report a failed or empty read that way), so receivers accept one.
// Reports arrive on the thread of the reader layer that produced them: receivers move to
// the main thread before touching the screen.
#pragma once

#include <memory>

#include "readers/CardInfoModel.h"

namespace readers {

class PosResponse {
  public:
    virtual ~PosResponse() = default;

    // A card read finished; `model` may be empty.
    virtual void posResponseDataWithCardInfoModel(std::shared_ptr<CardInfoModel> model) = 0;
    // The kind an adapter identified, or −1 when identification failed.
    virtual void onDeviceKind(int kind) {}
    virtual void onDevicePlugged() {}
    virtual void onDeviceUnPlugged() {}
};

}  // namespace readers
