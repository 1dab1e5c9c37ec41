/*
 * Checks that TerminalEncoder turns a ScreenImage of a ScreenBuffer into terminal output. The
 * first frame clears and redraws everything, later frames send only changed cells, attribute bytes
 * become SGR colours or monochrome styles, code page 437 bytes become UTF-8 glyphs, and the cursor
 * follows its shape. The fixture keeps one buffer and one encoder whose remembered frame carries
 * across Encode calls in a test. Write fills cells through WriteRun, and Image snapshots the cells
 * with a hidden cursor. A last test round-trips the code page 437 tables.
 */
#include "runtime/console/terminal_encoder.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/console/cp437.h"

namespace taldo::console {
namespace {

// Builds the UTF-8 bytes of one code point so expected glyphs can be searched for in the output.
std::string Utf8(char32_t cp) {
  std::string s;
  AppendUtf8(cp, &s);
  return s;
}

class TerminalEncoderTest : public ::testing::Test {
 protected:
  ScreenImage Image() {
    ScreenImage image{screen_.cells()};
    image.cursor_row = 1;
    image.cursor_column = 1;
    image.cursor_shape = 0x2F00;  // hidden
    return image;
  }
  // Row and column are 1-based, as the CSI row;column H expectations show, and every byte of text
  // gets attr.
  void Write(int row, int column, const std::string& text, uint8_t attr) {
    screen_.WriteRun(
        kRunSetAttribute, attr, static_cast<int>(text.size()), column, row,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                                 text.size()));
  }

  ScreenBuffer screen_;
  TerminalEncoder encoder_;
};

TEST_F(TerminalEncoderTest, FirstFrameDrawsEveryCellThenOnlyChanges) {
  const std::string first = encoder_.Encode(Image());
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(first.find("\x1b[1;1H"), std::string::npos);
  // An identical frame encodes to an empty string because the encoder compares against the last
  // frame it sent.
  EXPECT_EQ(encoder_.Encode(Image()), "");  // nothing changed

  Write(5, 10, "X", 0x1E);
  const std::string second = encoder_.Encode(Image());
  EXPECT_NE(second.find("\x1b[5;10H"), std::string::npos) << second;
  EXPECT_NE(second.find("\x1b[0;93;44mX"), std::string::npos) << second;
  EXPECT_EQ(second.find("\x1b[2J"), std::string::npos);
  // The size bound makes an accidental full redraw fail this test.
  EXPECT_LT(second.size(), 60u) << second;
}

TEST_F(TerminalEncoderTest, AttributeOnlyChangeRepaintsTheCell) {
  Write(2, 2, "ab", 0x07);
  encoder_.Encode(Image());
  // An empty span with count 1 changes only the attribute of cell 2,3, so only b is repainted.
  screen_.WriteRun(kRunSetAttribute, 0x70, 1, 3, 2, {});
  const std::string out = encoder_.Encode(Image());
  EXPECT_NE(out.find("\x1b[2;3H\x1b[0;30;47mb"), std::string::npos) << out;
  EXPECT_EQ(out.find('a'), std::string::npos);
}

TEST_F(TerminalEncoderTest, ControlBytesAreWrittenAsTheirGlyphs) {
  // Building the string with a length keeps the trailing NUL, which a plain literal would cut off.
  Write(1, 1, std::string("\x07\x1b\x0d\x7f\x00", 5), 0x07);
  const std::string out = encoder_.Encode(Image());
  EXPECT_EQ(out.find('\x07'), std::string::npos);
  EXPECT_EQ(out.find('\r'), std::string::npos);
  EXPECT_EQ(out.find('\x7f'), std::string::npos);
  // Every ESC in the output must begin a CSI sequence, proving the cell's ESC byte was not sent
  // raw.
  for (size_t i = out.find('\x1b'); i != std::string::npos;
       i = out.find('\x1b', i + 1)) {
    EXPECT_EQ(out[i + 1], '[') << "a bare ESC at " << i;
  }
  EXPECT_NE(out.find(Utf8(0x2022) + Utf8(0x2190) + Utf8(0x266A) + Utf8(0x2302)),
            std::string::npos);
}

TEST_F(TerminalEncoderTest, BoxCharactersBecomeTheirGlyphs) {
  Write(1, 1, "\xC9\xCD\xBB", 0x1F);
  const std::string out = encoder_.Encode(Image());
  EXPECT_NE(out.find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"),
            std::string::npos);
}

TEST_F(TerminalEncoderTest, ScreenIsCentredInALargerTerminal) {
  // In a 30 x 100 terminal, screen cell 1,1 is drawn at terminal row 3, column 11.
  encoder_.SetSize(30, 100);
  encoder_.Encode(Image());
  Write(1, 1, "Z", 0x07);
  EXPECT_NE(encoder_.Encode(Image()).find("\x1b[3;11HZ"), std::string::npos);
}

TEST_F(TerminalEncoderTest, SmallTerminalShowsARequestToEnlargeIt) {
  // Below the needed size, only a message naming the current size is drawn; it is not repeated
  // while the size stays, and a full redraw follows once the terminal reaches 25 rows.
  encoder_.SetSize(24, 80);
  const std::string out = encoder_.Encode(Image());
  EXPECT_NE(out.find("enlarge"), std::string::npos) << out;
  EXPECT_NE(out.find("(now 80 x 24)"), std::string::npos) << out;
  EXPECT_EQ(encoder_.Encode(Image()), "");
  encoder_.SetSize(25, 80);
  EXPECT_NE(encoder_.Encode(Image()).find("\x1b[2J"), std::string::npos);
}

// In colour each attribute gives a reset plus foreground, background and 5 for blink; monochrome
// reduces it to one style of reverse, underline, bold or blink.
TEST_F(TerminalEncoderTest, ColoursBlinkAndMonochrome) {
  const struct {
    bool mono;
    uint8_t attr;
    const char* sgr;
  } cases[] = {
      {false, 0x1B, "\x1b[0;96;44m"},   {false, 0x4E, "\x1b[0;93;41m"},
      {false, 0x9E, "\x1b[0;93;44;5m"}, {false, 0x06, "\x1b[0;33;40m"},
      {true, 0x70, "\x1b[0;7m"},        {true, 0x01, "\x1b[0;4m"},
      {true, 0x0F, "\x1b[0;1m"},        {true, 0x87, "\x1b[0;5m"},
      {true, 0x1F, "\x1b[0;1m"},
  };
  for (const auto& c : cases) {
    // A new encoder per case makes every Encode a first frame, although Write goes to the
    // fixture's shared screen.
    TerminalEncoder encoder;
    encoder.SetMonochrome(c.mono);
    Write(1, 1, "Q", c.attr);
    const std::string out = encoder.Encode(Image());
    EXPECT_NE(out.find(std::string(c.sgr) + "Q"), std::string::npos)
        << "attribute 0x" << std::hex << int{c.attr} << (c.mono ? " mono" : "");
  }
}

// Each visible shape becomes a DECSCUSR style, read differently depending on colour_cursor_lines,
// and moves the cursor to its row;column; shape 0x2F00 hides it.
TEST_F(TerminalEncoderTest, CursorShapesAndBlanking) {
  const struct {
    uint16_t shape;
    bool colour;
    const char* expected;
  } cases[] = {
      {0x0607, true, "\x1b[4 q"},  {0x0107, true, "\x1b[2 q"},
      {0x0407, true, "\x1b[6 q"},  {0x0B0D, false, "\x1b[4 q"},
      {0x020B, false, "\x1b[2 q"}, {0x050D, false, "\x1b[6 q"},
      {0x2F00, true, "\x1b[?25l"},
  };
  for (const auto& c : cases) {
    TerminalEncoder encoder;
    ScreenImage image = Image();
    image.cursor_row = 7;
    image.cursor_column = 9;
    image.cursor_shape = c.shape;
    image.colour_cursor_lines = c.colour;
    const std::string out = encoder.Encode(image);
    EXPECT_NE(out.find(c.expected), std::string::npos)
        << "shape 0x" << std::hex << c.shape;
    if (c.shape != 0x2F00) {
      EXPECT_NE(out.find("\x1b[7;9H"), std::string::npos);
    }
  }

  encoder_.Encode(Image());
  Write(3, 3, "visible", 0x1F);
  encoder_.Encode(Image());
  ScreenImage blank = Image();
  // With visible false every cell is painted black on black without its text, and the next visible
  // frame draws the text again.
  blank.visible = false;
  const std::string out = encoder_.Encode(blank);
  EXPECT_EQ(out.find("visible"), std::string::npos);
  EXPECT_NE(out.find("\x1b[0;30;40m"), std::string::npos);
  EXPECT_NE(encoder_.Encode(Image()).find("visible"), std::string::npos);
}

// Every byte 0x80..0xFF maps to a code point and back; ASCII maps to itself, and code points
// outside the table give nullopt.
TEST(Cp437Test, GlyphsMapBackToTheirBytes) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    const char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_EQ(UnicodeToCp437(cp), std::optional<uint8_t>(b)) << b;
  }
  EXPECT_EQ(UnicodeToCp437(U'A'), std::optional<uint8_t>('A'));
  EXPECT_EQ(UnicodeToCp437(0x263A), std::nullopt);  // control glyphs stay out
  EXPECT_EQ(UnicodeToCp437(0x4E2D), std::nullopt);
}

}  // namespace
}  // namespace taldo::console
