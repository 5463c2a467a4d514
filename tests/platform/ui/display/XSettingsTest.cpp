// The desktop's settings property as a settings manager writes it (freedesktop.org's XSETTINGS
// format, version 0.5), in either byte order, and its broken twins.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/display/XSettings.h"

namespace platform::ui::display {
namespace {

// A property of the settings below, in the byte order `msbFirst` says.
struct Property {
    bool msbFirst;
    Bytes bytes;
    explicit Property(bool msb, std::uint32_t count) : msbFirst(msb) {
        bytes = {static_cast<std::uint8_t>(msb ? 1 : 0), 0, 0, 0};
        card(4, 7);  // serial
        card(4, count);
    }
    void card(int size, std::uint32_t v) {
        for (int i = 0; i < size; ++i) {
            const int shift = msbFirst ? 8 * (size - 1 - i) : 8 * i;
            bytes.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    }
    void padded(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.insert(bytes.end(), (4 - s.size() % 4) % 4, 0);
    }
    void head(std::uint8_t type, const std::string& name) {
        bytes.push_back(type);
        bytes.push_back(0);
        card(2, static_cast<std::uint32_t>(name.size()));
        padded(name);
        card(4, 3);  // last change
    }
    Property& integer(const std::string& name, std::int32_t v) {
        head(0, name);
        card(4, static_cast<std::uint32_t>(v));
        return *this;
    }
    Property& string(const std::string& name, const std::string& v) {
        head(1, name);
        card(4, static_cast<std::uint32_t>(v.size()));
        padded(v);
        return *this;
    }
    Property& color(const std::string& name) {
        head(2, name);
        for (std::uint32_t c : {1u, 2u, 3u, 0xFFFFu}) card(2, c);
        return *this;
    }
};

// What a desktop publishes: a theme, its double click and a colour, around it.
Bytes desktop(bool msbFirst) {
    return Property(msbFirst, 4)
        .string("Net/ThemeName", "Adwaita")
        .integer(kDoubleClickTime, 400)
        .color("Gtk/Color")
        .integer(kDoubleClickDistance, 5)
        .bytes;
}

TEST(XSettings, TheDoubleClickIsReadInEitherByteOrder) {
    for (bool msbFirst : {false, true}) {
        SCOPED_TRACE(msbFirst ? "most significant byte first" : "least significant byte first");
        auto values = xsettingsIntegers(desktop(msbFirst));
        ASSERT_TRUE(values);
        EXPECT_EQ(values->size(), 2u);
        EXPECT_EQ(values->at(kDoubleClickTime), 400);
        EXPECT_EQ(values->at(kDoubleClickDistance), 5);
    }
    // A negative integer keeps its sign; bytes after the last setting are left alone.
    Bytes more = Property(false, 1).integer("Xft/DPI", -1).bytes;
    more.push_back(0xAB);
    auto values = xsettingsIntegers(more);
    ASSERT_TRUE(values);
    EXPECT_EQ(values->at("Xft/DPI"), -1);
}

TEST(XSettings, ABrokenPropertyGivesNothing) {
    const Bytes whole = desktop(false);
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"the header cut short", Bytes(whole.begin(), whole.begin() + 11)},
        {"the last setting one byte short", Bytes(whole.begin(), whole.end() - 1)},
        {"an unknown byte order",
         [&] {
             Bytes b = whole;
             b[0] = 2;
             return b;
         }()},
        {"a setting of an unknown type", Property(false, 1).integer("Net/DoubleClickTime", 400).bytes},
        {"more settings counted than there are", Property(false, 5).integer(kDoubleClickTime, 400).bytes},
        {"a name running past the end", Property(false, 1).bytes},
    };
    cases[4].bytes[12] = 3;  // the type of its one setting
    cases[6].bytes.insert(cases[6].bytes.end(), {0, 0, 0xFF, 0xFF, 'N', 'e', 't', '/'});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(xsettingsIntegers(c.bytes));
    }
}

}  // namespace
}  // namespace platform::ui::display
