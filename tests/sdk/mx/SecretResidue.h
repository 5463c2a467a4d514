// Test helper: finds a secret left in memory that was let go. While a watch is armed, every
// block the process frees (on any thread) is searched for the watched byte strings before the
// allocator takes it back; a block that still holds one counts as a hit. The search rides on the
// sanitizer allocator's free hook, so it exists in the sanitizer builds the tests run in;
// available() says whether it does.
//
// The test's own copies of the secret must outlive the watch (or be wiped by the test): build
// every buffer that holds it before arming, and let them go after disarming.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "sdk/mx/model/Bytes.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MX_TEST_FREE_HOOKS 1
#endif
#endif
#if defined(MX_TEST_FREE_HOOKS)
#include <sanitizer/allocator_interface.h>
#endif

namespace mx::test {

class SecretResidue {
  public:
    static constexpr std::size_t kMaxNeedles = 4;
    static constexpr std::size_t kMaxNeedleBytes = 8192;

    static bool available() {
#if defined(MX_TEST_FREE_HOOKS)
        return true;
#else
        return false;
#endif
    }

    // Watches for `needles` (each at most kMaxNeedleBytes long) until the watch goes.
    explicit SecretResidue(std::initializer_list<ByteView> needles) {
        installOnce();
        State& s = state();
        s.count = 0;
        for (ByteView needle : needles) {
            if (s.count == kMaxNeedles || needle.empty() || needle.size() > kMaxNeedleBytes) continue;
            std::memcpy(s.needles[s.count].data(), needle.data(), needle.size());
            s.sizes[s.count] = needle.size();
            ++s.count;
        }
        s.hits.store(0);
        s.lastHitSize.store(0);
        s.armed.store(true);
    }
    ~SecretResidue() { disarm(); }
    SecretResidue(const SecretResidue&) = delete;
    SecretResidue& operator=(const SecretResidue&) = delete;

    // Stops watching; answers the blocks found holding a secret.
    int disarm() {
        state().armed.store(false);
        return state().hits.load();
    }
    int hits() const { return state().hits.load(); }
    // The size of the last block found holding a secret (to tell which buffer it was).
    std::size_t lastHitSize() const { return state().lastHitSize.load(); }

  private:
    struct State {
        std::atomic<bool> armed{false};
        std::array<std::array<std::uint8_t, kMaxNeedleBytes>, kMaxNeedles> needles{};
        std::array<std::size_t, kMaxNeedles> sizes{};
        std::size_t count = 0;
        std::atomic<int> hits{0};
        std::atomic<std::size_t> lastHitSize{0};
    };
    static State& state() {
        static State* s = new State();  // used by the hook until the process ends
        return *s;
    }

#if defined(MX_TEST_FREE_HOOKS)
    __attribute__((no_sanitize("address", "thread"))) static bool holds(const std::uint8_t* block, std::size_t size,
                                                                        const std::uint8_t* needle, std::size_t n) {
        if (n == 0 || size < n) return false;
        for (std::size_t i = 0; i + n <= size; ++i) {
            if (block[i] != needle[0]) continue;
            std::size_t j = 1;
            while (j < n && block[i + j] == needle[j]) ++j;
            if (j == n) return true;
        }
        return false;
    }
    static void onMalloc(const volatile void*, std::size_t) {}
    __attribute__((no_sanitize("address", "thread"))) static void onFree(const volatile void* ptr) {
        State& s = state();
        if (ptr == nullptr || !s.armed.load()) return;
        const void* p = const_cast<const void*>(ptr);
        const std::size_t size = __sanitizer_get_allocated_size(p);
        const auto* block = static_cast<const std::uint8_t*>(p);
        for (std::size_t k = 0; k < s.count; ++k) {
            if (holds(block, size, s.needles[k].data(), s.sizes[k])) {
                s.hits.fetch_add(1);
                s.lastHitSize.store(size);
                return;
            }
        }
    }
    static void installOnce() {
        static std::once_flag once;
        std::call_once(once, [] { __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree); });
    }
#else
    static void installOnce() {}
#endif
};

}  // namespace mx::test
