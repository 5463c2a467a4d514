// Pinyin initials of Chinese names, for searching lists by typed initials ("gd" finds 广东).
#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// One lower-case letter per character: the first letter of a Chinese character's first
// reading, or of its reading in a place or bank name the text holds ("长沙" gives "cs", where
// the character alone reads "zhang"); ASCII letters and digits stand for themselves (lower-cased). The initials end at
// the first character without a reading (punctuation, blanks, unknown characters) and at
// invalid UTF-8.
std::string pinyinInitials(std::string_view utf8);

// True when the text holds a character of the CJK unified ideographs block (U+4E00–U+9FFF).
bool containsChinese(std::string_view utf8);

}  // namespace platform::text
