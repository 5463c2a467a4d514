// The payload codec: command objects to request bodies and answer payloads to answer objects,
// driven only by the classes' declarations (NVDeviceCommand.h). NVAbstractCommandSerializer has
// the entry points and the rules for one field; NVMXPayloadSerializer lays the fields out as the
// reader expects: field after field, a 2-byte packed-decimal length before every variable one.
//
// Stateless apart from the per-class descriptions; any thread may use one instance.
#pragma once

#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/Result.h"

namespace mx {

class NVCommandSerializer {
  public:
    virtual ~NVCommandSerializer() = default;

    // The request body. Fails (the command must not be sent) when a field cannot be packed:
    // a fixed field whose value is missing, refused by its codec or of the wrong length, or a
    // variable field whose value is refused or longer than its maximum. A body with a field
    // left out or emptied is never produced.
    virtual Result<Bytes> toRequestPayload(const NVDeviceCommand& command) const = 0;
    // The answer object for the payload of an answer with code 00; none when the command has no
    // description or the payload is empty while the answer has fields.
    virtual ResponsePtr loadDeviceResponse(const NVDeviceCommand& command, ByteView payload) const = 0;
    // The object for the payload of a processing answer (code 08).
    virtual ResponsePtr loadNotifiedDeviceResponse(const NVDeviceCommand& command, ByteView payload) const = 0;
    virtual const NVCommandDescription* cmdDescription(const NVDeviceCommand& command) const = 0;
};

class NVAbstractCommandSerializer : public NVCommandSerializer {
  public:
    Result<Bytes> toRequestPayload(const NVDeviceCommand& command) const override;
    ResponsePtr loadDeviceResponse(const NVDeviceCommand& command, ByteView payload) const override;
    ResponsePtr loadNotifiedDeviceResponse(const NVDeviceCommand& command, ByteView payload) const override;
    const NVCommandDescription* cmdDescription(const NVDeviceCommand& command) const override;

    // One field's bytes without any length prefix (see toRequestPayload for the failures; the
    // error's domain says what is wrong with the field).
    Result<Bytes> packFieldWithObject(const FieldHolder& object, const NVFieldDescription& field) const;
    // One field's value from its bytes (without prefix); no value when the bytes break the
    // field's length rule or the codec cannot read them.
    Value unpackFieldWithFieldDesc(const NVFieldDescription& field, ByteView content) const;

    virtual Result<Bytes> toRequestPayload(const NVDeviceCommand& command, const NVCommandDescription* desc) const = 0;
    virtual ResponsePtr loadDeviceResponseWithCmdDesc(const NVCommandDescription& desc, ByteView payload) const = 0;
    virtual ResponsePtr loadDeviceResponseWithRespDesc(const NVResponseDescription& desc, ByteView payload) const = 0;
};

class NVMXPayloadSerializer : public NVAbstractCommandSerializer {
  public:
    using NVAbstractCommandSerializer::toRequestPayload;
    Result<Bytes> toRequestPayload(const NVDeviceCommand& command, const NVCommandDescription* desc) const override;
    ResponsePtr loadDeviceResponseWithCmdDesc(const NVCommandDescription& desc, ByteView payload) const override;
    // Walks the fields from the start of the payload. A field the codec cannot read stays unset
    // and the walk goes on; the walk ends where the payload ends, also when a length prefix or
    // a fixed length runs past it (nothing beyond the payload is read). Later fields keep the
    // values the object was made with.
    ResponsePtr loadDeviceResponseWithRespDesc(const NVResponseDescription& desc, ByteView payload) const override;

    // The two halves of the layout for any object with a table, in either direction (a reader
    // emulator reads requests and writes answers with them). packFields fails as
    // toRequestPayload does; unpackFields fills what the payload holds, as answers are read.
    Result<Bytes> packFields(const FieldHolder& object, const std::vector<NVFieldDescription>& fields) const;
    void unpackFields(FieldHolder& object, const std::vector<NVFieldDescription>& fields, ByteView payload) const;
};

}  // namespace mx
