// The nearest code page 437 spelling of a character it lacks, offered as
// advice when imported text cannot be kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/console/cp437.h"

namespace {

using taldo::console::ComposedCp437;
using taldo::console::Cp437ToUnicode;
using taldo::console::NearestCp437;
using taldo::console::UnicodeToCp437;

// The code page bytes as the code points they show.
std::u32string Shown(const std::string& bytes) {
  std::u32string text;
  for (char c : bytes) text += Cp437ToUnicode(static_cast<uint8_t>(c));
  return text;
}

std::string Name(char32_t cp) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
  return name;
}

TEST(Cp437NearestTest, LettersWithoutTheirAccentKeepCaseAndLikeAccents) {
  const struct {
    char32_t code_point;
    std::u32string nearest;
  } cases[] = {
      {U'Á', U"A"},
      {U'À', U"A"},
      {U'Ã', U"A"},
      {U'ã', U"a"},
      {U'Ø', U"O"},
      {U'ø', U"o"},
      {U'Ł', U"L"},
      {U'ł', U"l"},
      {U'Č', U"C"},
      {U'č', U"c"},
      {U'Ș', U"S"},
      {U'ț', U"t"},
      {U'Ş', U"S"},
      {U'Ž', U"Z"},
      {U'ı', U"i"},
      {U'İ', U"I"},
      {U'Ð', U"D"},
      {U'Þ', U"TH"},
      {U'þ', U"th"},
      {U'Œ', U"OE"},
      {U'œ', U"oe"},
      {U'Ĳ', U"IJ"},
      {U'ẞ', U"SS"},
      {U'Ÿ', U"Y"},
      // A like accent where the code page has one.
      {U'Ő', U"Ö"},
      {U'ő', U"ö"},
      {U'Ű', U"Ü"},
      {U'ű', U"ü"},
      {U'ǘ', U"ü"},
      // Characters the code page has are their own nearest.
      {U'Ä', U"Ä"},
      {U'Å', U"Å"},
      {U'é', U"é"},
      {U'ß', U"ß"},
      {U'A', U"A"},
      // Typeset punctuation and ligatures.
      {U'’', U"'"},
      {U'“', U"\""},
      {U'–', U"-"},
      {U'…', U"..."},
      {U'ﬁ', U"fi"},
      {0x2009, U" "},
      // Nothing near.
      {U'☃', U""},
      {U'Ж', U""},
      {0x200B, U""},
      {0x1F600, U""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.code_point));
    EXPECT_EQ(Shown(NearestCp437(c.code_point)), c.nearest);
  }
}

// Every spelling of the table is one the code page can hold, and none is
// offered for a code point it holds already: a spelling that could not be
// imported either would be no advice at all.
TEST(Cp437NearestTest, EverySpellingOfferedIsCodePageText) {
  for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
    const std::string nearest = NearestCp437(cp);
    if (UnicodeToCp437(cp)) {
      EXPECT_EQ(nearest, std::string(1, static_cast<char>(*UnicodeToCp437(cp))))
          << Name(cp);
      continue;
    }
    for (char c : nearest) {
      const char32_t shown = Cp437ToUnicode(static_cast<uint8_t>(c));
      EXPECT_TRUE(UnicodeToCp437(shown))
          << Name(cp) << " offers " << Name(shown);
    }
  }
  // All of Latin-1 and Latin Extended-A that are letters get advice.
  for (char32_t cp = 0xC0; cp <= 0x17F; ++cp) {
    if (cp == 0xD7 || cp == 0xF7) continue;  // multiplication, division
    EXPECT_FALSE(NearestCp437(cp).empty()) << Name(cp);
  }
}

TEST(Cp437NearestTest, LetterAndCombiningAccentComposeToTheCodePageLetter) {
  const struct {
    char32_t base, mark;
    char32_t letter;  // 0: none
  } cases[] = {
      {U'e', 0x0301, U'é'}, {U'A', 0x030A, U'Å'}, {U'A', 0x0308, U'Ä'},
      {U'n', 0x0303, U'ñ'}, {U'c', 0x0327, U'ç'}, {U'o', 0x030B, U'ö'},
      {U'E', 0x0300, 0},    {U'C', 0x030C, 0},    {U'x', 0x0301, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.base) + " " + Name(c.mark));
    const std::optional<uint8_t> byte = ComposedCp437(c.base, c.mark);
    if (c.letter == 0) {
      EXPECT_FALSE(byte);
    } else {
      ASSERT_TRUE(byte);
      EXPECT_EQ(Cp437ToUnicode(*byte), c.letter);
    }
  }
}

}  // namespace
