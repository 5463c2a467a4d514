// The simulators' pictures: uploads (head photos, goods icons) kept byte for byte under a path
// of their own, and the GET route that serves them, with a small image for every other path.
// Replies carry a picture's full address: the serving simulator's base URL and the path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sim/platform/SimDb.h"

namespace httplib {
class Server;
}

namespace sim {

// Path prefixes of the pictures the simulators answer.
inline constexpr const char* kHeadPicturePath = "/pic/head/";
inline constexpr const char* kGoodsPicturePath = "/pic/goods/";
inline constexpr const char* kBankPicturePath = "/pic/bank/";
inline constexpr const char* kRecordPicturePath = "/pic/record/";
inline constexpr const char* kMallPicturePath = "/pic/mall/";

// Keeps `bytes` under "<prefix><MD5 of the bytes><extension>" and returns that path; the
// extension follows the picture's format.
std::string storePicture(SimDb& db, const std::string& prefix, std::string_view bytes);
// The bytes stored under `path`, or nothing.
std::optional<std::string> storedPicture(SimDb& db, const std::string& path);

// The full address of a stored path: `baseUrl` + `path` for a path ("/…"); anything else
// (an address already, or the empty text) unchanged.
std::string pictureAddress(const std::string& baseUrl, const std::string& path);

// The image served for every path without an upload: a 16 x 16 grey PNG.
const std::string& placeholderPicture();
// The picture of a kind of record ("<kRecordPicturePath><kind>.png"), one colour per kind so
// that money in, money out and withdrawals tell apart in a list; none for any other path.
const std::string* recordPicture(std::string_view path);
// "image/png", "image/jpeg" or "application/octet-stream", by the bytes' signature.
std::string pictureContentType(std::string_view bytes);

// Adds the GET route of every path to `server`: the upload stored under the path, else a
// record's picture, else the placeholder image.
void servePictures(httplib::Server& server, SimDb& db);

}  // namespace sim
