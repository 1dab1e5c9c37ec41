// A station that may only read a shared set reads it as recovery will leave
// it: an update a writer committed to the journal and died before writing
// in place is read whole, and one that a live writer is writing in place is
// waited for.  The writer is a forked child; every wait between the two
// processes waits for an event, with a generous bound.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runtime/core/byte_order.h"
#include "runtime/core/fatal.h"
#include "runtime/files/create_file_set.h"
#include "runtime/files/data_file.h"
#include "runtime/files/file_name.h"
#include "runtime/files/statements.h"
#include "runtime/platform/forwarding_file_system.h"
#include "runtime/platform/open_file_table.h"
#include "tests/files/cases_like.h"
#include "tests/files/journal_test_set.h"
#include "tests/support/pipe_signal.h"
#include "tests/support/record_text.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

using platform::DosError;
using platform::DosFile;
using test_support::PutText;
using test_support::Signal;

void Fill(RecordFile& f, const std::string& case_no, const std::string& memo) {
  uint8_t* r = f.record();
  PutText(r, 12, case_no);
  PutText(r + 12, 15, "CAPTION " + case_no);
  PutText(r + 27, 10, "JUDGE");
  PutText(r + 37, 3, "OPN");
  core::PutU32(r + 40, 70000);
  PutText(r + 44, 3, "ABC");
  PutText(r + 47, 13, "A-" + case_no);
  PutText(r + 60, 2, "HR");
  PutText(f.memo().data(), 40, memo);
}

// Once armed, calls `at_write` at the `n`th write in place after the next
// sync of the journal (the update is then durable, and partly in place).
class WriterStoppedInPlace : public platform::ForwardingFileSystem {
 public:
  WriterStoppedInPlace(platform::FileSystem* base, int n,
                       std::function<void()> at_write)
      : ForwardingFileSystem(base), n_(n), at_write_(std::move(at_write)) {}
  void Arm() { armed_ = true; }

  DosError Open(const std::string& path, uint8_t mode, DosFile* out) override {
    const DosError error = base().Open(path, mode, out);
    if (error.ok() && path.size() > 4 &&
        path.compare(path.size() - 4, 4, ".JNL") == 0) {
      journal_fd_ = out->fd;
    }
    return error;
  }
  DosError Sync(const DosFile& file) override {
    const DosError error = base().Sync(file);
    if (error.ok() && armed_ && file.fd == journal_fd_) synced_ = true;
    return error;
  }
  DosError Write(const DosFile& file, uint64_t offset, const void* data,
                 size_t size) override {
    if (synced_ && file.fd != journal_fd_ && --n_ == 0) at_write_();
    return base().Write(file, offset, data, size);
  }

 private:
  std::atomic<int> journal_fd_{-1};
  std::atomic<bool> armed_{false};
  std::atomic<bool> synced_{false};
  std::atomic<int> n_;
  std::function<void()> at_write_;
};

// Opens for writing are refused: the station opens the set read-only.
class NoWriteAccess : public platform::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  DosError Open(const std::string& path, uint8_t mode, DosFile* out) override {
    if ((mode & platform::kAccessMask) != platform::kAccessRead) {
      return DosError::Of(platform::kDosAccessDenied);
    }
    return base().Open(path, mode, out);
  }
};

class JournalReadOnlyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(in_folder_.ok());
    core::SetFatalHandler([](const core::FatalReport& report) {
      throw Stopped{report.code, report.statement_line};
    });
    core::SetFatalScreenHook([](std::string_view) {});
    std::string path;
    ASSERT_EQ(BuildFileName(decl_.name, &path), 0);
    {
      FileControlBlock fcb(&decl_);
      ASSERT_EQ(CreateFileSet(&fcb, path, CreateKeyFile).code, 0);
    }
    RecordFile f(&decl_);
    ASSERT_EQ(Share(f), 0);
    for (int i = 1; i <= 3; ++i) {
      Fill(f, "90-000" + std::to_string(i), "remark " + std::to_string(i));
      ASSERT_EQ(Add(f), 0);
    }
    ASSERT_EQ(Close(f), 0);
  }
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    SetWaitHooks({});
    core::SetFatalHandler({});
    core::SetFatalScreenHook({});
  }

  // A child that gives record 2 the case number 77-7777 and the remark
  // "changed", and calls `at_write` at its second write in place (the first
  // one made).
  void StartWriter(const std::function<void()>& at_write) {
    fflush(nullptr);
    child_ = fork();
    if (child_ != 0) return;
    core::SetFatalHandler([](const core::FatalReport&) { _exit(70); });
    WriterStoppedInPlace stopping(&platform::CurrentFileSystem(), 2, at_write);
    platform::ScopedFileSystem use(&stopping);
    platform::OpenFileTable table;
    RecordFile f(&decl_, &table);
    if (Share(f) != 0 || Get(f, 2) != 0) _exit(2);
    Fill(f, "77-7777", "changed");
    stopping.Arm();
    _exit(Put(f) == 0 && Close(f) == 0 ? 0 : 3);
  }

  int JoinWriter() {
    int status = 0;
    EXPECT_EQ(waitpid(child_, &status, 0), child_);
    child_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  // Case numbers in the order of the case number key, each with its memo,
  // read by the station's statements.
  std::vector<std::pair<std::string, std::string>> InKeyOrder(RecordFile& f) {
    std::vector<std::pair<std::string, std::string>> out;
    EXPECT_EQ(Set(f.key(0)), 0);
    while (Next(f) == 0) {
      out.emplace_back(Text(f.record(), 12), Text(f.memo().data(), 40));
    }
    return out;
  }

  const std::vector<std::pair<std::string, std::string>> kChanged = {
      {"77-7777", "changed"}, {"90-0001", "remark 1"}, {"90-0003", "remark 3"}};

  const FileDeclaration decl_ = CasesLike();
  test_support::TempFolder folder_{"journal_read_only_test"};
  test_support::CurrentFolder in_folder_{folder_.path()};
  pid_t child_ = 0;
};

TEST_F(JournalReadOnlyTest, AReadOnlyStationReadsADeadWritersUpdateWhole) {
  StartWriter([] { kill(getpid(), SIGKILL); });
  ASSERT_EQ(JoinWriter(), -SIGKILL);
  const std::map<std::string, std::string> files = SetFilesButJournal();

  NoWriteAccess no_write(&platform::CurrentFileSystem());
  platform::ScopedFileSystem use(&no_write);
  platform::OpenFileTable table;
  RecordFile reader(&decl_, &table);
  ASSERT_EQ(Share(reader), kOpenedReadOnly);
  ASSERT_EQ(Get(reader, 2), 0);
  EXPECT_EQ(Text(reader.record(), 12), "77-7777");
  EXPECT_EQ(Text(reader.memo().data(), 40), "changed");
  EXPECT_EQ(InKeyOrder(reader), kChanged);
  EXPECT_EQ(Close(reader), 0);
  // It only read: the update is still the journal's to finish.
  EXPECT_EQ(SetFilesButJournal(), files);
}

TEST_F(JournalReadOnlyTest, AReadOnlyStationWaitsForALiveWritersUpdate) {
  NoWriteAccess no_write(&platform::CurrentFileSystem());
  platform::OpenFileTable table;
  RecordFile reader(&decl_, &table);
  {
    platform::ScopedFileSystem use(&no_write);
    ASSERT_EQ(Share(reader), kOpenedReadOnly);
  }
  Signal paused, go;
  StartWriter([&paused, &go] {
    paused.Send();
    go.Wait();
  });
  ASSERT_TRUE(paused.Wait());
  // The writer goes on once the reader waits for it.
  bool waited = false;
  SetWaitHooks({[&waited, &go] {
                  if (!waited) go.Send();
                  waited = true;
                },
                nullptr});
  ASSERT_EQ(Get(reader, 2), 0);
  if (!waited) go.Send();
  EXPECT_TRUE(waited) << "the reader read while the update was half-way";
  EXPECT_EQ(Text(reader.record(), 12), "77-7777");
  EXPECT_EQ(Text(reader.memo().data(), 40), "changed");
  EXPECT_EQ(JoinWriter(), 0);
  EXPECT_EQ(InKeyOrder(reader), kChanged);
  EXPECT_EQ(Close(reader), 0);
}

}  // namespace
}  // namespace taldo::files
