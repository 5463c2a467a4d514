// The resolved view of a command class: its code, its request fields and the layouts of its
// answers, each field with its codec instance, sorted by index. Built once per class on first
// use and shared by every thread afterwards (immutable).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sdk/mx/model/Bytes.h"
#include "sdk/mx/model/NVDeviceResponse.h"
#include "sdk/mx/model/NVInstructionField.h"

namespace mx {

class NVFieldDescription {
  public:
    NVFieldDescription(const NVInstructionField& declared, const NVSerializer& serializer);

    const std::string& field() const { return field_; }  // the member's name
    const std::string& name() const { return name_; }    // the label
    const Bytes& type() const { return type_; }
    const NVSerializer& serializer() const { return *serializer_; }
    std::int32_t index() const { return declared_->index; }
    std::int32_t maxLen() const { return declared_->length.maxLen; }
    std::int32_t fixLen() const { return declared_->length.fixLen; }
    std::int32_t paddingType() const { return declared_->length.paddingType; }
    std::uint8_t padding() const { return declared_->length.padding; }
    bool exactNumber() const { return declared_->length.exactNumber; }
    // A field with fixLen above 0 is fixed; any other is variable (length prefix first).
    bool isFixed() const { return fixLen() > 0; }
    std::string description() const { return name_; }

    Value read(const FieldHolder& object) const { return declared_->get(object); }
    bool assign(FieldHolder& object, const Value& value) const {
        return declared_->set(object, value, serializer_->assignKind());
    }

  private:
    const NVInstructionField* declared_;
    std::string field_;
    std::string name_;
    Bytes type_;
    const NVSerializer* serializer_;
};

// The fields of a table in layout order: ascending index, declaration order among equal ones.
std::vector<NVFieldDescription> fieldDescriptions(std::span<const NVInstructionField> table);

class NVEntityDescription {
  public:
    explicit NVEntityDescription(std::vector<NVFieldDescription> fieldDescs) : fieldDescs_(std::move(fieldDescs)) {}
    // Empty for a class without a field table.
    const std::vector<NVFieldDescription>& fieldDescs() const { return fieldDescs_; }

  private:
    std::vector<NVFieldDescription> fieldDescs_;
};

// An answer class: how to make a bare object of it, and its fields.
class NVResponseDescription : public NVEntityDescription {
  public:
    using Factory = ResponsePtr (*)();
    NVResponseDescription(Factory responseClass, std::vector<NVFieldDescription> fields)
        : NVEntityDescription(std::move(fields)), responseClass_(responseClass) {}
    ResponsePtr makeResponse() const { return responseClass_(); }

  private:
    Factory responseClass_;
};

class NVCommandDescription : public NVEntityDescription {
  public:
    NVCommandDescription(Bytes cmdCode, std::optional<NVResponseDescription> response,
                         std::optional<NVResponseDescription> notificationResponse,
                         std::vector<NVFieldDescription> fields)
        : NVEntityDescription(std::move(fields)),
          cmdCode_(std::move(cmdCode)),
          responseDescription_(std::move(response)),
          notificationResponseDescription_(std::move(notificationResponse)) {}

    // The two code bytes: class byte, then instruction byte.
    const Bytes& cmdCode() const { return cmdCode_; }
    const NVResponseDescription* responseDescription() const {
        return responseDescription_ ? &*responseDescription_ : nullptr;
    }
    const NVResponseDescription* notificationResponseDescription() const {
        return notificationResponseDescription_ ? &*notificationResponseDescription_ : nullptr;
    }

  private:
    Bytes cmdCode_;
    std::optional<NVResponseDescription> responseDescription_;
    std::optional<NVResponseDescription> notificationResponseDescription_;
};

}  // namespace mx
