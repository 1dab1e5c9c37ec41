#include "app/globals.h"

#include <cstring>

#include "app/cases_file.h"

namespace taldo::app {

ProgramVariables::ProgramVariables() { Reset(); }

void ProgramVariables::Reset() {
  std::memset(bytes, 0, sizeof bytes);
  FORM_MESSAGE.Clear();
}

ProgramVariables& Globals() {
  static ProgramVariables* variables = new ProgramVariables();
  return *variables;
}

files::RecordFile& CASES() {
  // Never destroyed before the end sequence has closed the files; the
  // operating system takes back what is left.
  static files::RecordFile* cases = new files::RecordFile(&CasesDeclaration());
  return *cases;
}

core::Descriptor REMARKS_LINE() {
  // The memo buffer is sized once from the declaration and never resized,
  // so the pointer stays valid for the whole run.
  std::vector<uint8_t>& memo = CASES().memo();
  return core::Descriptor::String(memo.data(), kRemarksLineLength)
      .WithDimension(kRemarksLines, kRemarksLineLength);
}

core::Descriptor RemarksLine(int line) {
  return core::Element(REMARKS_LINE(), {line});
}

}  // namespace taldo::app
