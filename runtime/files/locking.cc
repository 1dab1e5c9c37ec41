#include "runtime/files/locking.h"

#include <thread>

namespace taldo::files {

void UpdateCommit::Note(const platform::DosFile& file) {
  if (!file.is_open()) return;
  for (const platform::DosFile& f : files_) {
    if (f.fd == file.fd) return;
  }
  files_.push_back(file);
}

int UpdateCommit::Commit() {
  if (files_.empty()) return 0;
  std::vector<int> results(files_.size(), 0);
  std::vector<std::thread> helpers;
  helpers.reserve(files_.size() - 1);
  for (size_t i = 1; i < files_.size(); ++i) {
    helpers.emplace_back([this, &results, i] {
      results[i] = platform::DosCommit(files_[i]).code;
    });
  }
  results[0] = platform::DosCommit(files_[0]).code;
  for (std::thread& t : helpers) t.join();
  files_.clear();
  for (int rc : results) {
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace taldo::files
