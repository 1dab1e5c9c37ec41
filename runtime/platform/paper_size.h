// The paper a document printer lays its pages out on: A4 or US letter.
//
// TALDO_PAPER ("a4" or "letter", in any case) chooses it.  Otherwise the
// locale's paper does, named by the first set of LC_ALL, LC_PAPER and LANG:
// letter for the countries that use it (the United States, Canada, Mexico,
// Chile, Colombia, Venezuela, the Philippines and a few more of the
// Americas), A4 for every other locale and when none is set.
#ifndef TALDO_RUNTIME_PLATFORM_PAPER_SIZE_H_
#define TALDO_RUNTIME_PLATFORM_PAPER_SIZE_H_

#include <string_view>

namespace taldo::platform {

inline constexpr char kPaperVariable[] = "TALDO_PAPER";

// A sheet's size in PostScript points (1/72 inch).
struct PaperSize {
  const char* name;
  double width;
  double height;
};

// Fixed sizes.
inline constexpr PaperSize kPaperA4{"a4", 595.276, 841.89};
inline constexpr PaperSize kPaperLetter{"letter", 612.0, 792.0};

// The paper for a TALDO_PAPER value and a locale name such as
// "en_US.UTF-8" (either may be empty).
PaperSize ChoosePaper(std::string_view paper_setting, std::string_view locale);

// The paper chosen from this process's environment.
PaperSize CurrentPaper();

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_PAPER_SIZE_H_
