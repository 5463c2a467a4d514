// Pinyin initials for the name search.
#include <gtest/gtest.h>

#include "platform/text/Pinyin.h"

using namespace platform::text;

TEST(Pinyin, InitialsOfNames) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"广东", "gd"},
        {"重庆", "cq"},
        {"长沙", "cs"},
        {"厦门", "xm"},
        {"中国工商银行", "zggsyh"},
        {"成都分行", "cdfh"},
        // Place and bank names read as wholes; the same characters elsewhere keep ICU's reading.
        {"湖南长沙", "hncs"},
        {"市长", "sz"},
        {"重要", "zy"},
        {"重庆市", "cqs"},
        {"大厦", "ds"},
        {"厦门", "xm"},
        {"招商银行长沙分行", "zsyhcsfh"},
        {"ICBC北京", "icbcbj"},
        {"北京（朝阳）", "bj"},  // no reading for the bracket: the initials end there
        {"", ""},
        {"上\xFF海", "s"},  // invalid UTF-8 ends them too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(pinyinInitials(c.in), c.out);
    }
}

TEST(Pinyin, ContainsChinese) {
    EXPECT_TRUE(containsChinese("gd广"));
    EXPECT_FALSE(containsChinese("GD 12"));
    EXPECT_FALSE(containsChinese("（）"));
}
