// The EMV packager: packs a package's bound members (then its extra entries) into BER-TLV bytes
// by the tag dictionary's value forms and length rules, and fills a package from such bytes.
// Stateless; one shared instance serves every thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sdk/mx/emv/NVAbstractEmvPackage.h"
#include "sdk/mx/emv/NVEmvTag.h"
#include "sdk/mx/model/Result.h"

namespace mx {

class NVSimpleEmvPackager {
  public:
    // The code of every pack error and of the numbers in the pushed texts.
    static constexpr int kPackErrorCode = -106;

    static const NVSimpleEmvPackager& sharedPackager();

    // A copy of the dictionary's tag map.
    std::map<std::int32_t, NVEmvTag> supportTagMapping() const;

    // The bound members (in the class's packing order, else declaration order; absent bytes and
    // texts are left out), then every extra entry, as TLV bytes. Fails with the first member
    // whose value cannot take its tag's form or length (an NVDeviceRTError, code -106, whose
    // reason names the rule; the same text goes onto the shared error stack): no bytes then.
    [[nodiscard]] Result<Bytes> pack(const NVAbstractEmvPackage& package) const;
    // Only the named members, in the given order, and no extra entries. A name the class does
    // not bind is reported on the error stack and skipped.
    [[nodiscard]] Result<Bytes> pack(const NVAbstractEmvPackage& package, const std::vector<std::string>& fields) const;

    // Fills `content` from the bytes: every entry of a bound tag is recorded in the extra list
    // and sets its member from the first entry with that tag. An entry that breaks its tag's
    // length rule or cannot be read into its member is reported on the shared error stack and
    // leaves the member as it was; the others are still read. Entries of unbound tags are
    // dropped. TLV errors end the parse (see NVSimpleTLVPackage::unpackWithBuff).
    NVAbstractEmvPackage& unpack(ByteView bytes, NVAbstractEmvPackage& content) const;
    template <class P>
    P unpack(ByteView bytes) const {
        P package;
        unpack(bytes, package);
        return package;
    }

    // A member's bytes under its tag's rules, or the error pack() would give for it; none for an
    // absent member.
    [[nodiscard]] Result<std::optional<Bytes>> packValue(const NVAbstractEmvPackage& package,
                                                         const EmvTagBinding& binding, const NVEmvTag& tag) const;

  private:
    NVSimpleEmvPackager() = default;
};

}  // namespace mx
