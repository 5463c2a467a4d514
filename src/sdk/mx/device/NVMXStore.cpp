/*
 * Implements the record-store operations. Each one sends exactly one command through `invoke` and
 * reads the typed answer back with a dynamic cast. A local Slot collects the error of that single
 * exchange and copies it to the caller's pointer only when something failed. Text overloads encode
 * to GB18030 first and then delegate to the byte overloads. The text read decodes the byte read's
 * result. Adds and updates share `statOf` to turn an answer into a stat and record the reader's
 * refusals.
 */
#include "sdk/mx/device/NVMXStore.h"

#include "platform/text/Encoding.h"
#include "sdk/mx/device/StoreCommands.h"

namespace mx {

namespace {

constexpr const char* kDomain = "NVMXStore";

// The slot an operation reads after its invoke. It starts clear, whatever the caller's slot
// held before (an error of an earlier call there must not turn a record the reader stored into a
// failure), and hands the caller the error this operation met, if any, when it ends.
class Slot {
  public:
    // A null `caller` is allowed; the error is then collected but dropped.
    explicit Slot(ErrorPtr* caller) : caller_(caller) {}
    // When nothing failed, the caller's slot keeps whatever it held before the call.
    ~Slot() {
        if (caller_ && own_) *caller_ = own_;
    }
    // Copying is disabled because two copies would each write to the caller's slot in their
    // destructors.
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ErrorPtr* get() { return &own_; }
    bool failed() const { return own_ != nullptr; }

  private:
    ErrorPtr own_;
    ErrorPtr* caller_;
};

// The result of an add or update: -1 when it failed, else the reader's stat (a refusal also in
// the slot).
template <class R>
std::int32_t statOf(const ResponsePtr& response, Slot& slot) {
    // A missing answer or an answer of another type casts to null and yields -1.
    auto answer = std::dynamic_pointer_cast<R>(response);
    // An exchange error that came with an answer still gives -1, so a partial answer is never
    // taken as a stat.
    if (!answer || slot.failed()) return -1;
    // A refusal puts an error in the slot but returns the reader's stat unchanged. For example,
    // stat 2 returns 2 and leaves -7999 in the slot.
    if (answer->stat == kStoreFileSystemError) *slot.get() = makeError(kDomain, -8000);
    if (answer->stat == kStoreContentTooLong) *slot.get() = makeError(kDomain, -7999);
    return answer->stat;
}

// A text the reader's GB18030 cannot hold (not valid UTF-8) is no record: refused before anything
// is sent, rather than stored empty.
constexpr int kUnencodableCode = -1;

// Gives no value when the text cannot be encoded. Callers check this before building any command.
std::optional<Bytes> gb18030(const std::string& text) {
    return platform::text::encode(text, platform::text::Encoding::gb18030);
}

ErrorPtr textError() { return makeError(kDomain, kUnencodableCode); }

}  // namespace

// The answer is discarded; only the error slot shows whether the store was created.
void NVMXStore::initStoreWithRecordName(const std::string& recordName, std::int32_t recordLen,
                                        std::int32_t field1Offset, std::int32_t field1Len, std::int32_t field2Offset,
                                        std::int32_t field2Len, ErrorPtr* error) {
    Slot slot(error);
    (void)invoke(
        std::make_shared<NVCmdInitStore>(recordName, recordLen, field1Offset, field1Len, field2Offset, field2Len),
        kTimeoutSeconds, slot.get());
}

std::int32_t NVMXStore::getStoreRecordNumWithRecordName(const std::string& recordName, ErrorPtr* error) {
    Slot slot(error);
    auto answer = std::dynamic_pointer_cast<NVCmdGetStoreRecordNumResponse>(
        invoke(std::make_shared<NVCmdGetStoreRecordNum>(recordName), kTimeoutSeconds, slot.get()));
    // -1 signals failure here, so a record count is never negative on success.
    if (!answer || slot.failed()) return -1;
    return answer->recordNum;
}

std::int32_t NVMXStore::addStoreRecordWithRecordName(const std::string& recordName, const std::string& recordContent,
                                                     ErrorPtr* error) {
    auto content = gb18030(recordContent);
    if (!content) {
        // No Slot exists on this path, so the error overwrites the caller's slot directly. The
        // reader is never contacted.
        if (error) *error = textError();
        return -1;
    }
    // The byte overload opens its own Slot, which reports any exchange error or refusal to the
    // same pointer.
    return addStoreRecordWithRecordName(recordName, *content, error);
}

std::int32_t NVMXStore::addStoreRecordWithRecordName(const std::string& recordName, const Bytes& recordContentData,
                                                     ErrorPtr* error) {
    Slot slot(error);
    auto response =
        invoke(std::make_shared<NVCmdAddStoreRecord>(recordName, recordContentData), kTimeoutSeconds, slot.get());
    return statOf<NVCmdAddStoreRecordResponse>(response, slot);
}

std::int32_t NVMXStore::updateStoreRecordWithRecordName(const std::string& recordName, std::int32_t recordNo,
                                                        const std::string& field1, const std::string& field2,
                                                        const std::string& recordContent, ErrorPtr* error) {
    auto content = gb18030(recordContent);
    if (!content) {
        if (error) *error = textError();
        return -1;
    }
    // Only the record content is encoded; `field1` and `field2` are passed through as given.
    return updateStoreRecordWithRecordName(recordName, recordNo, field1, field2, *content, error);
}

std::int32_t NVMXStore::updateStoreRecordWithRecordName(const std::string& recordName, std::int32_t recordNo,
                                                        const std::string& field1, const std::string& field2,
                                                        const Bytes& recordContentData, ErrorPtr* error) {
    Slot slot(error);
    auto response =
        invoke(std::make_shared<NVCmdUpdateStoreRecord>(recordName, recordNo, field1, field2, recordContentData),
               kTimeoutSeconds, slot.get());
    return statOf<NVCmdUpdateStoreRecordResponse>(response, slot);
}

std::optional<std::string> NVMXStore::getStoreRecordWithRecordName(const std::string& recordName, std::int32_t recordNo,
                                                                   const std::string& field1, const std::string& field2,
                                                                   ErrorPtr* error) {
    Slot slot(error);
    // The inner call reports into this Slot rather than the caller's. Its error therefore reaches
    // the caller once, when this Slot ends, together with any decode error.
    auto data = getStoreRecordDataWithRecordName(recordName, recordNo, field1, field2, slot.get());
    if (!data || slot.failed()) return std::nullopt;
    auto text = platform::text::decode(*data, platform::text::Encoding::gb18030);
    // On a decode failure `text` is empty, so the caller gets no value along with the error.
    if (!text) *slot.get() = textError();  // the record holds bytes that are no GB18030 text
    return text;
}

std::optional<Bytes> NVMXStore::getStoreRecordDataWithRecordName(const std::string& recordName, std::int32_t recordNo,
                                                                 const std::string& field1, const std::string& field2,
                                                                 ErrorPtr* error) {
    Slot slot(error);
    auto answer = std::dynamic_pointer_cast<NVCmdGetStoreRecordResponse>(invoke(
        std::make_shared<NVCmdGetStoreRecord>(recordName, recordNo, field1, field2), kTimeoutSeconds, slot.get()));
    // A failed exchange gives no value even if a typed answer arrived.
    if (!answer || slot.failed()) return std::nullopt;
    return answer->recordContent;
}

}  // namespace mx
