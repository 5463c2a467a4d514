/*
 * Packs a command's declared fields into a request body and reads answer bodies back into response
 * objects, walking the field descriptions in index order. packFieldWithObject applies one field's
 * range, codec, length and padding rules. packFields joins the fields and puts a 4-digit
 * packed-decimal length in front of each variable one. toRequestPayload wraps any failure in an
 * error naming the command code. unpackFields moves a cursor through the answer, cutting each
 * field by its fixed length or its 2-byte prefix. Every intermediate copy is wiped.
 */
#include "sdk/mx/model/NVCommandSerializer.h"

#include <algorithm>
#include <string>

#include "sdk/mx/model/NVByteBuffer.h"
#include "sdk/mx/model/NVISOUtils.h"
#include "sdk/mx/model/Wipe.h"

namespace mx {

namespace {

// Sizes compare as unsigned numbers, so a negative maximum sets no bound.
bool exceeds(std::size_t size, std::int32_t limit) { return size > static_cast<std::uint32_t>(limit); }

// The domain names the member and its label before the reason; the code is the pack-error code.
ErrorPtr fieldError(const NVFieldDescription& field, const std::string& what) {
    return makeError(field.field() + " (" + field.name() + "): " + what, kPackErrorCode);
}

}  // namespace

// The description comes from the command itself and may be null.
const NVCommandDescription* NVAbstractCommandSerializer::cmdDescription(const NVDeviceCommand& command) const {
    return command.commandDescription();
}

Result<Bytes> NVAbstractCommandSerializer::toRequestPayload(const NVDeviceCommand& command) const {
    return toRequestPayload(command, cmdDescription(command));
}

ResponsePtr NVAbstractCommandSerializer::loadDeviceResponse(const NVDeviceCommand& command, ByteView payload) const {
    const NVCommandDescription* desc = cmdDescription(command);
    if (desc == nullptr) return nullptr;
    return loadDeviceResponseWithCmdDesc(*desc, payload);
}

ResponsePtr NVAbstractCommandSerializer::loadNotifiedDeviceResponse(const NVDeviceCommand& command,
                                                                    ByteView payload) const {
    const NVCommandDescription* desc = cmdDescription(command);
    // A command without a notification layout reads no notified answer.
    if (desc == nullptr || desc->notificationResponseDescription() == nullptr) return nullptr;
    return loadDeviceResponseWithRespDesc(*desc->notificationResponseDescription(), payload);
}

Result<Bytes> NVAbstractCommandSerializer::packFieldWithObject(const FieldHolder& object,
                                                               const NVFieldDescription& field) const {
    // The field's copies (a plain PIN among them) are wiped on every way out.
    Value value = field.read(object);
    std::optional<Bytes> packed;
    // The destructor runs on every return, after the return value has been built, so wiping leaves
    // the returned bytes untouched.
    struct Wiper {
        Value& value;
        std::optional<Bytes>& packed;
        ~Wiper() {
            wipeValue(value);
            if (packed) wipeBytes(*packed);
        }
    } wiper{value, packed};
    // An unset value is recorded before packing because the codec gives nothing for it; a missing
    // value is not an error by itself.
    const bool missing = std::holds_alternative<std::monostate>(value);
    if (const auto* n = std::get_if<std::int64_t>(&value); n && field.exactNumber() && field.isFixed()) {
        // Only exact-number fixed fields are range-checked, and the width is capped at 4 bytes:
        // fixLen 2 allows 0..65535, while fixLen 6 still allows only up to 2^32-1.
        const int bits = 8 * std::min(field.fixLen(), 4);
        if (*n < 0 || *n >= (std::int64_t{1} << bits)) {
            return fieldError(field,
                              std::to_string(*n) + " does not fit " + std::to_string(field.fixLen()) + " byte(s)");
        }
    }
    packed = field.serializer().pack(value);
    // A codec refusing a value that is present is an error; a missing value goes on to the padding
    // rules.
    if (!packed && !missing) {
        return fieldError(field, std::string("a value of kind ") + valueClassName(value) + " refused by its codec");
    }

    if (!field.isFixed()) {
        // A missing variable field packs as empty, and packFields then gives it a zero length
        // prefix.
        if (!packed) return Bytes{};
        // A negative maxLen sets no bound, because exceeds() compares as unsigned.
        if (exceeds(packed->size(), field.maxLen())) {
            return fieldError(field, std::to_string(packed->size()) + " bytes for a field of at most " +
                                         std::to_string(field.maxLen()));
        }
        return std::move(*packed);
    }

    const auto fixLen = static_cast<std::size_t>(field.fixLen());
    if (!packed) {
        // Padding type 0 allows no filler, so a missing fixed value is refused. Otherwise the
        // field becomes fixLen padding bytes.
        if (field.paddingType() == 0) return fieldError(field, "no value for a fixed field");
        return Bytes(fixLen, field.padding());
    }
    if (packed->size() == fixLen) return std::move(*packed);
    // Too long is always refused; too short is allowed only when padding is allowed.
    if (packed->size() > fixLen || field.paddingType() == 0) {
        return fieldError(field,
                          std::to_string(packed->size()) + " bytes for a fixed field of " + std::to_string(fixLen));
    }
    // Padding type 1 pads on the left and any other non-zero type on the right, each up to exactly
    // fixLen.
    return field.paddingType() == 1 ? NVISOUtils::padLeft(*packed, fixLen, field.padding())
                                    : NVISOUtils::padRight(*packed, fixLen, field.padding());
}

Value NVAbstractCommandSerializer::unpackFieldWithFieldDesc(const NVFieldDescription& field, ByteView content) const {
    // Variable content over maxLen reads as no value. unpackFields then skips the field, but the
    // walk goes on.
    if (!field.isFixed()) {
        if (exceeds(content.size(), field.maxLen())) return std::monostate{};
        return field.serializer().unpack(content, 0, content.size());
    }
    // A fixed field must be exactly fixLen bytes long, otherwise it reads as no value.
    if (content.size() != static_cast<std::size_t>(field.fixLen())) return std::monostate{};
    // Padding types 1 and 2 strip their filler before decoding, and content that fails to strip
    // reads as no value. The stripped copy is wiped after decoding; other types decode as they
    // are.
    if (field.paddingType() == 1 || field.paddingType() == 2) {
        auto stripped = field.paddingType() == 1 ? NVISOUtils::unpadLeft(content, field.padding())
                                                 : NVISOUtils::unpadRight(content, field.padding());
        if (!stripped) return std::monostate{};
        Value value = field.serializer().unpack(*stripped, 0, stripped->size());
        wipeBytes(*stripped);
        return value;
    }
    return field.serializer().unpack(content, 0, content.size());
}

Result<Bytes> NVMXPayloadSerializer::toRequestPayload(const NVDeviceCommand& command,
                                                      const NVCommandDescription* desc) const {
    // A command without a description sends an empty body, and that counts as success.
    if (desc == nullptr) return Bytes{};
    auto body = packFields(command, desc->fieldDescs());
    if (!body) {
        // The field's message follows the command code in hexadecimal, and the pack-error code is
        // kept.
        return makeError(
            "request cmd[" + NVISOUtils::hexStringWithData(desc->cmdCode()) + "] pack error! " + body.error()->domain(),
            kPackErrorCode);
    }
    return body;
}

Result<Bytes> NVMXPayloadSerializer::packFields(const FieldHolder& object,
                                                const std::vector<NVFieldDescription>& fields) const {
    Bytes body;
    for (const auto& field : fields) {
        auto packed = packFieldWithObject(object, field);
        if (!packed) {
            // On any failure the partial body is wiped, so no earlier field's bytes remain.
            clearWiping(body);
            return packed.error();
        }
        Bytes& bytes = packed.value();
        if (!field.isFixed()) {
            // Four packed-decimal digits, so 23 bytes gives the digits 0023. Lengths above 9999
            // cannot be written.
            auto prefix = NVISOUtils::intToBCD(static_cast<std::int64_t>(bytes.size()), 4, true);
            if (!prefix) {
                wipeBytes(bytes);
                clearWiping(body);
                return makeError(field.field() + " (" + field.name() + "): longer than 9999 bytes", kPackErrorCode);
            }
            appendWiping(body, *prefix);
        }
        // Fixed fields have no prefix, because readers cut them by fixLen.
        appendWiping(body, bytes);
        wipeBytes(bytes);
    }
    return body;
}

ResponsePtr NVMXPayloadSerializer::loadDeviceResponseWithCmdDesc(const NVCommandDescription& desc,
                                                                 ByteView payload) const {
    // A command without an answer layout gives no response.
    if (desc.responseDescription() == nullptr) return nullptr;
    return loadDeviceResponseWithRespDesc(*desc.responseDescription(), payload);
}

ResponsePtr NVMXPayloadSerializer::loadDeviceResponseWithRespDesc(const NVResponseDescription& desc,
                                                                  ByteView payload) const {
    ResponsePtr response = desc.makeResponse();
    // An empty payload yields an object only when the layout has no fields. A non-empty payload
    // always yields an object, possibly only partly filled.
    if (payload.empty()) return desc.fieldDescs().empty() ? response : nullptr;
    unpackFields(*response, desc.fieldDescs(), payload);
    return response;
}

void NVMXPayloadSerializer::unpackFields(FieldHolder& object, const std::vector<NVFieldDescription>& fields,
                                         ByteView payload) const {
    NVByteBuffer cursor(payload);
    for (const auto& field : fields) {
        // Fields left when the payload runs out stay unassigned.
        if (!cursor.hasRemaining()) break;
        std::optional<ByteView> content;
        // Fixed fields are cut by fixLen. A variable field first reads a 2-byte length: 00 12
        // gives 12 bytes. A missing prefix leaves content empty.
        if (field.isFixed()) {
            content = cursor.get(static_cast<std::size_t>(field.fixLen()));
        } else if (auto prefix = cursor.get(2)) {
            // Four packed-decimal digits; a nibble above 9 ends the number.
            content = cursor.get(static_cast<std::size_t>(NVISOUtils::bcdToInt(*prefix, 0, 4, true)));
        }
        if (!content) break;  // runs past the payload: the walk ends here
        Value value = unpackFieldWithFieldDesc(field, *content);
        // A field that decodes to no value is skipped, but the cursor has already passed it, so
        // later fields stay aligned.
        if (std::holds_alternative<std::monostate>(value)) continue;
        field.assign(object, value);
        wipeValue(value);  // the answer's copy is the one kept (a typed password among them)
    }
}

}  // namespace mx
