/*
 * Checks the DOS-style file calls against CASES.DAT, a two-byte file ("K3") made fresh in a
 * temporary folder before each test. The tests cover which pairs of sharing modes may open the
 * file together, within one process and across forked processes, and how byte locks conflict and
 * go away with their holder. They also cover offset reads and writes, the DOS numbers that
 * failures give, and the refusal of links, FIFOs and folders. Each cross-process test talks to its
 * child over pipes: the child reports one byte, 'r' when its open or lock worked. It then holds
 * that open until the parent closes the release pipe, so the parent decides when the child lets
 * go.
 */
#include "runtime/platform/dos_file.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/temp_folder.h"

namespace taldo::platform {
namespace {

class DosFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    path_ = dir_ + "/CASES.DAT";
    DosFile file;
    ASSERT_TRUE(DosCreate(path_, &file).ok());
    ASSERT_TRUE(DosWrite(file, 0, "K3", 2).ok());
    ASSERT_TRUE(DosClose(&file).ok());
  }
  // Declared before dir_ so it is built first: members are initialised in declaration order, and
  // dir_ reads this folder's path.
  test_support::TempFolder folder_{"dos_file_test"};
  std::string dir_ = folder_.path();
  std::string path_;
};

// One row of the sharing table: the mode of the open already held, the mode of the second open,
// and whether the second may succeed.
struct SharingCase {
  uint8_t first;
  uint8_t second;
  bool allowed;
};

TEST_F(DosFileTest, SecondOpenFollowsTheSharingRules) {
  // Read each row as: with the first open still held, may the second come in? For example, an
  // exclusive holder still lets a read-only deny-none open in, while a shared holder refuses a
  // read-only open that asks to deny write.
  const SharingCase cases[] = {
      {kModeShared, kModeShared, true},
      {kModeExclusive, kModeShared, false},
      {kModeExclusive, kAccessRead | kShareDenyNone, true},
      {kModeShared, kModeExclusive, false},
      {kModeShared, kAccessRead | kShareDenyWrite, false},
      {kModeExclusive, kModeExclusive, false},
      {kModeExclusive, kAccessRead | kShareDenyWrite, false},
      {kAccessRead | kShareDenyWrite, kAccessRead | kShareDenyWrite, true},
      {kAccessRead | kShareDenyNone, kModeExclusive, true},
      {kAccessRead | kShareDenyNone, kAccessReadWrite | kShareDenyRead, false},
      {kAccessReadWrite | kShareDenyAll, kAccessRead | kShareDenyNone, false},
      {kAccessReadWrite | kShareCompatibility, kModeShared, false},
  };
  for (const SharingCase& c : cases) {
    // Prints the modes in hex so a failing row can be found in the table.
    SCOPED_TRACE(testing::Message() << std::hex << "first 0x" << int{c.first}
                                    << " second 0x" << int{c.second});
    DosFile a, b;
    ASSERT_TRUE(DosOpen(path_, c.first, &a).ok());
    DosError error = DosOpen(path_, c.second, &b);
    if (c.allowed) {
      EXPECT_TRUE(error.ok());
      EXPECT_TRUE(b.is_open());
    } else {
      // A refused open gives the sharing violation pair, code 5 with extended 32, the numbers
      // DosError::SharingViolation carries.
      EXPECT_EQ(error.code, 5);
      EXPECT_EQ(error.extended, 32);
      EXPECT_FALSE(b.is_open());
      EXPECT_EQ(LastDosError().extended, 32);
    }
    // b is closed only if it opened; closing a handle that was never opened is itself an error
    // (code 6, see FailuresGiveDosNumbers).
    if (b.is_open()) DosClose(&b);
    DosClose(&a);
  }
}

// Two opens of one file each keep their own sharing mode: dropping the permissive reader must not
// lift the exclusive opener's denial, and dropping the exclusive opener then lets a shared open
// in.
TEST_F(DosFileTest, ClosingAnOpenLiftsOnlyItsOwnSharingMode) {
  DosFile exclusive, reader, other;
  ASSERT_TRUE(DosOpen(path_, kModeExclusive, &exclusive).ok());
  ASSERT_TRUE(DosOpen(path_, kAccessRead | kShareDenyNone, &reader).ok());
  ASSERT_TRUE(DosClose(&reader).ok());
  // The exclusive opener still denies write.
  EXPECT_EQ(DosOpen(path_, kModeShared, &other).extended, 32);
  ASSERT_TRUE(DosClose(&exclusive).ok());
  EXPECT_TRUE(DosOpen(path_, kModeShared, &other).ok());
  DosClose(&other);
}

// Runs a child that opens the file with `mode` and holds it until told to
// go; returns its pid with `*go` the pipe end that releases it.
pid_t HoldInChild(const std::string& path, uint8_t mode, int* go) {
  // ready carries the child's one-byte report to the parent; release is never written, only
  // closed, and its end of file is the child's signal to go.
  int ready[2], release[2];
  if (pipe(ready) != 0 || pipe(release) != 0) return -1;
  pid_t pid = fork();
  // The child keeps only the pipe ends it uses, so its release read sees end of file once the
  // parent closes its write end.
  if (pid == 0) {
    close(ready[0]);
    close(release[1]);
    DosFile file;
    char status = DosOpen(path, mode, &file).ok() ? 'r' : 'f';
    if (write(ready[1], &status, 1) != 1) _exit(2);
    char byte;
    // Blocks until the parent closes release[1]; read then returns 0, not an error. _exit skips
    // the atexit handlers and static destructors the child inherited from the test process.
    if (read(release[0], &byte, 1) < 0) _exit(3);
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  // Waits at most 20 seconds, so a hung child fails the test instead of stalling it.
  pollfd wait_ready{ready[0], POLLIN, 0};
  char status = 0;
  if (poll(&wait_ready, 1, 20000) != 1 || read(ready[0], &status, 1) != 1 ||
      status != 'r') {
    // -1 covers a failed fork, a timeout, a short read and an 'f' report alike; callers check for
    // a pid above 0.
    pid = -1;
  }
  close(ready[0]);
  *go = release[1];
  return pid;
}

void ReleaseChild(pid_t pid, int go) {
  close(go);
  int status = 0;
  // Waiting for the exit makes sure the child's open and locks are gone before the caller goes on.
  waitpid(pid, &status, 0);
}

TEST_F(DosFileTest, AnotherProcessDenyingWriteRefusesSharedReadWrite) {
  int go = -1;
  pid_t child = HoldInChild(path_, kModeExclusive, &go);
  ASSERT_GT(child, 0);
  DosFile file;
  DosError error = DosOpen(path_, kModeShared, &file);
  EXPECT_EQ(error.code, 5);
  EXPECT_EQ(error.extended, 32);
  // The read-only retry succeeds.
  EXPECT_TRUE(DosOpen(path_, kAccessRead | kShareDenyNone, &file).ok());
  DosClose(&file);
  ReleaseChild(child, go);
  EXPECT_TRUE(DosOpen(path_, kModeShared, &file).ok());
  DosClose(&file);
}

// A child holding the file shared for reading and writing blocks every open that would deny write,
// exclusive or read-only, yet leaves room for another shared open.
TEST_F(DosFileTest, AnotherProcessWritingRefusesDenyWriteBothWays) {
  int go = -1;
  pid_t child = HoldInChild(path_, kModeShared, &go);
  ASSERT_GT(child, 0);
  DosFile file;
  EXPECT_EQ(DosOpen(path_, kModeExclusive, &file).extended, 32);
  EXPECT_EQ(DosOpen(path_, kAccessRead | kShareDenyWrite, &file).extended, 32);
  EXPECT_TRUE(DosOpen(path_, kModeShared, &file).ok());
  DosClose(&file);
  ReleaseChild(child, go);
}

// Two handles in one process act as two stations: a byte lock taken through one is refused to the
// other with code and extended both 33, the LockViolation pair.
TEST_F(DosFileTest, ByteLockedByAnotherStationIsALockViolation) {
  DosFile a, b;
  ASSERT_TRUE(DosOpen(path_, kModeShared, &a).ok());
  ASSERT_TRUE(DosOpen(path_, kModeShared, &b).ok());
  ASSERT_TRUE(DosLockByte(a, 0).ok());
  DosError error = DosLockByte(b, 0);
  EXPECT_EQ(error.code, 33);
  EXPECT_EQ(error.extended, 33);
  EXPECT_TRUE(DosLockByte(b, 1).ok());  // other bytes stay free
  ASSERT_TRUE(DosUnlockByte(a, 0).ok());
  EXPECT_TRUE(DosLockByte(b, 0).ok());
  DosClose(&a);
  DosClose(&b);
}

TEST_F(DosFileTest, ClosingAStationDropsItsByteLock) {
  DosFile a, b;
  ASSERT_TRUE(DosOpen(path_, kModeShared, &a).ok());
  ASSERT_TRUE(DosOpen(path_, kModeShared, &b).ok());
  ASSERT_TRUE(DosLockByte(a, 0).ok());
  DosClose(&a);
  EXPECT_TRUE(DosLockByte(b, 0).ok());
  DosClose(&b);
}

// HoldInChild cannot serve here because the child must also lock byte 0 after opening, so the same
// pipe handshake is written out inline.
TEST_F(DosFileTest, ByteLockHeldByAnotherProcessIsALockViolation) {
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    close(release[1]);
    DosFile file;
    char status =
        DosOpen(path_, kModeShared, &file).ok() && DosLockByte(file, 0).ok()
            ? 'r'
            : 'f';
    if (write(ready[1], &status, 1) != 1) _exit(2);
    char byte;
    if (read(release[0], &byte, 1) < 0) _exit(3);
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  pollfd wait_ready{ready[0], POLLIN, 0};
  char status = 0;
  ASSERT_EQ(poll(&wait_ready, 1, 20000), 1);
  ASSERT_EQ(read(ready[0], &status, 1), 1);
  EXPECT_EQ(status, 'r');
  DosFile file;
  ASSERT_TRUE(DosOpen(path_, kModeShared, &file).ok());
  EXPECT_EQ(DosLockByte(file, 0).code, 33);
  // Closes the release end and waits for the child's exit, which takes its lock with it.
  ReleaseChild(child, release[1]);
  close(ready[0]);
  // The lock went with the process.
  EXPECT_TRUE(DosLockByte(file, 0).ok());
  DosClose(&file);
}

TEST_F(DosFileTest, OfRacingExclusiveOpensExactlyOneWins) {
  constexpr int kRacers = 6;
  // start lets all racers go together, results collects one byte from each racer, and release
  // keeps each racer's open alive until the counting is done.
  int start[2], results[2], release[2];
  ASSERT_EQ(pipe(start), 0);
  ASSERT_EQ(pipe(results), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t children[kRacers];
  for (int i = 0; i < kRacers; ++i) {
    children[i] = fork();
    if (children[i] == 0) {
      // Each child closes its copy of start[1]; otherwise that write end would keep the pipe open
      // and no racer would ever see end of file.
      close(start[1]);
      close(results[0]);
      close(release[1]);
      char byte;
      if (read(start[0], &byte, 1) < 0) _exit(3);  // EOF starts the race
      DosFile file;
      char status = DosOpen(path_, kModeExclusive, &file).ok() ? 'r' : 'f';
      if (write(results[1], &status, 1) != 1) _exit(2);
      // A winner keeps its open until release closes, so it cannot exit and let a later racer win
      // as well.
      if (read(release[0], &byte, 1) < 0) _exit(3);
      _exit(0);
    }
    ASSERT_GT(children[i], 0);
  }
  close(start[0]);
  close(results[1]);
  close(release[0]);
  // With every write end of start now closed, all waiting racers see end of file at once and race.
  close(start[1]);
  int winners = 0;
  for (int i = 0; i < kRacers; ++i) {
    pollfd wait_result{results[0], POLLIN, 0};
    char status = 0;
    ASSERT_EQ(poll(&wait_result, 1, 20000), 1);
    ASSERT_EQ(read(results[0], &status, 1), 1);
    if (status == 'r') ++winners;
  }
  EXPECT_EQ(winners, 1);
  close(release[1]);
  close(results[0]);
  for (pid_t child : children) waitpid(child, nullptr, 0);
}

TEST_F(DosFileTest, ReadAndWriteAtOffsets) {
  DosFile file;
  ASSERT_TRUE(DosOpen(path_, kModeShared, &file).ok());
  // Writing at offset 10, past the two-byte end, extends the file: 10 + 3 gives a size of 13.
  ASSERT_TRUE(DosWrite(file, 10, "abc", 3).ok());
  uint64_t size = 0;
  ASSERT_TRUE(DosFileSize(file, &size).ok());
  EXPECT_EQ(size, 13u);
  char buffer[8] = {};
  size_t got = 0;
  // Asks for 8 bytes from offset 11 of a 13-byte file; only 13 - 11 = 2 come back, and the call
  // still succeeds.
  ASSERT_TRUE(DosRead(file, 11, buffer, sizeof buffer, &got).ok());
  EXPECT_EQ(got, 2u);  // short at the end of the file
  EXPECT_EQ(std::string(buffer, got), "bc");
  EXPECT_TRUE(DosCommit(file).ok());
  DosClose(&file);
}

TEST_F(DosFileTest, FailuresGiveDosNumbers) {
  DosFile file;
  EXPECT_EQ(DosOpen(dir_ + "/MISSING.DAT", kModeShared, &file).code, 2);
  EXPECT_EQ(DosCreate(dir_ + "/NODIR/X.DAT", &file).code, 3);
  EXPECT_EQ(DosOpen(path_, 0x03, &file).code, 12);
  EXPECT_EQ(DosOpen(dir_, kAccessRead | kShareDenyNone, &file).code, 5);
  // file never opened, since every call above failed, so closing it gives 6, invalid handle.
  EXPECT_EQ(DosClose(&file).code, 6);
  ASSERT_TRUE(DosOpen(path_, kAccessRead | kShareDenyNone, &file).ok());
  EXPECT_EQ(DosWrite(file, 0, "x", 1).code, 5);
  DosClose(&file);
  EXPECT_EQ(DosDelete(dir_ + "/MISSING.DAT").code, 2);
}

// While one handle holds the file, DosCreate and DosDelete are both refused as sharing violations,
// and the held file keeps its two bytes.
TEST_F(DosFileTest, CreateAndDeleteLeaveAnOpenFileAlone) {
  DosFile holder, created;
  ASSERT_TRUE(DosOpen(path_, kModeShared, &holder).ok());
  EXPECT_EQ(DosCreate(path_, &created).extended, 32);
  EXPECT_EQ(DosDelete(path_).extended, 32);
  uint64_t size = 0;
  ASSERT_TRUE(DosFileSize(holder, &size).ok());
  EXPECT_EQ(size, 2u);  // not truncated
  DosClose(&holder);
  EXPECT_TRUE(DosDelete(path_).ok());
  EXPECT_FALSE(DosFileExists(path_));
}

// Names planted in a data folder: none may be followed, truncated through
// or block the caller; each is refused with 5 and the planted thing and its
// target stay as they were.
TEST_F(DosFileTest, LinksAndSpecialFilesAreRefusedByOpenAndCreate) {
  // victim holds 8 bytes; any other size afterwards means something wrote through a link.
  const std::string victim = dir_ + "/victim.txt";
  const std::string name = dir_ + "/CASES.K02";
  {
    std::ofstream out(victim);
    out << "precious";
  }
  struct Planted {
    const char* what;
    std::function<void()> plant;
  };
  // Each planted thing takes the data file's name; an open for reading on the FIFO would wait for
  // a writer.
  const Planted planted[] = {
      {"link to a file",
       [&] { std::filesystem::create_symlink(victim, name); }},
      {"dangling link",
       [&] { std::filesystem::create_symlink(dir_ + "/made.txt", name); }},
      {"FIFO", [&] { ASSERT_EQ(mkfifo(name.c_str(), 0600), 0); }},
      {"directory", [&] { std::filesystem::create_directory(name); }},
  };
  struct Operation {
    const char* what;
    std::function<DosError(DosFile*)> run;
  };
  const Operation operations[] = {
      {"create", [&](DosFile* f) { return DosCreate(name, f); }},
      {"create new", [&](DosFile* f) { return DosCreateNew(name, f); }},
      {"open shared",
       [&](DosFile* f) { return DosOpen(name, kModeShared, f); }},
      {"open for reading",
       [&](DosFile* f) {
         return DosOpen(name, kAccessRead | kShareDenyNone, f);
       }},
  };
  for (const Planted& p : planted) {
    for (const Operation& op : operations) {
      SCOPED_TRACE(std::string(p.what) + ", " + op.what);
      std::filesystem::remove(name);
      p.plant();
      DosFile file;
      EXPECT_EQ(op.run(&file).code, 5);
      EXPECT_FALSE(file.is_open());
      // Still 8 bytes: nothing truncated the victim through the link.
      EXPECT_EQ(std::filesystem::file_size(victim), 8u);
      // A dangling link that was followed would have made its target.
      EXPECT_FALSE(std::filesystem::exists(dir_ + "/made.txt"));
    }
    EXPECT_EQ(DosIsLink(name),
              std::string(p.what).find("link") != std::string::npos);
  }
  // Deleting a link removes the link, never its target.
  std::filesystem::remove(name);
  std::filesystem::create_symlink(victim, name);
  EXPECT_TRUE(DosDelete(name).ok());
  EXPECT_FALSE(std::filesystem::is_symlink(name));
  EXPECT_EQ(std::filesystem::file_size(victim), 8u);
}

// CreateNew over an existing name gives 5 with extended 80, the pair EEXIST maps to, and the file
// keeps its two bytes.
TEST_F(DosFileTest, CreateNewFailsWhenTheNameExistsAndCreateStillTruncates) {
  DosFile file;
  const DosError exists = DosCreateNew(path_, &file);
  EXPECT_EQ(exists.code, 5);
  EXPECT_EQ(exists.extended, 80);
  EXPECT_EQ(std::filesystem::file_size(path_), 2u);
  ASSERT_TRUE(DosCreateNew(dir_ + "/NEW.DAT", &file).ok());
  // A station that has just made the file holds it in compatibility mode.
  DosFile other;
  // Matches the kShareCompatibility row of the sharing table: a shared open is refused with
  // extended 32.
  EXPECT_EQ(DosOpen(dir_ + "/NEW.DAT", kModeShared, &other).extended, 32);
  DosClose(&file);
  // DOS create of an existing regular file truncates it in place.
  ASSERT_TRUE(DosCreate(path_, &file).ok());
  EXPECT_EQ(std::filesystem::file_size(path_), 0u);
  DosClose(&file);
}

TEST_F(DosFileTest, CurrentDirectoryIsAbsolute) {
  std::string cwd;
  ASSERT_TRUE(DosCurrentDirectory(&cwd).ok());
  ASSERT_FALSE(cwd.empty());
  EXPECT_EQ(cwd.front(), '/');
}

}  // namespace
}  // namespace taldo::platform
