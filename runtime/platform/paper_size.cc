/*
 * Chooses A4 or letter. A setting that names either size, in any case, wins. Otherwise the country
 * part of the locale name is compared with a fixed list of letter countries, and any other
 * country, or none, gives A4. CurrentPaper takes the locale from the first non-empty one of three
 * environment variables.
 */
#include "runtime/platform/paper_size.h"

#include <cctype>
#include <optional>
#include <string>

#include "runtime/platform/environment.h"

namespace taldo::platform {
namespace {

// Countries (ISO 3166 codes, as locale names carry them) whose paper is
// letter.
constexpr std::string_view kLetterCountries[] = {"US", "CA", "MX", "CL", "CO",
                                                 "VE", "PH", "PR", "CR", "GT",
                                                 "NI", "PA", "SV", "DO", "BZ"};

// Case-insensitive equality: "Letter" matches "letter", "a4 " does not match "a4" because the
// lengths differ. The cast to unsigned char keeps tolower defined for bytes above 127.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// "en_US.UTF-8@euro" -> "US"; "" when the name has no country.
std::string_view CountryOf(std::string_view locale) {
  const size_t underscore = locale.find('_');
  if (underscore == std::string_view::npos) return {};
  std::string_view rest = locale.substr(underscore + 1);
  // With neither '.' nor '@', find_first_of gives npos and the whole rest is kept: "de_AT" gives
  // "AT". "C" has no underscore and gives "".
  return rest.substr(0, rest.find_first_of(".@"));
}

}  // namespace

PaperSize ChoosePaper(std::string_view paper_setting, std::string_view locale) {
  if (SameLetters(paper_setting, kPaperA4.name)) return kPaperA4;
  if (SameLetters(paper_setting, kPaperLetter.name)) return kPaperLetter;
  const std::string_view country = CountryOf(locale);
  for (std::string_view letter : kLetterCountries) {
    // An empty country never matches, since every listed code has two letters, so it ends at A4.
    if (SameLetters(country, letter)) return kPaperLetter;
  }
  return kPaperA4;
}

PaperSize CurrentPaper() {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_PAPER", "LANG"}) {
    std::optional<std::string> value = GetEnvironment(name);
    // A variable that is set but empty is passed over, so an empty LC_ALL lets LC_PAPER decide.
    if (value && !value->empty()) {
      locale = *value;
      break;
    }
  }
  // An unset TALDO_PAPER becomes "", which names neither paper, as does a value such as "legal";
  // the locale then decides.
  return ChoosePaper(GetEnvironment(kPaperVariable).value_or(""), locale);
}

}  // namespace taldo::platform
