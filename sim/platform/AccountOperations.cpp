// Sign-in, registration, passwords, profile, pictures, balances and messages.
#include <openssl/evp.h>

#include "platform/text/Hex.h"
#include "sim/platform/Catalogue.h"
#include "sim/platform/Envelope.h"
#include "sim/platform/Pictures.h"
#include "sim/platform/PlatformData.h"

namespace sim {
namespace {

using data::merchant;

// Absent columns and fields become an empty string, so replies always carry the key; `str` below
// does the same for plain strings.
Json text(const std::optional<std::string>& value) { return value.value_or(""); }
std::string str(const std::optional<std::string>& value) { return value.value_or(""); }

// Standard Base64 (RFC 4648); nothing when the text is not.
std::optional<std::string> base64Decode(const std::string& text) {
    // The decoder works on whole 4-character groups, so any other length is refused before
    // decoding.
    if (text.size() % 4 != 0) return std::nullopt;
    // Three bytes for each group is the most it can decode to; the real length is set after
    // decoding.
    std::string out(text.size() / 4 * 3, '\0');
    // EVP_DecodeBlock returns -1 on characters outside the alphabet, and otherwise a count that
    // includes zero bytes for the '=' padding.
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // The padding bytes are subtracted from the count: "TWE=" gives n = 3, pad = 1, so 2 bytes
    // remain. Empty text gives an empty result.
    std::size_t pad = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

// Builds the sign-in reply shared by login and registration from the stored merchant row; a
// missing column becomes an empty string.
void signInReply(Call& c, const std::string& mobile, const std::string& token) {
    c.top("mobileNo", mobile);
    c.top("token", token);
    c.top("userName", str(merchant(c.db(), mobile, "user_name")));
    c.top("userType", str(merchant(c.db(), mobile, "user_type")));
    c.top("customerId", str(merchant(c.db(), mobile, "customer_id")));
    c.top("pic", c.picture(str(merchant(c.db(), mobile, "head_pic"))));
}

void userLogin(Call& c) {
    std::string mobile = c.field("mobileNo");
    // When readPassword gives nothing, the handler stops here without adding anything further to
    // the reply.
    auto password = readPassword(c, "password", mobile);
    if (!password) return;
    // The same refusal covers a wrong password and an unknown mobile number, so the reply does not
    // reveal which numbers are registered.
    if (merchant(c.db(), mobile, "password") != password) return c.fail(kRefusedCode, "手机号或密码错误");
    // A successful login opens a new session, and its token goes into the reply.
    signInReply(c, mobile, data::openSession(c.db(), mobile));
}

// Checks run in a fixed order: password format, then the SMS code, then duplicate registration.
// Only after all three pass is the row inserted.
void userRegister(Call& c) {
    std::string mobile = c.field("mobileNo");
    auto password = readPassword(c, "password", mobile);
    if (!password) return;
    if (!data::smsCodeMatches(c.db(), mobile, c.field("mobileMac"))) return c.fail(kRefusedCode, "验证码错误");
    if (data::merchantExists(c.db(), mobile)) return c.fail(kRefusedCode, "该手机号已注册");
    // New merchants start with user type '01', authenFlag '0' (nothing submitted) and zero
    // balances.
    c.db().query(
        "INSERT INTO merchants (mobile, password, user_name, user_type, authen_flag, balance, cash_balance)"
        " VALUES (?1, ?2, ?3, '01', '0', 0, 0)",
        {mobile, *password, c.field("userName")});
    // Registration signs the user in at once with a fresh session.
    signInReply(c, mobile, data::openSession(c.db(), mobile));
}

void getMobileMac(Call& c) {
    data::issueSmsCode(c.db(), c.field("mobileNo"));
    // The reply reports success whatever number was given.
    c.reply.setCode("0000", "验证码已发送");
}

// A password reset needs a valid SMS code and a real name and ID number matching the stored ones.
// On success the reply carries no data.
void retrievePassword(Call& c) {
    std::string mobile = c.field("mobileNo");
    auto password = readPassword(c, "newPassword", mobile);
    if (!password) return;
    if (!data::smsCodeMatches(c.db(), mobile, c.field("mobileMac"))) return c.fail(kRefusedCode, "验证码错误");
    if (merchant(c.db(), mobile, "cert_pid") != c.field("certPid") ||
        merchant(c.db(), mobile, "real_name") != c.field("realName"))
        return c.fail(kRefusedCode, "身份信息不符");
    c.db().query("UPDATE merchants SET password = ?2 WHERE mobile = ?1", {mobile, *password});
}

void userUpdatePwd(Call& c) {
    std::string mobile = c.field("mobileNo");
    // Both passwords are read and checked for format before anything is compared.
    auto old = readPassword(c, "password", mobile);
    if (!old) return;
    auto fresh = readPassword(c, "newPassword", mobile);
    if (!fresh) return;
    // The number in the request must match the session's own number, so one session cannot change
    // another merchant's password.
    if (mobile != c.mobile || merchant(c.db(), mobile, "password") != old) return c.fail(kRefusedCode, "原密码错误");
    if (!data::smsCodeMatches(c.db(), mobile, c.field("mobileMac"))) return c.fail(kRefusedCode, "验证码错误");
    c.db().query("UPDATE merchants SET password = ?2 WHERE mobile = ?1", {mobile, *fresh});
}

void userInfoQuery(Call& c) {
    std::string mobile = c.field("mobileNo");
    // The existence check comes first, so the query below is sure to return a row when front()
    // reads it.
    if (!data::merchantExists(c.db(), mobile)) return c.fail(kNotFoundCode, "用户不存在");
    auto rows = c.db().query(
        "SELECT real_name, authen_flag, cert_pid, head_pic, customer_id, user_type, email,"
        " address FROM merchants WHERE mobile = ?1",
        {mobile});
    const auto& r = rows->front();
    // customerName repeats real_name, and three keys are always empty.
    c.data({{"resultBean",
             {{"realName", text(r[0])},
              {"authenFlag", text(r[1])},
              {"certPid", text(r[2])},
              {"pic", c.picture(str(r[3]))},
              {"customerId", text(r[4])},
              {"customerType", text(r[5])},
              {"email", text(r[6])},
              {"customerAddr", text(r[7])},
              {"attention", ""},
              {"businessLicence", ""},
              {"remark", ""},
              {"customerName", text(r[0])}}}});
}

void acctEnquiry(Call& c) {
    // Balances are read for the session's own number, not the mobileNo field.
    c.top("availableAmt", str(merchant(c.db(), c.mobile, "balance")));
    c.top("cashAvailableAmt", str(merchant(c.db(), c.mobile, "cash_balance")));
}

// The picture's bytes when their MD5 matches `imgSign`; nothing (and the refusal set) otherwise.
std::optional<std::string> checkedPicture(Call& c, const char* element) {
    // Refuses when the text is not valid Base64 or when imgSign differs from md5Upper of the
    // decoded bytes. The refusal is already set when nothing is returned.
    auto bytes = base64Decode(c.field(element));
    if (!bytes || md5Upper(*bytes) != c.field("imgSign")) {
        c.fail(kRefusedCode, "图片校验失败");
        return std::nullopt;
    }
    return bytes;
}

// A JPEG file starts with its SOI marker and a segment marker (FF D8 FF) and ends with its EOI
// marker (FF D9), ITU-T T.81 B.1.1.3 and B.2.1.
bool looksLikeJpeg(const std::string& bytes) {
    // The minimum of five bytes keeps the three-byte start and the two-byte end from overlapping.
    return bytes.size() >= 5 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0 && bytes.ends_with("\xFF\xD9");
}

// Verification states (authenFlag): "0" nothing submitted, "1" photos missing, "2" under
// review, "3" verified, "4" refused, "5" other.
bool underReviewOrVerified(const std::string& flag) { return flag == "2" || flag == "3"; }

// The head photo ("01") and the two sides of the ID card ("02", "03"), each a JPEG. A submission
// is complete, and goes to review, once all three are stored.
void identityPicUpload(Call& c) {
    static const char* const kColumns[] = {"id_photo", "id_front", "id_back"};
    std::string type = c.field("imgApplyType");
    // Any type other than "01", "02" or "03" is refused before the image is decoded.
    int index = type == "01" ? 0 : type == "02" ? 1 : type == "03" ? 2 : -1;
    if (index < 0) return c.fail(kRefusedCode, "图片类型错误");
    auto bytes = checkedPicture(c, "img");
    if (!bytes) return;
    if (!looksLikeJpeg(*bytes)) return c.fail(kRefusedCode, "照片须为JPEG格式");
    // The column name comes only from the fixed table. The column stores the picture's MD5, not
    // its bytes.
    c.db().query(std::string("UPDATE merchants SET ") + kColumns[index] + " = ?2 WHERE mobile = ?1",
                 {c.mobile, md5Upper(*bytes)});
    // Uploading again while a merchant is in state "2" or "3" replaces the photo but keeps that
    // state.
    if (underReviewOrVerified(str(merchant(c.db(), c.mobile, "authen_flag")))) return;
    // After "01" and "02" are uploaded, id_back is still empty and the state is "1". The "03"
    // upload completes the set and moves it to "2".
    c.db().query(
        "UPDATE merchants SET authen_flag = CASE WHEN coalesce(id_photo, '') <> '' AND coalesce(id_front, '') <> ''"
        " AND coalesce(id_back, '') <> '' THEN '2' ELSE '1' END WHERE mobile = ?1",
        {c.mobile});
}

void headPicUpload(Call& c) {
    // Unlike identity pictures, a failed check here is not a refusal: the reply carries result
    // code "1005" instead.
    auto bytes = base64Decode(c.field("headPic"));
    bool stored = bytes && md5Upper(*bytes) == c.field("imgSign");
    if (stored)
        c.db().query("UPDATE merchants SET head_pic = ?2 WHERE mobile = ?1",
                     {c.mobile, storePicture(c.db(), kHeadPicturePath, *bytes)});
    c.data({{"result", {{"resultCode", stored ? "1004" : "1005"}, {"message", stored ? "上传成功" : "上传失败"}}}});
}

void getUserHeadPic(Call& c) {
    auto pic = merchant(c.db(), c.mobile, "head_pic");
    // With no head picture, "pic" is null rather than an empty object.
    c.data({{"pic", pic && !pic->empty() ? Json{{"headpic", c.picture(*pic)}} : Json(nullptr)}});
}

// Name and ID number start a submission: its photos follow (authenFlag "1"). A merchant under
// review or verified keeps his state.
void userUpdateInfo(Call& c) {
    c.db().query("UPDATE merchants SET real_name = ?2, cert_pid = ?3 WHERE mobile = ?1",
                 {c.mobile, c.field("realName"), c.field("certPid")});
    // For any state other than "2" or "3", the earlier photos are cleared. All three must then be
    // uploaded again to reach review.
    if (!underReviewOrVerified(str(merchant(c.db(), c.mobile, "authen_flag"))))
        c.db().query(
            "UPDATE merchants SET authen_flag = '1', id_photo = NULL, id_front = NULL, id_back = NULL"
            " WHERE mobile = ?1",
            {c.mobile});
}

void msgList(Call& c) {
    // "02": newer than firstMsgID (the first page when it is 0); "01": older than lastMsgID.
    bool newer = c.field("requestType") != "01";
    auto size = amountOf(c.field("msgSize")).value_or(20);
    // Both queries list the newest messages first. With message IDs 1 to 50 and size 20, "02" with
    // firstMsgID 0 gives 50 down to 31, and "01" with lastMsgID 31 then gives 30 down to 11.
    auto rows = newer
                    ? c.db().query(
                          "SELECT msg_id, title, detail, send_time, has_remind FROM messages WHERE mobile = ?1 AND"
                          " msg_id > CAST(?2 AS INTEGER) ORDER BY msg_id DESC LIMIT CAST(?3 AS INTEGER)",
                          {c.mobile, std::to_string(amountOf(c.field("firstMsgID")).value_or(0)), std::to_string(size)})
                    : c.db().query(
                          "SELECT msg_id, title, detail, send_time, has_remind FROM messages WHERE mobile = ?1 AND"
                          " msg_id < CAST(?2 AS INTEGER) ORDER BY msg_id DESC LIMIT CAST(?3 AS INTEGER)",
                          {c.mobile, std::to_string(amountOf(c.field("lastMsgID")).value_or(0)), std::to_string(size)});
    Json list = Json::array();
    // A failed query is treated as no rows.
    for (const auto& r : rows.value_or(std::vector<SimDb::Row>{}))
        list.push_back({{"msgID", text(r[0])},
                        {"msgTitle", text(r[1])},
                        {"msgDetial", text(r[2])},
                        {"sendTime", text(r[3])},
                        {"hasRemind", text(r[4])}});
    // An empty page answers kNoRecordsCode instead of "0000", but still includes an empty msgList.
    bool none = list.empty();
    c.data({{"result", {{"resultCode", none ? kNoRecordsCode : "0000"}, {"message", none ? "没有消息" : ""}}},
            {"msgList", list}});
}

void channel(Call& c) {
    // The channel list is fixed and ignores the merchant.
    c.data({{"resultBean", Json::array({{{"channelID", "01"}, {"title", "话费充值"}},
                                        {{"channelID", "02"}, {"title", "信用卡还款"}}})}});
}

// Each entry gives an operation name, the token rule it is checked under, its expected fields and
// its handler. Handlers under TokenRule::session use the session's number, c.mobile.
const OperationSpec kSpecs[] = {
    {"UserLogin", TokenRule::fixed0000, {"mobileNo", "password", "encodetype"}, userLogin},
    {"UserRegister",
     TokenRule::fixed0001,
     {"userName", "mobileNo", "password", "mobileMac", "encodeType"},
     userRegister},
    {"GetMobileMac", TokenRule::fixed0002, {"mobileNo", "phone", "appType"}, getMobileMac},
    {"RetrievePassword",
     TokenRule::fixed0000,
     {"certType", "mobileNo", "newPassword", "mobileMac", "certPid", "realName"},
     retrievePassword},
    {"UserUpdatePwd",
     TokenRule::session,
     {"password", "mobileNo", "newPassword", "mobileMac", "encodetype"},
     userUpdatePwd},
    {"UserInfoQuery", TokenRule::fixed0000, {"mobileNo"}, userInfoQuery},
    {"MezraAcctEnquiry", TokenRule::session, {"mobileNo", "acctType"}, acctEnquiry},
    {"UserIdentityPicUpload2", TokenRule::session, {"mobileNo", "img", "imgApplyType", "imgSign"}, identityPicUpload},
    {"UserHeadPicUpload", TokenRule::session, {"mobileNo", "headPic", "imgApplyType", "imgSign"}, headPicUpload},
    {"GetUserHeadPic", TokenRule::session, {"mobileNo"}, getUserHeadPic},
    {"UserUpdateInfo", TokenRule::session, {"mobileNo", "realName", "certPid", "certType"}, userUpdateInfo},
    {"MsgList", TokenRule::session, {"mobileNo", "firstMsgID", "lastMsgID", "msgSize", "requestType"}, msgList},
    {"Channel", TokenRule::session, {"mobileNo"}, channel},
};

}  // namespace

// The span points into the static table, so callers may keep it for the life of the program.
std::span<const OperationSpec> accountOperations() { return kSpecs; }

}  // namespace sim
