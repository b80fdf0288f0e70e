// The title and panel bytes, built here from the frame table line by line.
#include <gtest/gtest.h>

#include <string>

#include "app/panel.h"

using namespace xm;

namespace {

// The two web names placed in the panel. A test below checks their length and that they are
// reserved example domains.
const char* const FIRST_ADDRESS = "tarkel.example.org";
const char* const SECOND_ADDRESS = "pellrun.example.net";

// One panel line of 36 bytes: a left frame byte, 33 interior bytes, a right frame byte and a
// newline.
std::string Line(uint8_t left, const std::string& interior, uint8_t right) {
  return std::string(1, static_cast<char>(left)) + interior + std::string(1, static_cast<char>(right)) + "\n";
}
// A horizontal rule: 33 copies of one frame byte.
std::string Rule(uint8_t glyph) { return std::string(33, static_cast<char>(glyph)); }
// Fills text out to the 33-byte interior with spaces.
std::string Padded(const std::string& text) { return text + std::string(33 - text.size(), ' '); }

// Eleven lines of 36 bytes, 396 in all, built from the same helpers the assertions rely on.
std::string ExpectedPanel() {
  return Line(0xC9, Rule(0xCD), 0xBB) +
         Line(0xBA, "       \"BRAMBLEWICKETTOR!\"       ", 0xBA) +
         Line(0xBA, Rule(0xC4), 0xBA) +
         Line(0xBA, Padded(" Music : Tarkel"), 0xBA) +
         Line(0xBA, Padded(" Code  : Pellrun/Vornoth"), 0xBA) +
         Line(0xCC, Rule(0xCD), 0xB9) +
         Line(0xBA, Padded(std::string(" Visit : ") + FIRST_ADDRESS), 0xBA) +
         Line(0xBA, Padded(std::string("       : ") + SECOND_ADDRESS), 0xBA) +
         Line(0xBA, Rule(0xC4), 0xBA) +
         Line(0xBA, "  Greetings to all our Friends!  ", 0xBA) +
         Line(0xC8, Rule(0xCD), 0xBC);
}

// The title is 51 visible bytes, followed by a zero at index `CONSOLE_TITLE_BYTES`.
TEST(Title, IsTheFiftyOneBytesAndAZero) {
  const std::string expected = "\" Bramblewickettor! \" by Tarkel [press ESC to exit]";
  ASSERT_EQ(expected.size(), 51u);
  EXPECT_EQ(std::string(consoleTitle), expected);
  EXPECT_EQ(consoleTitle[CONSOLE_TITLE_BYTES], '\0');
}

// Compares one 36-byte line at a time, so a mismatch names the panel line it is in.
TEST(Panel, IsElevenFramedLinesOfCodePage437) {
  const std::string expected = ExpectedPanel();
  ASSERT_EQ(expected.size(), 396u);
  ASSERT_EQ(CONSOLE_PANEL_BYTES, 396);
  const std::string panel(reinterpret_cast<const char*>(consolePanel), CONSOLE_PANEL_BYTES);
  for (size_t line = 0; line < 11; ++line)
    EXPECT_EQ(panel.substr(36 * line, 36), expected.substr(36 * line, 36)) << "panel line " << line + 1;
}

// 24 is the room left on a 33-byte line after the 9-byte " Visit : " prefix. The domain is
// whatever follows the first ".example.".
TEST(Panel, WebAddressesAreReservedExampleNamesThatFit) {
  for (const std::string address : {FIRST_ADDRESS, SECOND_ADDRESS}) {
    EXPECT_LE(address.size(), 24u) << address;
    const std::string domain = address.substr(address.find(".example.") + 1);
    EXPECT_TRUE(domain == "example.org" || domain == "example.net" || domain == "example.com") << address;
  }
}

}  // namespace
