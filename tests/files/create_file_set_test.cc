// The making of a new set: whole or not at all, durable before it appears,
// one creator at a time, a set another station made left alone, and what a
// killed creator left (this one's or one of old) made again.
#include "runtime/files/create_file_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "runtime/core/byte_order.h"
#include "runtime/core/fatal.h"
#include "runtime/files/file_name.h"
#include "runtime/files/journal_format.h"
#include "runtime/files/memo.h"
#include "runtime/files/statements.h"
#include "runtime/files/unfinished_set.h"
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

class CreateFileSetTest : public CasesFolderTest {
 protected:
  CreateFileSetTest() : CasesFolderTest("create_file_set_test") {}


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

// A set a creator of old left unfinished (written in place, killed half-way)
// holds no record and can never open: SHARE gives 2, FILE NOT FOUND, and the
// start's creation makes the set again over it.  A set with a memo file
// missing and nothing else wrong is not taken for one (73 as before).
TEST_F(CreateFileSetTest, ASetLeftUnfinishedByAnOldCreatorIsMadeAgain) {
  ASSERT_EQ(Make(ExistingSet::kKeep).code, 0);
  std::map<std::string, std::string> whole;
  for (const auto& entry : fs::directory_iterator(".")) {
    whole[entry.path().filename().string()] = Bytes(entry.path());
  }
  const std::string data = whole.at("CASES.DAT");
  const std::string memo = whole.at("CASES.MEM");
  struct Case {
    const char* what;
    std::string data;
    std::optional<std::string> memo;  // nullopt: no memo file
    int share;                        // SHARE's code before the creation
  };
  const Case cases[] = {
      {"empty data file", "", std::nullopt, platform::kDosFileNotFound},
      {"data file cut in the header", data.substr(0, 40), std::nullopt,
       platform::kDosFileNotFound},
      {"data file cut in the declaration block", data.substr(0, 200), memo,
       platform::kDosFileNotFound},
      {"header never written", std::string(data.size(), '\0'), memo,
       platform::kDosFileNotFound},
      {"empty memo file", data, "", platform::kDosFileNotFound},
      {"memo file cut in its header", data, memo.substr(0, 2),
       platform::kDosFileNotFound},
      {"memo file missing", data, std::nullopt, kMemoFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(".")) {
      fs::remove(entry.path());
    }
    for (const auto& [name, bytes] : whole) {
      if (name != "CASES.DAT" && name != "CASES.MEM") {
        std::ofstream(name, std::ios::binary) << bytes;
      }
    }
    std::ofstream("CASES.DAT", std::ios::binary) << c.data;
    if (c.memo) std::ofstream("CASES.MEM", std::ios::binary) << *c.memo;
    RecordFile f(&decl_);
    EXPECT_EQ(Share(f), c.share);
    EXPECT_EQ(CreateIfMissing(f), 0);
    if (c.share != platform::kDosFileNotFound) {
      EXPECT_EQ(Bytes("CASES.DAT"), c.data) << "a set was made over it";
      continue;
    }
    ASSERT_EQ(Share(f), 0);
    AddCase(f, "96-0001");
    ExpectKeysAgree(f);
    EXPECT_EQ(Close(f), 0);
  }
}

// What may hold something, or be in the making, is not unfinished: a data
// file another station has open, or one with a journal entry beside it.
TEST_F(CreateFileSetTest, ADataFileInUseOrWithJournalEntriesIsNotUnfinished) {
  std::ofstream("CASES.DAT") << "";
  EXPECT_TRUE(IsUnfinishedSet(decl_, "CASES.DAT"));
  platform::DosFile maker;
  ASSERT_TRUE(
      platform::DosOpen("CASES.DAT", platform::kModeShared, &maker).ok());
  EXPECT_FALSE(IsUnfinishedSet(decl_, "CASES.DAT"));
  platform::DosClose(&maker);
  std::ofstream("CASES.JNL") << std::string(kJournalFirstEntry + 100, 'J');
  EXPECT_FALSE(IsUnfinishedSet(decl_, "CASES.DAT"));
  EXPECT_EQ(Make(ExistingSet::kKeep).code, 0);
  EXPECT_EQ(Bytes("CASES.DAT"), "");
}

}  // namespace
}  // namespace taldo::files
