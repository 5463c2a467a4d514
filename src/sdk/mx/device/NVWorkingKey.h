// The working key a read (or an encryption, MAC or PIN command) is to use: a key held in the
// reader, named by its index, or a key passed along with the command. Nothing is checked here;
// the reader judges the index and the key.
#pragma once

#include <cstdint>
#include <optional>

#include "sdk/mx/model/Bytes.h"

namespace mx {

class NVWorkingKey {
  public:
    NVWorkingKey() = default;
    // The reader's key at `index`.
    explicit NVWorkingKey(std::int32_t index) : index(index) {}
    // `wk` travels with the command (a copy is kept).
    NVWorkingKey(std::int32_t index, Bytes wk) : index(index), isUsingOutWK(true), wk(std::move(wk)) {}

    // What a command's key-payload field carries: the outside key, or empty bytes.
    Bytes keyPayload() const { return isUsingOutWK && wk ? *wk : Bytes{}; }

    std::int32_t index = 0;
    bool isUsingOutWK = false;
    std::optional<Bytes> wk;
};

}  // namespace mx
