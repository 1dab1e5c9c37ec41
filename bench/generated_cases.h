// Generated cases for the benchmarks: a seeded generator of case records,
// the filling of a CASES record and memo from one, and a bulk load of a new
// case file set through the record primitives (one write per record, one
// header write at the end, no syncs), so that a benchmark can make a set of
// many cases in little time before it times what it is about.
#ifndef TALDO_BENCH_GENERATED_CASES_H_
#define TALDO_BENCH_GENERATED_CASES_H_

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "app/cases_file.h"
#include "runtime/core/byte_order.h"
#include "runtime/core/standard_date.h"
#include "runtime/files/create_file_set.h"
#include "runtime/files/data_file.h"
#include "runtime/files/file_name.h"
#include "runtime/files/key_file.h"
#include "runtime/files/memo.h"
#include "runtime/platform/dos_file.h"

namespace taldo::bench {

// The fields of one generated case.
struct Case {
  std::string case_no, caption, judge, status, atty, acct, action, remarks;
  int32_t date = 0;
};

// Cases of made-up but well-formed values, the same ones for the same seed.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}
  Case Next() {
    Case c;
    c.case_no = std::string("CV-").append(Digits(7));
    c.caption = Word(6).append(" v ").append(Word(5));
    c.judge = std::string("JUDGE ").append(Word(3));
    c.status = Pick({"OPN", "CLS", "PND", "STY"});
    c.date = core::StandardDate(1 + Below(12), 1 + Below(28), 2020 + Below(10));
    c.atty = Pick({"ABC", "DEF", "GHI", "JKL", "MNO", "PQR", "STU", "VWX"});
    c.acct = std::string("F").append(Digits(8));
    c.action = Pick({"HR", "TR", "MO", "DP", "ST"});
    const int words = Below(6);
    for (int i = 0; i < words; ++i) c.remarks.append(Word(5)).append(" ");
    return c;
  }
  int Below(int n) { return static_cast<int>(rng_() % n); }
  std::string Word(int n) {
    std::string w;
    for (int i = 0; i < n; ++i) w += static_cast<char>('a' + Below(26));
    w[0] = static_cast<char>(w[0] - 'a' + 'A');
    return w;
  }

 private:
  std::string Digits(int n) {
    std::string d;
    for (int i = 0; i < n; ++i) d += static_cast<char>('0' + Below(10));
    return d;
  }
  std::string Pick(std::initializer_list<const char*> options) {
    return *(options.begin() + Below(static_cast<int>(options.size())));
  }
  std::mt19937 rng_;
};

// `text` into the `length` bytes at `offset`, cut or padded with blanks.
inline void PutText(uint8_t* record, uint16_t offset, uint16_t length,
                    const std::string& text) {
  for (uint16_t i = 0; i < length; ++i) {
    record[offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
  }
}

// The CASES record and the remarks memo of case `c`.
inline void FillRecord(const Case& c, uint8_t* record,
                       std::vector<uint8_t>* memo) {
  using namespace app;
  PutText(record, kCaseNoOffset, kCaseNoLength, c.case_no);
  PutText(record, kCaptionOffset, kCaptionLength, c.caption);
  PutText(record, kJudgeOffset, kJudgeLength, c.judge);
  PutText(record, kStatusOffset, kStatusLength, c.status);
  core::PutI32(record + kDateOffset, c.date);
  PutText(record, kAttyOffset, kAttyLength, c.atty);
  PutText(record, kAcctOffset, kAcctLength, c.acct);
  PutText(record, kActionCodeOffset, kActionCodeLength, c.action);
  memo->assign(kRemarksLength, ' ');
  PutText(memo->data(), 0, kRemarksLength, c.remarks);
}

// Loads `n` cases with the record primitives: one write per record, one
// header write at the end, no commits.  The key files stay empty: BUILD
// follows.
inline bool BulkLoad(const std::string& path, int n, Generator* gen) {
  using namespace files;
  const FileDeclaration& decl = app::CasesDeclaration();
  FileControlBlock fcb(&decl);
  if (CreateFileSet(&fcb, path, CreateKeyFile).code != 0) return false;
  if (!platform::DosOpen(path, platform::kModeExclusive, &fcb.data).ok()) {
    return false;
  }
  fcb.path = path;
  fcb.open_state = kOpenExclusive;
  uint8_t bytes[kFileHeaderSize];
  FileHeader header;
  if (ReadHeader(&fcb, bytes, false, false) != 0 ||
      DecodeFileHeader(bytes, sizeof bytes, &header) != 0) {
    return false;
  }
  CopyHeader(header, &fcb);
  if (OpenMemoFile(&fcb.memo, MemoFileName(path), platform::kModeExclusive) !=
      0) {
    return false;
  }
  for (int i = 0; i < n; ++i) {
    FillRecord(gen->Next(), fcb.record_buffer.data(), &fcb.memo.buffer);
    fcb.record_prefix = {};
    if (WriteMemo(&fcb.memo, &fcb.record_prefix, false) != 0) return false;
    uint32_t number = 0;
    if (WriteRecord(&fcb, 0, &number) != 0) return false;
    NoteRecordAdded(&fcb, number);
  }
  const bool ok = WriteHeader(&fcb) == 0;
  CloseMemoFile(&fcb.memo);
  platform::DosClose(&fcb.data);
  return ok;
}

}  // namespace taldo::bench

#endif  // TALDO_BENCH_GENERATED_CASES_H_
