// Sharing: the social-sharing client's share sheet (a text, an image and the channels to offer,
// with a delegate told how each share ends) and the system activity sheet (items and the
// activities left out). Headless, a share reaches no outside service: each sheet shown and
// each share made is recorded, and a channel tapped reports success (response code 200). A
// sheet's rows and its 取消 put it away at once, and their click takes the rest of its double
// click with it (deliverClick).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

struct ShareResponse {
    int responseCode = 0;         // 200: shared
    nlohmann::ordered_json data;  // {channel name: ...}
};

class ShareSheetDelegate {
  public:
    virtual ~ShareSheetDelegate() = default;
    // True: a tapped channel shares at once, without an editing page.
    virtual bool isDirectShareInIconActionSheet() { return false; }
    virtual void didFinishShare(const ShareResponse&) {}
};

struct ShareRecord {
    std::string appKey;
    std::string text;
    std::string imageName;
    std::vector<std::string> channels;
    std::string sharedTo;  // the channel tapped, empty while none
    bool direct = false;
};

class ShareSheetController : public ViewController {
  public:
    ShareSheetController(std::string appKey, std::string text, std::shared_ptr<const Image> image,
                         std::vector<std::string> channels, std::weak_ptr<ShareSheetDelegate> delegate);

    std::string className() const override { return "ShareSheetController"; }

    // Shares to `channel` as a tap on its icon does; false for a channel not offered.
    bool share(const std::string& channel);
    void cancel();

    void loadView() override;

  private:
    std::size_t record_;
    std::string appKey_;
    std::string text_;
    std::shared_ptr<const Image> image_;
    std::vector<std::string> channels_;
    std::weak_ptr<ShareSheetDelegate> delegate_;
};

// The social-sharing client.
class SocialShare {
  public:
    // Channel names as the sheet lists them.
    static constexpr const char* kWechatSession = "wxsession";
    static constexpr const char* kWechatTimeline = "wxtimeline";
    static constexpr const char* kQQ = "qq";
    static constexpr const char* kQzone = "qzone";
    static constexpr const char* kAlipaySession = "alipaysession";
    static constexpr const char* kSina = "sina";
    // The channel registered for both WeChat entries of the sheet.
    static constexpr const char* kWechat = "wechat";

    static void openLog(bool on);
    static bool isLogOpen();
    // The client's registration of a channel (or of the service's own key) at start-up.
    static void registerChannel(const std::string& channel, const nlohmann::ordered_json& settings);
    static nlohmann::ordered_json registeredChannels();
    // The sharing service's own application key, registered at start-up (empty while none is).
    static void setAppKey(const std::string& appKey);
    static std::string appKey();

    // Presents the share sheet over `presenter`, animated; returns it (nothing when the
    // presenter already presents something).
    static std::shared_ptr<ShareSheetController> presentShareSheet(const std::shared_ptr<ViewController>& presenter,
                                                                   const std::string& appKey, const std::string& text,
                                                                   std::shared_ptr<const Image> image,
                                                                   const std::vector<std::string>& channels,
                                                                   std::weak_ptr<ShareSheetDelegate> delegate);
    // Every sheet shown since the last reset, oldest first.
    static std::vector<ShareRecord> history();
    static void reset();

  private:
    friend class ShareSheetController;
    static std::size_t record(ShareRecord r);
    static void update(std::size_t index, const std::function<void(ShareRecord&)>& change);
};

// Activities of the system activity sheet.
enum class ActivityType { PostToWeibo, Message, Mail, Print, CopyToPasteboard, AssignToContact, SaveToCameraRoll };
const char* activityName(ActivityType type);

struct ActivityItem {
    std::string text;                    // a text or an address
    std::shared_ptr<const Image> image;  // or a picture
};

// The system activity sheet over what is shared.
class ActivityViewController : public ViewController {
  public:
    explicit ActivityViewController(std::vector<ActivityItem> items);

    std::string className() const override { return "ActivityViewController"; }

    const std::vector<ActivityItem>& activityItems() const { return items_; }
    const std::vector<ActivityType>& excludedActivityTypes() const { return excluded_; }
    void setExcludedActivityTypes(std::vector<ActivityType> types) { excluded_ = std::move(types); }
    // The activities offered: every one not left out, in the sheet's order.
    std::vector<ActivityType> offeredActivities() const;

    void loadView() override;
    void viewWillAppear(bool animated) override;

    // Every activity sheet shown since the last reset, oldest first.
    static std::vector<std::shared_ptr<ActivityViewController>> shown();
    static void reset();

  private:
    std::vector<ActivityItem> items_;
    std::vector<ActivityType> excluded_;
};

}  // namespace platform::ui
