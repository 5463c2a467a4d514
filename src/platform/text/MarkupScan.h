// One linear pass over XML text before a parser sees it. libxml2 checks each attribute of a
// start tag against every earlier one, so a tag of 100,000 attributes costs minutes; a reader
// of outside XML looks here first and refuses tags with more attributes than it takes. The pass
// also finds a document type declaration, whose entities could hold markup this pass cannot see.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform::text {

struct MarkupScan {
    // The most attributes of any start tag (an upper bound: every "=" outside quoted values
    // inside the tag counts, so a well-formed tag gives its exact number).
    std::size_t mostAttributes = 0;
    bool documentType = false;  // "<!DOCTYPE" outside comments, CDATA sections and processing instructions
};

// Comments, CDATA sections and processing instructions are skipped; an unterminated one ends the pass.
MarkupScan scanMarkup(std::string_view xml);

// True when `xml` holds no more than `attributes` "=" in all and no "<!": then no start tag has
// more than `attributes` attributes and there is no document type, so scanMarkup would find
// nothing. Two quick sweeps over the text, for the common case.
bool plainMarkup(std::string_view xml, std::size_t attributes);

}  // namespace platform::text
