/*
 * Checks a declared data file name as a DOS path, expands it to a full path and derives the names
 * of the set's other files from it. BuildFileNameIn trims the name, turns backslashes into
 * slashes, validates every component and adds ".DAT". It then resolves the components against the
 * current directory and refuses the extensions reserved for the set's own files. ReplaceExtension
 * and OrdinalExtension form the memo, key, index, log and journal names from that path.
 */
#include "runtime/files/file_name.h"

#include <cstring>
#include <vector>

#include "runtime/platform/dos_file.h"

namespace taldo::files {
namespace {

constexpr size_t kMaxBaseName = 8;
constexpr size_t kMaxExtension = 3;

// Characters DOS accepts in a file name besides letters and digits (bytes
// from 0x80 up are accepted as well).
bool IsDosNameChar(unsigned char c) {
  if (c >= 0x80) return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 'a' && c <= 'z') return true;
  if (c >= '0' && c <= '9') return true;
  // The check for 0 is needed because strchr also finds the string's terminating NUL, which would
  // accept a zero byte.
  return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

bool IsValidComponent(std::string_view part) {
  if (part == "." || part == "..") return true;
  // The split is at the first dot, so "A.B.C" leaves "B.C" as the extension, whose dot fails the
  // character check; "A." has an empty extension and passes.
  const size_t dot = part.find('.');
  std::string_view base = part.substr(0, dot);
  std::string_view ext =
      dot == std::string_view::npos ? std::string_view{} : part.substr(dot + 1);
  // An empty component, such as one from "A//B" or a trailing slash, fails here.
  if (base.empty() || base.size() > kMaxBaseName) return false;
  if (ext.size() > kMaxExtension) return false;
  for (unsigned char c : base) {
    if (!IsDosNameChar(c)) return false;
  }
  for (unsigned char c : ext) {
    if (!IsDosNameChar(c)) return false;
  }
  return true;
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    // Always yields at least one part; an empty string or a doubled slash gives empty parts, which
    // the callers reject or skip.
    parts.push_back(path.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

bool IsReservedExtension(std::string_view ext) {
  if (ext == "MEM" || ext == "M00" || ext == "LOG" || ext == "T00") {
    return true;
  }
  // Only a digit 1-9 in the third place makes it reserved: "K01" is refused, but "K10" and "K0A"
  // are not.
  return ext.size() == 3 && (ext[0] == 'K' || ext[0] == 'I') && ext[1] >= '0' &&
         ext[1] <= '9' && ext[2] >= '1' && ext[2] <= '9';
}

char Base36Digit(int value) {
  return static_cast<char>(value < 10 ? '0' + value : 'A' + (value - 10));
}

std::string OrdinalExtension(char letter, int ordinal) {
  std::string ext = ".";
  ext += letter;
  // Ordinal 1 gives ".K01" and ordinal 37 gives ".K11".
  ext += Base36Digit((ordinal / 36) % 36);
  ext += Base36Digit(ordinal % 36);
  return ext;
}

}  // namespace

int BuildFileNameIn(std::string_view declared_name,
                    const std::string& current_directory, std::string* path) {
  std::string name(declared_name);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  // A name made only of blanks is refused.
  if (name.empty()) return kInvalidFilename;
  const bool absolute = name.front() == '/';
  // A lone "/" leaves one empty part, which the component check refuses.
  std::vector<std::string> parts = SplitPath(absolute ? name.substr(1) : name);
  for (const std::string& part : parts) {
    if (!IsValidComponent(part)) return kInvalidFilename;
  }
  std::string& last = parts.back();
  if (last == "." || last == "..") return kInvalidFilename;
  // ".DAT" is added after the 8.3 check, so a base of a full 8 characters still takes it.
  if (last.find('.') == std::string::npos) last += ".DAT";

  // Expand to a full path, resolving "." and "..".
  std::vector<std::string> full;
  if (!absolute) {
    for (std::string& part : SplitPath(current_directory)) {
      // Empty parts from the directory's leading or doubled slashes are dropped.
      if (!part.empty()) full.push_back(std::move(part));
    }
  }
  for (std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      // A ".." at the root stays at the root.
      if (!full.empty()) full.pop_back();
      continue;
    }
    full.push_back(std::move(part));
  }
  // The last element is always the checked last component, which has a dot, so `dot + 1` is in
  // range.
  std::string& file = full.back();
  const size_t dot = file.find('.');
  for (size_t i = dot + 1; i < file.size(); ++i) {
    if (file[i] >= 'a' && file[i] <= 'z') file[i] = file[i] - 'a' + 'A';
  }
  std::string_view ext = std::string_view(file).substr(dot + 1);
  // The check comes after upper-casing, so ".mem" is refused just like ".MEM".
  if (IsReservedExtension(ext)) return kInvalidFileExtension;

  path->clear();
  for (const std::string& part : full) {
    *path += '/';
    *path += part;
  }
  return 0;
}

int BuildFileName(std::string_view declared_name, std::string* path) {
  std::string cwd;
  platform::DosError error = platform::DosCurrentDirectory(&cwd);
  if (!error.ok()) return error.code;
  return BuildFileNameIn(declared_name, cwd, path);
}

std::string ReplaceExtension(const std::string& path,
                             std::string_view extension) {
  const size_t slash = path.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  // Only a dot after the last slash counts, so dots in directory names are kept; a name without a
  // dot simply gets the extension appended.
  const size_t dot = path.find('.', start);
  std::string result = dot == std::string::npos ? path : path.substr(0, dot);
  result += extension;
  return result;
}

std::string MemoFileName(const std::string& data_path) {
  return ReplaceExtension(data_path, ".MEM");
}

std::string KeyFileName(const std::string& data_path, int key_ordinal) {
  return ReplaceExtension(data_path, OrdinalExtension('K', key_ordinal));
}

std::string IndexFileName(const std::string& data_path, int key_ordinal) {
  return ReplaceExtension(data_path, OrdinalExtension('I', key_ordinal));
}

std::string LogFileName(const std::string& data_path) {
  return ReplaceExtension(data_path, ".LOG");
}

std::string JournalFileName(const std::string& data_path) {
  return ReplaceExtension(data_path, ".JNL");
}

}  // namespace taldo::files
