// taldofile export and import: the cases as CSV, through the file
// statements on a shared open.
#include <cstring>
#include <string>
#include <vector>

#include "app/cases_file.h"
#include "runtime/files/data_file.h"
#include "runtime/files/key_file.h"
#include "runtime/files/statements.h"
#include "runtime/platform/process.h"
#include "runtime/platform/standard_streams.h"
#include "tools/case_row.h"
#include "tools/commands.h"
#include "tools/csv.h"

namespace taldo::tools {

namespace {

// Output gathered before one write.
constexpr size_t kOutputBytes = size_t{64} << 10;
// Input errors listed before the rest are only counted.
constexpr int kErrorsListed = 50;

struct Order {
  const char* name;
  int key;  // -1 record order
};
constexpr Order kOrders[] = {{"record", -1},
                             {"case", app::kCaseNoKey},
                             {"caption", app::kCaptionKey},
                             {"date", app::kDateKey},
                             {"atty", app::kAttyKey},
                             {"acct", app::kAcctKey}};

// SHARE; a read-only open is good enough for reading.
bool ShareCases(files::RecordFile* cases, bool for_reading) {
  const int rc = files::Share(*cases);
  if (rc == 0 || (for_reading && rc == files::kOpenedReadOnly)) return true;
  platform::WriteStandardError(
      "taldofile: cannot open " + CasesPath() + ": " + CodeText(rc) +
      (rc == files::kMustRebuild ? " (run taldofile build)" : "") + "\n");
  return false;
}

}  // namespace

int ExportCommand(const std::string& order_name) {
  const Order* order = nullptr;
  for (const Order& o : kOrders) {
    if (order_name == o.name) order = &o;
  }
  if (!order) {
    platform::WriteStandardError(
        "taldofile: unknown order " + order_name +
        " (case, caption, date, atty, acct or record)\n");
    return kExitUsage;
  }
  files::RecordFile cases(&app::CasesDeclaration());
  if (!ShareCases(&cases, true)) return kExitCannotOpen;
  if (order->key < 0) {
    files::Set(cases);
  } else {
    files::Set(cases.key(order->key));
  }
  std::string out;
  std::vector<std::string> header(kCaseColumns.begin(), kCaseColumns.end());
  out += CsvLine(header);
  while (files::Next(cases) == 0) {
    out += CsvLine(
        CaseRowFields(files::Pointer(cases), cases.record(), cases.memo()));
    if (out.size() >= kOutputBytes) {
      platform::WriteStandardOutput(out);
      out.clear();
    }
  }
  platform::WriteStandardOutput(out);
  files::Close(cases);
  return kExitOk;
}

int ImportCommand() {
  std::string text;
  if (!platform::ReadStandardInput(&text)) {
    platform::WriteStandardError("taldofile: cannot read standard input\n");
    return kExitProblems;
  }
  std::vector<CsvRow> rows;
  const CsvError parsed = ParseCsv(text, &rows);
  if (!parsed.ok()) {
    platform::WriteStandardError("taldofile: line " +
                                 std::to_string(parsed.line) + ": " +
                                 parsed.message + "; nothing was added\n");
    return kExitProblems;
  }
  if (rows.empty()) {
    platform::WriteStandardError(
        "taldofile: no header line; nothing was added\n");
    return kExitProblems;
  }
  ColumnMap map;
  std::string error;
  if (!MapColumns(rows[0], &map, &error)) {
    platform::WriteStandardError("taldofile: " + error +
                                 "; nothing was added\n");
    return kExitProblems;
  }
  // Every row is checked before the first is added.
  struct Case {
    std::vector<uint8_t> data;
    std::vector<uint8_t> memo;
  };
  std::vector<Case> cases_in;
  int errors = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    Case c;
    c.data.assign(app::kCasesRecordLength, ' ');
    if (RowToCase(rows[i], map, c.data.data(), &c.memo, &error)) {
      cases_in.push_back(std::move(c));
    } else if (++errors <= kErrorsListed) {
      platform::WriteStandardError("taldofile: " + error + "\n");
    }
  }
  if (errors > 0) {
    platform::WriteStandardError("taldofile: " + std::to_string(errors) +
                                 " row(s) refused; nothing was added\n");
    return kExitProblems;
  }

  const std::string path = CasesPath();
  if (path.empty()) return kExitCannotOpen;
  if (!platform::DosFileExists(path)) {
    files::FileControlBlock fcb(&app::CasesDeclaration());
    const files::CreateResult created =
        files::CreateFileSet(&fcb, path, files::CreateKeyFile);
    if (created.code != 0) {
      platform::WriteStandardError("taldofile: cannot create " + path + ": " +
                                   CodeText(created.code) + "\n");
      return kExitCannotOpen;
    }
  }
  files::RecordFile cases(&app::CasesDeclaration());
  if (!ShareCases(&cases, false)) return kExitCannotOpen;
  size_t added = 0;
  for (const Case& c : cases_in) {
    std::memcpy(cases.record(), c.data.data(), c.data.size());
    cases.memo().assign(c.memo.begin(), c.memo.end());
    const int rc = files::Add(cases);
    if (rc != 0) {
      platform::WriteStandardError(
          "taldofile: row " + std::to_string(added + 1) +
          " cannot be added: " + CodeText(rc) + "; " + std::to_string(added) +
          " row(s) were added before it\n");
      files::Close(cases);
      return kExitCannotOpen;
    }
    ++added;
  }
  files::Close(cases);
  platform::WriteStandardError("taldofile: " + std::to_string(added) +
                               " case(s) added\n");
  return kExitOk;
}

}  // namespace taldo::tools
