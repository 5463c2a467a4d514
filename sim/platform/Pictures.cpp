/*
 * Stores uploaded pictures in the pictures table and serves them over HTTP, with generated
 * one-colour PNGs as fallbacks. storePicture names the bytes by their MD5 and format and saves
 * them as hexadecimal text; storedPicture reads them back by path. The GET route tries the stored
 * upload first, then a record-kind picture, then the grey placeholder. The content type is chosen
 * from the served bytes' leading signature, the same test that picks a stored picture's extension.
 */
#include "sim/platform/Pictures.h"

#include <httplib.h>
#include <png.h>

#include <vector>

#include "platform/text/Hex.h"
#include "sim/platform/Envelope.h"
#include "sim/platform/PlatformData.h"

namespace sim {
namespace {

bool startsWith(std::string_view bytes, std::string_view signature) { return bytes.starts_with(signature); }

// The lengths are given explicitly so each view holds exactly the signature bytes.
constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::string_view kJpegSignature("\xff\xd8\xff", 3);

// Write callback for libpng: appends each chunk of encoded output to the string registered as the
// I/O pointer.
void appendPng(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// A 16 x 16 RGB image of one colour, written with libpng.
std::string makeSolid(png_byte r, png_byte g, png_byte b) {
    constexpr png_uint_32 kSide = 16;
    std::string out;
    // Everything with a destructor exists before setjmp: a libpng error jumps back over none.
    std::vector<png_byte> row;
    for (png_uint_32 x = 0; x < kSide; ++x) row.insert(row.end(), {r, g, b});
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // setjmp returns zero now; a later libpng error jumps back here with nonzero, so the structs
    // are freed and an empty string is returned.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // Registers `out` as the I/O pointer, so every byte libpng writes lands in `out` through
    // appendPng.
    png_set_write_fn(png, &out, appendPng, nullptr);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Every row is identical, so the one buffer is written 16 times.
    for (png_uint_32 y = 0; y < kSide; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

std::string storePicture(SimDb& db, const std::string& prefix, std::string_view bytes) {
    std::string extension = startsWith(bytes, kPngSignature)    ? ".png"
                            : startsWith(bytes, kJpegSignature) ? ".jpg"
                                                                : ".bin";
    // For example, PNG bytes under prefix "/pic/head/" become "/pic/head/" plus 32 uppercase hex
    // digits plus ".png". Identical bytes give the same path, and the conflict clause rewrites the
    // row instead of adding a second one.
    std::string path = prefix + md5Upper(bytes) + extension;
    // SQLite text stops at a zero byte for our reader, so the bytes are kept as hexadecimal text.
    db.query("INSERT INTO pictures (path, hex) VALUES (?1, ?2) ON CONFLICT(path) DO UPDATE SET hex = excluded.hex",
             {path, platform::text::toHex(bytes)});
    return path;
}

std::optional<std::string> storedPicture(SimDb& db, const std::string& path) {
    auto rows = db.query("SELECT hex FROM pictures WHERE path = ?1", {path});
    // A missing row and a NULL hex column both read as no picture.
    if (!rows || rows->empty() || !rows->front()[0]) return std::nullopt;
    auto bytes = platform::text::fromHex(*rows->front()[0]);
    // Text that is not valid hexadecimal also reads as no picture.
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::string pictureAddress(const std::string& baseUrl, const std::string& path) {
    // "/pic/head/X.png" gets `baseUrl` in front; "" or any text not starting with "/" is returned
    // as is.
    return path.starts_with("/") ? baseUrl + path : path;
}

const std::string& placeholderPicture() {
    // Encoded once, on first call; later calls return the same string.
    static const std::string image = makeSolid(0xd8, 0xd8, 0xd8);
    return image;
}

const std::string* recordPicture(std::string_view path) {
    // Money in green, money out orange, withdrawals blue.
    static const std::string income = makeSolid(0x2e, 0xa0, 0x4f);
    static const std::string spending = makeSolid(0xe8, 0x54, 0x1e);
    static const std::string withdrawal = makeSolid(0x1f, 0x6f, 0xb2);
    // Only the part after the prefix is compared, and it must be exactly a kind followed by
    // ".png".
    if (!path.starts_with(kRecordPicturePath)) return nullptr;
    std::string_view name = path.substr(std::string_view(kRecordPicturePath).size());
    if (name == std::string(kRecordIncome) + ".png") return &income;
    if (name == std::string(kRecordSpending) + ".png") return &spending;
    if (name == std::string(kRecordWithdrawal) + ".png") return &withdrawal;
    return nullptr;
}

std::string pictureContentType(std::string_view bytes) {
    if (startsWith(bytes, kPngSignature)) return "image/png";
    if (startsWith(bytes, kJpegSignature)) return "image/jpeg";
    return "application/octet-stream";
}

void servePictures(httplib::Server& server, SimDb& db) {
    // The ".*" pattern matches every GET path, so each request gets status 200 and some image.
    server.Get(".*", [&db](const httplib::Request& req, httplib::Response& res) {
        auto stored = storedPicture(db, req.path);
        const std::string* kind = recordPicture(req.path);
        // A stored upload wins over a record picture, which wins over the placeholder; the
        // reference stays valid because `stored` lives to the end of the handler and the other two
        // are statics.
        const std::string& bytes = stored ? *stored : kind ? *kind : placeholderPicture();
        res.status = 200;
        res.set_content(bytes, pictureContentType(bytes));
    });
}

}  // namespace sim
