// The pass over XML text that counts attributes per start tag and finds a document type.
#include <gtest/gtest.h>

#include "platform/text/MarkupScan.h"

namespace {

// mostAttributes is the largest attribute count of any single start tag. Quoted values may hold =
// and >. Comments, CDATA and processing instructions are skipped, and an unterminated comment ends
// the pass. In an unterminated tag, the trailing name without = is not counted, so "a b c" counts
// 2.
TEST(MarkupScan, CountsAttributesOfTheBusiestTagAndFindsADocumentType) {
    struct Case {
        const char* name;
        const char* xml;
        std::size_t mostAttributes;
        bool documentType;
    } cases[] = {
        {"plain", R"(<R a="1" b='2'><c d="3"/></R>)", 2, false},
        {"quoted = and > are values", R"(<R a="x=y>" b='"=' c="'"/>)", 3, false},
        {"markup inside comments, CDATA and instructions is skipped",
         R"(<?xml version="1.0"?><R k="v"><!-- <x a="" b="" c=""> --><![CDATA[<x a="" b="">]]></R>)", 1, false},
        {"a document type", R"(<!DOCTYPE R [<!ENTITY e "v">]><R/>)", 0, true},
        {"a document type inside a comment is none", R"(<!-- <!DOCTYPE R> --><R/>)", 0, false},
        {"an unterminated comment ends the pass", R"(<R a="1"><!-- <x a="" b=""/>)", 1, false},
        {"an unterminated tag still counts", R"(<R a="1" b="2" c)", 2, false},
        {"no markup", "text only", 0, false},
    };
    for (const auto& c : cases) {
        auto scan = platform::text::scanMarkup(c.xml);
        EXPECT_EQ(scan.mostAttributes, c.mostAttributes) << c.name;
        EXPECT_EQ(scan.documentType, c.documentType) << c.name;
    }
    std::string many = "<R";
    // One tag with 5000 attributes must still be counted in full.
    for (int i = 0; i < 5000; ++i) many += " a" + std::to_string(i) + "=''";
    EXPECT_EQ(platform::text::scanMarkup(many + "/>").mostAttributes, 5000u);
}

// The second argument of plainMarkup is an inclusive limit on the number of = signs, counting
// those inside quoted values. For example, `a="=" b="1"` has three and passes, while a fourth
// fails. Any comment, document type or CDATA makes the markup not plain. The XML declaration is
// allowed, and its one = counts towards the limit.
TEST(MarkupScan, PlainMarkupHasFewEqualsAndNoDeclarations) {
    struct Case {
        const char* name;
        const char* xml;
        bool plain;
    } cases[] = {
        {"a reply", R"(<?xml version="1.0"?><R a="1"><b>x!</b></R>)", true},
        {"as many = as allowed", R"(<R a="=" b="1"/>)", true},
        {"one = more", R"(<R a="=" b="1" c="2"/>)", false},
        {"a comment", "<R><!-- c --></R>", false},
        {"a document type", "<!DOCTYPE R><R/>", false},
        {"CDATA", "<R><![CDATA[x]]></R>", false},
        {"empty", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::text::plainMarkup(c.xml, 3), c.plain) << c.name;
}

}  // namespace
