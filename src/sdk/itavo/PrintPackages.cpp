// Receipt lines become the print packages of 0B 01; their text travels in GB18030.
#include "sdk/itavo/CommandBuilder.h"

#include "platform/text/Encoding.h"

namespace itavo {
namespace {

constexpr std::size_t kMaxLineBytes = 200;   // a line, attribute characters included
constexpr std::size_t kPackageClose = 200;   // a package closes once it grows past this
constexpr std::size_t kMaxPrintText = 1500;  // text bytes of one job

}  // namespace

PrintPackages packPrintLines(const std::vector<std::string>& lines) {
    PrintPackages out;
    Bytes package(1, 0x00);  // byte 0 counts the package's lines
    std::size_t total = 0;
    for (const std::string& line : lines) {
        auto g = platform::text::encode(line, platform::text::Encoding::gb18030);
        // A line must hold its two attribute characters; one that does not, or that cannot
        // be encoded, is refused like an over-long one.
        if (!g || g->size() > kMaxLineBytes || g->size() < 2) {
            out.outcome = PrintPackages::Outcome::lineTooLong;
            return out;
        }
        package.push_back(static_cast<std::uint8_t>(((*g)[0] << 4 | ((*g)[1] & 0x0F)) & 0xFF));  // line type
        package.push_back(static_cast<std::uint8_t>(g->size() - 2));
        package.insert(package.end(), g->begin() + 2, g->end());
        total += g->size() - 2;
        ++package[0];
        if (package.size() > kPackageClose) {
            out.packages.push_back(std::move(package));
            package.assign(1, 0x00);
        }
    }
    if (total > kMaxPrintText) {
        out.outcome = PrintPackages::Outcome::tooMuchText;
        return out;
    }
    out.packages.push_back(std::move(package));  // also when it holds no line
    return out;
}

}  // namespace itavo
