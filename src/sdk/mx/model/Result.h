// A value or the error that prevented it; what the SDK's fallible operations return.
#pragma once

#include <cassert>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "sdk/mx/model/Error.h"

namespace mx {

// Holds exactly one alternative; index 0 is the value and index 1 the error, so ok() reads the
// variant index.
template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : v_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    Result(ErrorPtr error) : v_(std::move(error)) { assert(std::get<ErrorPtr>(v_) != nullptr); }  // NOLINT
    template <class E>
    requires std::is_base_of_v<Error, E> Result(std::shared_ptr<const E> error)
        : Result(ErrorPtr(std::move(error))) {}  // NOLINT

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Asking a failed result for its value asserts; with asserts off, std::get on the wrong
    // alternative throws bad_variant_access.
    const T& value() const& {
        assert(ok());
        return std::get<0>(v_);
    }
    T& value() & {
        assert(ok());
        return std::get<0>(v_);
    }
    // The rvalue overload moves the value out, so std::move(result).value() does not copy T.
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(v_));
    }
    const ErrorPtr& error() const {
        assert(!ok());
        return std::get<1>(v_);
    }

  private:
    std::variant<T, ErrorPtr> v_;
};

}  // namespace mx
