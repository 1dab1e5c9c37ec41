// The making of a new set: whole or not at all, durable before it appears,
// one creator at a time, a set another station made left alone, and what a
// killed creator left made again.
#include "runtime/files/create_file_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "runtime/core/byte_order.h"
#include "runtime/core/fatal.h"
#include "runtime/files/file_name.h"
#include "runtime/files/statements.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/file_system.h"
#include "tests/files/cases_like.h"
#include "tests/files/journal_test_set.h"
#include "tests/files/keys_agree.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/record_text.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

namespace fs = std::filesystem;
using test_support::FaultFileSystem;
using test_support::PutText;

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class CreateFileSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(in_folder_.ok());
    clock_.SetNow({2026, 12, 13, 10, 30, 15, 50});
    platform::SetClock(&clock_);
    core::SetFatalHandler([](const core::FatalReport& report) {
      throw Stopped{report.code, report.statement_line};
    });
    core::SetFatalScreenHook([](std::string_view) {});
  }
  void TearDown() override {
    core::SetFatalHandler({});
    core::SetFatalScreenHook({});
    platform::SetClock(nullptr);
  }

  CreateResult Make(ExistingSet existing,
                    std::function<bool()> keep_waiting = {}) {
    FileControlBlock fcb(&decl_);
    CreateOptions options;
    options.existing = existing;
    options.keep_waiting = std::move(keep_waiting);
    return CreateFileSet(&fcb, "CASES.DAT", CreateKeyFile, options);
  }

  static void AddCase(RecordFile& f, const std::string& case_no) {
    PutText(f.record(), 12, case_no);
    PutText(f.record() + 12, 15, "CAPTION");
    core::PutU32(f.record() + 40, 75000);
    ASSERT_EQ(Add(f), 0);
  }

  // The folder's files, by name, each with its size and a digest of its
  // bytes (short enough to print).
  static std::map<std::string, std::string> Folder() {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::directory_iterator(".")) {
      const std::string bytes = Bytes(entry.path());
      out[entry.path().filename().string()] =
          std::to_string(bytes.size()) + " bytes, digest " +
          std::to_string(std::hash<std::string>{}(bytes));
    }
    return out;
  }

  // The names of a whole set of the declaration, and nothing else.
  std::set<std::string> SetNames() const {
    std::set<std::string> names = {"CASES.DAT", "CASES.MEM"};
    for (int i = 1; i <= static_cast<int>(decl_.keys.size()); ++i) {
      names.insert(fs::path(KeyFileName("CASES.DAT", i)).filename().string());
    }
    return names;
  }

  const FileDeclaration decl_ = CasesLike();
  test_support::TempFolder folder_{"create_file_set_test"};
  test_support::CurrentFolder in_folder_{folder_.path()};
  platform::FakeClock clock_;
};

// Every file of a new set and the names in the folder are on disk once the
// creation returns: a power loss right after it takes nothing away.
TEST_F(CreateFileSetTest, ANewSetIsWholeAndSurvivesAPowerLossAtOnce) {
  FaultFileSystem faults;
  platform::ScopedFileSystem use(&faults);
  const CreateResult made = Make(ExistingSet::kKeep);
  ASSERT_EQ(made.code, 0) << made.name;
  EXPECT_FALSE(made.found_made);
  const std::map<std::string, std::string> created = Folder();
  std::set<std::string> names;
  for (const auto& [name, bytes] : created) names.insert(name);
  EXPECT_EQ(names, SetNames());
  faults.LosePower();
  faults.Heal();
  EXPECT_EQ(Folder(), created);
  RecordFile f(&decl_);
  ASSERT_EQ(Share(f), 0);
  EXPECT_EQ(f.fcb.record_count, 0u);
  EXPECT_EQ(Close(f), 0);
}

// A creator that finds the set made (it lost the race, or SHARE saw no set a
// moment before) leaves it as it is, though its maker is writing it.
TEST_F(CreateFileSetTest, ASetAnotherStationMadeIsLeftAsItIs) {
  ASSERT_EQ(Make(ExistingSet::kKeep).code, 0);
  RecordFile maker(&decl_);
  ASSERT_EQ(Share(maker), 0);
  AddCase(maker, "96-0001");
  const std::map<std::string, std::string> before = Folder();
  const CreateResult again = Make(ExistingSet::kKeep);
  EXPECT_EQ(again.code, 0);
  EXPECT_TRUE(again.found_made);
  EXPECT_EQ(Folder(), before);
  AddCase(maker, "96-0002");
  EXPECT_EQ(Close(maker), 0);
  RecordFile next(&decl_);
  ASSERT_EQ(Share(next), 0);
  EXPECT_EQ(next.fcb.record_count, 2u);
  ExpectKeysAgree(next);
  EXPECT_EQ(Close(next), 0);
}

// CREATE makes a new, empty set in place of one no station has open, and
// refuses (changing nothing) while a station has it open.
TEST_F(CreateFileSetTest, CreateReplacesOnlyASetNoStationHasOpen) {
  ASSERT_EQ(Make(ExistingSet::kReplace).code, 0);
  RecordFile station(&decl_);
  ASSERT_EQ(Share(station), 0);
  AddCase(station, "96-0001");
  const std::map<std::string, std::string> in_use = Folder();
  const CreateResult refused = Make(ExistingSet::kReplace);
  EXPECT_EQ(refused.code, platform::kDosAccessDenied);
  EXPECT_FALSE(refused.stop);
  EXPECT_EQ(Folder(), in_use);
  EXPECT_EQ(Close(station), 0);

  ASSERT_EQ(Make(ExistingSet::kReplace).code, 0);
  RecordFile next(&decl_);
  ASSERT_EQ(Share(next), 0);
  EXPECT_EQ(next.fcb.record_count, 0u);
  ExpectKeysAgree(next);
  EXPECT_EQ(Close(next), 0);
}

// While another creator holds the claim nothing is touched; a caller that
// stops waiting gets 33 naming the claim file, and once the claim is free
// the set is made.
TEST_F(CreateFileSetTest, ACreatorWaitsForTheClaimAndMayGiveUp) {
  const std::string claim_path = ClaimFileName("CASES.DAT");
  platform::DosFile made;
  ASSERT_TRUE(platform::DosCreateNew(claim_path, &made).ok());
  platform::DosClose(&made);
  platform::DosFile claim;
  ASSERT_TRUE(
      platform::DosOpen(claim_path, platform::kModeShared, &claim).ok());
  ASSERT_TRUE(platform::DosLockByte(claim, kClaimByte).ok());
  int looks = 0;
  const CreateResult gave_up =
      Make(ExistingSet::kKeep, [&looks] { return ++looks < 3; });
  EXPECT_EQ(gave_up.code, platform::kDosExtendedLockViolation);
  EXPECT_EQ(gave_up.name, claim_path);
  EXPECT_EQ(looks, 3);
  EXPECT_EQ(Folder().size(), 1u) << "only the claim file";

  platform::DosClose(&claim);
  ASSERT_EQ(Make(ExistingSet::kKeep).code, 0);
  EXPECT_FALSE(fs::exists(claim_path)) << "the claim file stays behind";
}

// A creator killed half-way leaves temporary files, a claim file, perhaps
// key and memo files already in place and an old journal, but no data file:
// the next creation makes the whole set over them.  A link planted under a
// temporary name is removed, never followed.
TEST_F(CreateFileSetTest, WhatAKilledCreatorLeftIsMadeAgain) {
  std::ofstream("victim") << "precious";
  const std::string temp = TemporaryDataFileName("CASES.DAT");
  std::ofstream(temp) << "K3 half a header";
  std::ofstream(MemoFileName(temp)) << "M";
  fs::create_symlink("victim", KeyFileName(temp, 1));
  std::ofstream(KeyFileName("CASES.DAT", 2)) << "stale key file";
  std::ofstream("CASES.MEM") << "stale memo";
  std::ofstream(ClaimFileName("CASES.DAT")) << "";
  std::ofstream(JournalFileName("CASES.DAT")) << "an old set's journal";
  ASSERT_EQ(Make(ExistingSet::kKeep).code, 0);
  EXPECT_EQ(Bytes("victim"), "precious");
  std::set<std::string> names;
  for (const auto& [name, bytes] : Folder()) names.insert(name);
  std::set<std::string> want = SetNames();
  want.insert("victim");
  EXPECT_EQ(names, want);
  RecordFile f(&decl_);
  ASSERT_EQ(Share(f), 0);
  AddCase(f, "96-0001");
  ExpectKeysAgree(f);
  EXPECT_EQ(Close(f), 0);
}

// A key or memo file that cannot be made stops naming the set's own file;
// the data file never appears, and the next creation succeeds.
TEST_F(CreateFileSetTest, AFailedCreationLeavesNoSetBehind) {
  for (int failure = 1; failure <= 3; ++failure) {
    SCOPED_TRACE("create " + std::to_string(failure) + " fails");
    {
      FaultFileSystem faults;
      platform::ScopedFileSystem use(&faults);
      faults.FailNth(test_support::FileOp::kCreate, failure,
                     platform::DosError::Of(platform::kDosAccessDenied));
      const CreateResult failed = Make(ExistingSet::kKeep);
      EXPECT_NE(failed.code, 0);
      EXPECT_FALSE(failed.name.empty());
      EXPECT_EQ(failed.name.find(kTemporaryPrefix), std::string::npos)
          << failed.name;
    }
    EXPECT_FALSE(fs::exists("CASES.DAT"));
    ASSERT_EQ(Make(ExistingSet::kKeep).code, 0);
    fs::remove("CASES.DAT");
  }
}

}  // namespace
}  // namespace taldo::files
