#include "runtime/console/cp437.h"

namespace taldo::console {
namespace {

// Glyphs of the bytes 0x00..0x1F and 0x7F..0xFF (fixed by the PC's
// character generator).
constexpr char16_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char16_t kDelete = 0x2302;
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Other code points typed for the same characters.
struct Alias {
  char32_t code_point;
  uint8_t byte;
};
constexpr Alias kAliases[] = {
    {0x03B2, 0xE1},  // Greek beta for sharp s
    {0x03BC, 0xE6},  // Greek mu for micro
    {0x2211, 0xE4},  // n-ary summation
    {0x2126, 0xEA},  // ohm sign
    {0x2205, 0xED},  // empty set
    {0x2208, 0xEE},  // element of
};

// Nearest spellings in the code page of characters it lacks: Latin letters
// with diacritics (the letter of the code page with a like accent where
// there is one, otherwise the base letter in the same case), ligatures, and
// the typographic punctuation that word processors put into names.  Every
// character of a spelling is one the code page has (the tests check it).
//
// Characters spelled with one character: each of `from` is nearest to the
// character at the same position of `to`.
struct NearestOne {
  const char32_t* from;
  const char32_t* to;
};
constexpr NearestOne kNearestOne[] = {
    // Latin-1 letters the code page lacks.
    {U"ÀÁÂÃÈÊËÌÍÎÏÐÒÓÔÕØÙÚÛÝãðõøý",  //
     U"AAAAEEEIIIIDOOOOOUUUYadooy"},
    // Latin Extended-A.  The double acute is the long form of the
    // diaeresis: Ő and Ű are nearest to Ö and Ü.
    {U"ĀāĂăĄąĆćĈĉĊċČčĎďĐđĒēĔĕĖėĘęĚěĜĝĞğĠġĢģĤĥĦħ",
     U"AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHh"},
    {U"ĨĩĪīĬĭĮįİıĴĵĶķĸĹĺĻļĽľĿŀŁłŃńŅņŇňŊŋŌōŎŏŐő",
     U"IiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnNnOoOoÖö"},
    {U"ŔŕŖŗŘřŚśŜŝŞşŠšŢţŤťŦŧŨũŪūŬŭŮůŰűŲųŴŵŶŷŸŹźŻżŽžſ",
     U"RrRrRrSsSsSsSsTtTtTtUuUuUuUuÜüUuWwYyYZzZzZzs"},
    // Latin Extended-B: Vietnamese horns, pinyin tones, Romanian commas.
    {U"ƠơƯưǍǎǏǐǑǒǓǔǕǖǗǘǙǚǛǜȘșȚț",  //
     U"OoUuAaIiOoUuÜüÜüÜüÜüSsTt"},
    // Apostrophes, quotes, dashes and the spaces of typesetting.
    {U"´ʼ‘’‚‛′“”„″‐‑‒–—―−", U"'''''''\"\"\"\"-------"},
    {U"\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200A\u202F\u205F",
     U"           "},
};

constexpr size_t Length(const char32_t* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

constexpr bool EveryOneHasItsNearest() {
  for (const NearestOne& n : kNearestOne) {
    if (Length(n.from) != Length(n.to)) return false;
  }
  return true;
}
static_assert(EveryOneHasItsNearest());

// Characters spelled with more than one.
struct NearestMany {
  char32_t from;
  const char32_t* to;
};
constexpr NearestMany kNearestMany[] = {
    {U'Þ', U"TH"},  {U'þ', U"th"}, {U'Ĳ', U"IJ"}, {U'ĳ', U"ij"},
    {U'ŉ', U"'n"},  {U'Œ', U"OE"}, {U'œ', U"oe"}, {U'ẞ', U"SS"},
    {U'ﬀ', U"ff"},  {U'ﬁ', U"fi"}, {U'ﬂ', U"fl"}, {U'ﬃ', U"ffi"},
    {U'ﬄ', U"ffl"}, {U'ﬅ', U"st"}, {U'ﬆ', U"st"}, {U'…', U"..."},
};

// The letters of the code page written as a base letter and a combining
// accent (the decomposed form some systems write them in).
struct Composed {
  char32_t base;
  char32_t mark;
  char32_t letter;
};
constexpr char32_t kGrave = 0x0300;
constexpr char32_t kAcute = 0x0301;
constexpr char32_t kCircumflex = 0x0302;
constexpr char32_t kTilde = 0x0303;
constexpr char32_t kDiaeresis = 0x0308;
constexpr char32_t kRing = 0x030A;
constexpr char32_t kDoubleAcute = 0x030B;
constexpr char32_t kCedilla = 0x0327;
constexpr Composed kComposed[] = {
    {'A', kDiaeresis, 0x00C4},
    {'A', kRing, 0x00C5},
    {'C', kCedilla, 0x00C7},
    {'E', kAcute, 0x00C9},
    {'N', kTilde, 0x00D1},
    {'O', kDiaeresis, 0x00D6},
    {'U', kDiaeresis, 0x00DC},
    {'a', kGrave, 0x00E0},
    {'a', kAcute, 0x00E1},
    {'a', kCircumflex, 0x00E2},
    {'a', kDiaeresis, 0x00E4},
    {'a', kRing, 0x00E5},
    {'c', kCedilla, 0x00E7},
    {'e', kGrave, 0x00E8},
    {'e', kAcute, 0x00E9},
    {'e', kCircumflex, 0x00EA},
    {'e', kDiaeresis, 0x00EB},
    {'i', kGrave, 0x00EC},
    {'i', kAcute, 0x00ED},
    {'i', kCircumflex, 0x00EE},
    {'i', kDiaeresis, 0x00EF},
    {'n', kTilde, 0x00F1},
    {'o', kGrave, 0x00F2},
    {'o', kAcute, 0x00F3},
    {'o', kCircumflex, 0x00F4},
    {'o', kDiaeresis, 0x00F6},
    {'u', kGrave, 0x00F9},
    {'u', kAcute, 0x00FA},
    {'u', kCircumflex, 0x00FB},
    {'u', kDiaeresis, 0x00FC},
    {'y', kDiaeresis, 0x00FF},
    // As for the precomposed letters: the double acute is a long diaeresis.
    {'O', kDoubleAcute, 0x00D6},
    {'U', kDoubleAcute, 0x00DC},
    {'o', kDoubleAcute, 0x00F6},
    {'u', kDoubleAcute, 0x00FC},
};

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) {
  if (byte < 0x20) return kLow[byte];
  if (byte < 0x7F) return byte;
  if (byte == 0x7F) return kDelete;
  return kHigh[byte - 0x80];
}

std::optional<uint8_t> UnicodeToCp437(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) {
    return static_cast<uint8_t>(code_point);
  }
  for (int i = 0; i < 128; ++i) {
    if (kHigh[i] == code_point) return static_cast<uint8_t>(0x80 + i);
  }
  for (const Alias& a : kAliases) {
    if (a.code_point == code_point) return a.byte;
  }
  return std::nullopt;
}

std::string NearestCp437(char32_t code_point) {
  if (const std::optional<uint8_t> byte = UnicodeToCp437(code_point)) {
    return std::string(1, static_cast<char>(*byte));
  }
  std::u32string spelling;
  for (const NearestOne& n : kNearestOne) {
    for (size_t i = 0; n.from[i] != 0; ++i) {
      if (n.from[i] == code_point) spelling = n.to[i];
    }
  }
  for (const NearestMany& n : kNearestMany) {
    if (n.from == code_point) spelling = n.to;
  }
  std::string bytes;
  for (char32_t c : spelling) {
    const std::optional<uint8_t> byte = UnicodeToCp437(c);
    if (!byte) return "";
    bytes.push_back(static_cast<char>(*byte));
  }
  return bytes;
}

std::optional<uint8_t> ComposedCp437(char32_t base, char32_t mark) {
  for (const Composed& c : kComposed) {
    if (c.base == base && c.mark == mark) return UnicodeToCp437(c.letter);
  }
  return std::nullopt;
}

void AppendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace taldo::console
