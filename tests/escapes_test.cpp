// SPDX-License-Identifier: MIT
#include "text/escapes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each text, as a line of the command line shows it and as its JSON string.
struct EscapeCase {
  const char* what;
  std::string text;
  std::string escaped;
  std::string json;
};

// The JSON string of a text that is not UTF-8 has U+FFFD for each byte
// that is not; as a name, such a text is an array of its bytes.
const EscapeCase kEscapeCases[] = {
    {"plain", "plain name.raw", "plain name.raw", R"("plain name.raw")"},
    {"line breaks and a tab", "two\nlines\r\t", R"(two\nlines\r\t)", R"("two\nlines\r\t")"},
    {"other C0 controls and DEL",
     std::string("nul\0bel\x07"
                 "del\x7f",
                 12),
     R"(nul\x00bel\x07del\x7f)", R"("nul\u0000bel\u0007del\u007f")"},
    {"a byte that is not UTF-8", "caf\xe9", R"(caf\xe9)", "\"caf\xef\xbf\xbd\""},
    {"the four characters \\xe9", R"(caf\xe9)", R"(caf\\xe9)", R"("caf\\xe9")"},
    {"the two characters \\n", R"(a\nb)", R"(a\\nb)", R"("a\\nb")"},
    {"a backslash alone", "back\\slash", R"(back\\slash)", R"("back\\slash")"},
    {"a quote", R"(say "hi")", R"(say "hi")", R"("say \"hi\"")"},
    {"valid UTF-8", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac",
     "\"\xc3\xa9t\xc3\xa9 \xe2\x82\xac\""},
    {"a sequence cut short", "cut \xe2\x82", R"(cut \xe2\x82)", "\"cut \xef\xbf\xbd\xef\xbf\xbd\""},
    {"overlong forms", "\xc0\xaf\xe0\x80\x80", R"(\xc0\xaf\xe0\x80\x80)",
     "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
    {"a U+FFFD that the text spells", "\xef\xbf\xbd", "\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
    // C1: the character U+009D, and the byte 9D alone, which is not UTF-8.
    {"C1 controls", "\xc2\x80\xc2\x85\xc2\x9d\xc2\x9f", R"(\u0080\u0085\u009d\u009f)", R"("\u0080\u0085\u009d\u009f")"},
    {"the byte 9D", "\x9d", R"(\x9d)", "\"\xef\xbf\xbd\""},
    {"after C1, a no-break space", "\xc2\xa0", "\xc2\xa0", "\"\xc2\xa0\""},
    {"line and paragraph separators", "\xe2\x80\xa8\xe2\x80\xa9", R"(\u2028\u2029)", R"("\u2028\u2029")"},
    {"embeddings and overrides", "\xe2\x80\xaa\xe2\x80\xae", R"(\u202a\u202e)", R"("\u202a\u202e")"},
    {"isolates", "\xe2\x81\xa6\xe2\x81\xa9", R"(\u2066\u2069)", R"("\u2066\u2069")"},
    {"marks", "\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f", R"(\u061c\u200e\u200f)", R"("\u061c\u200e\u200f")"},
    {"beside the bidi controls", "\xe2\x80\xaf\xe2\x81\xa5\xe2\x80\x8d", "\xe2\x80\xaf\xe2\x81\xa5\xe2\x80\x8d",
     "\"\xe2\x80\xaf\xe2\x81\xa5\xe2\x80\x8d\""},
};

TEST(EscapedText, ShowsEveryTextAsOneLineThatLeadsBackToIt) {
  for (const EscapeCase& c : kEscapeCases) EXPECT_EQ(wav::EscapedText(c.text), c.escaped) << c.what;
}

TEST(JsonString, HoldsTheTextItselfInJsonsEscapes) {
  for (const EscapeCase& c : kEscapeCases) EXPECT_EQ(wav::JsonString(c.text), c.json) << c.what;
}

// A name that is UTF-8 is its string; one that is not, its bytes.
TEST(JsonName, IsTheStringOrElseTheBytes) {
  EXPECT_EQ(wav::JsonName("back\\slash.wav"), R"("back\\slash.wav")");
  EXPECT_EQ(wav::JsonName("rtl\xe2\x80\xaegnp.wav"), R"("rtl\u202egnp.wav")");
  EXPECT_EQ(wav::JsonName("caf\xe9.wav"), "[99, 97, 102, 233, 46, 119, 97, 118]");
  EXPECT_EQ(wav::JsonName(""), R"("")");
}

}  // namespace
