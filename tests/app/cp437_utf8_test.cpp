// Code page 437 on a UTF-8 terminal: the whole table, and the panel as it appears.
#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string>

#include "app/panel.h"
#include "platform/linux/cp437_utf8.h"

using namespace xm;

namespace {

std::string ToUtf8(const std::string& text, bool keepLineFeeds) {
  std::string out(text.size() * CP437_UTF8_MAX_BYTES_PER_BYTE, '\0');
  // Output is sized for the worst case of CP437_UTF8_MAX_BYTES_PER_BYTE bytes per input byte, then
  // cut to the length Cp437ToUtf8 returns.
  out.resize(Cp437ToUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size(), keepLineFeeds, &out[0]));
  return out;
}

// The C library's own code page 437 converter, for the upper half.
std::string LibraryUtf8(uint8_t byte) {
  // A failed open yields (iconv_t)-1, not null; the empty string returned then fails the caller's
  // comparison.
  iconv_t converter = iconv_open("UTF-8", "IBM437");
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "no IBM437 converter in the C library";
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* inPointer = in;
  char* outPointer = out;
  size_t inLeft = 1, outLeft = sizeof out;
  iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
  iconv_close(converter);
  // The converted length is what outLeft lost: a byte that becomes three UTF-8 bytes leaves
  // outLeft at 5 and gives a three-byte string.
  return std::string(out, sizeof out - outLeft);
}

TEST(Cp437, UpperHalfAgreesWithTheCLibrary) {
  for (int byte = 0x80; byte <= 0xFF; ++byte)
    EXPECT_EQ(ToUtf8(std::string(1, static_cast<char>(byte)), false), LibraryUtf8(static_cast<uint8_t>(byte)))
        << "byte 0x" << std::hex << byte;
}

TEST(Cp437, LowerHalfIsAsciiWithTheControlGlyphs) {
  struct Case {
    uint8_t byte;
    const char* glyph;
  };
  // Control bytes with the glyphs they must become, plus space, a letter, the last printable byte
  // and 0x7F, which also needs a glyph.
  const Case cases[] = {
      {0x01, "\u263A"}, {0x02, "\u263B"}, {0x03, "\u2665"}, {0x07, "\u2022"}, {0x08, "\u25D8"},
      {0x09, "\u25CB"}, {0x0A, "\u25D9"}, {0x0D, "\u266A"}, {0x0F, "\u263C"}, {0x10, "\u25BA"},
      {0x13, "\u203C"}, {0x14, "\u00B6"}, {0x15, "\u00A7"}, {0x1B, "\u2190"}, {0x1C, "\u221F"},
      {0x1F, "\u25BC"}, {0x20, " "},      {0x41, "A"},      {0x7E, "~"},      {0x7F, "\u2302"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ToUtf8(std::string(1, static_cast<char>(c.byte)), false), c.glyph) << "byte " << int(c.byte);
  // Every printable ASCII byte passes through as the same single byte.
  for (int byte = 0x20; byte < 0x7F; ++byte)
    EXPECT_EQ(ToUtf8(std::string(1, static_cast<char>(byte)), false), std::string(1, static_cast<char>(byte)));
}

TEST(Cp437, EveryByteHasItsOwnPrintableGlyph) {
  std::set<std::string> glyphs;
  // Byte 0 is left out, so 255 bytes are checked.
  for (int byte = 1; byte <= 0xFF; ++byte) {
    std::string glyph = ToUtf8(std::string(1, static_cast<char>(byte)), false);
    EXPECT_FALSE(glyph.empty());
    // A leading byte below 0x20, or DEL itself, means a control byte got through unconverted.
    EXPECT_FALSE(static_cast<uint8_t>(glyph[0]) < 0x20 || glyph == "\x7F") << "control left in for " << byte;
    glyphs.insert(glyph);
  }
  // 255 distinct strings for 255 bytes means no two bytes share a glyph.
  EXPECT_EQ(glyphs.size(), 255u);
}

TEST(Cp437, LineFeedsStayWhenAsked) {
  EXPECT_EQ(ToUtf8("a\nb", true), "a\nb");
  EXPECT_EQ(ToUtf8("a\nb", false), "a\u25D9b");
  // Carriage return still becomes a glyph with keepLineFeeds set.
  EXPECT_EQ(ToUtf8("\x01\x0D", true), "\u263A\u266A");  // only the line feed is a control byte
}

TEST(Cp437, PanelShowsAsBoxDrawing) {
  const std::string panel(reinterpret_cast<const char*>(consolePanel), CONSOLE_PANEL_BYTES);
  // Builds 33 copies of one glyph, the width between the frame's side glyphs.
  auto rule = [](const char* glyph) {
    std::string line;
    for (int i = 0; i < 33; ++i) line += glyph;
    return line;
  };
  const std::string expected =
      "\u2554" + rule("\u2550") + "\u2557\n" +
      "\u2551       \"BRAMBLEWICKETTOR!\"       \u2551\n" +
      "\u2551" + rule("\u2500") + "\u2551\n" +
      "\u2551 Music : Tarkel                  \u2551\n" +
      "\u2551 Code  : Pellrun/Vornoth         \u2551\n" +
      "\u2560" + rule("\u2550") + "\u2563\n" +
      "\u2551 Visit : tarkel.example.org      \u2551\n" +
      "\u2551       : pellrun.example.net     \u2551\n" +
      "\u2551" + rule("\u2500") + "\u2551\n" +
      "\u2551  Greetings to all our Friends!  \u2551\n" +
      "\u255A" + rule("\u2550") + "\u255D\n";
  // Line feeds are kept, so each expected line ends in a plain newline.
  EXPECT_EQ(ToUtf8(panel, true), expected);
}

}  // namespace
