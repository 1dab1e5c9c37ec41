// What the journal tests share about the set they work on: a stop of a
// statement as the fatal handler reports it, a record's text field, the
// set's contents as the tests compare them, and the bytes of its files.
#ifndef TALDO_TESTS_FILES_JOURNAL_TEST_SET_H_
#define TALDO_TESTS_FILES_JOURNAL_TEST_SET_H_

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>

namespace taldo::files {

// A statement stopped: its code and the fatal report's statement line.
struct Stopped {
  int code;
  std::string line;
};

// A blank-padded text field without its trailing blanks.
inline std::string Text(const uint8_t* at, int length) {
  std::string s(reinterpret_cast<const char*>(at), static_cast<size_t>(length));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// What a set holds, as the tests compare it: case number -> judge and memo.
using Contents = std::map<std::string, std::pair<std::string, std::string>>;

// The files of the set in the current folder but the journal, by name, as
// they are now.
inline std::map<std::string, std::string> SetFilesButJournal() {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name == "CASES.JNL" || name.rfind("CASES.", 0) != 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    out[name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

}  // namespace taldo::files

#endif  // TALDO_TESTS_FILES_JOURNAL_TEST_SET_H_
