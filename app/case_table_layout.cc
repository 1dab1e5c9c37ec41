/*
 * Keeps the five tables' differences in one array and builds each table's screen from it the first
 * time it is asked for. CaseTableScreen finds a layout's screen slot by its position in kLayouts,
 * so it must get an element of that array, as CaseTableLayouts and FindCaseTableLayout return.
 * BuildScreen adds the entry fields in a fixed order, and that order gives the field numbers that
 * PointFieldOf and the header's field constants name. A built screen, with its ROW_NO byte, is
 * never freed.
 */
#include "app/case_table_layout.h"

#include <memory>

#include "app/cases_file.h"
#include "app/globals.h"
#include "runtime/core/picture.h"

namespace taldo::app {
namespace {

using P = ProcedureIndex;

// ---- What differs between the tables ------------------------------------

constexpr TableTitle kCaseTitles[] = {{28, "View by Court Case Numbers"}};
// The two texts join into one title: "View by C" is 9 characters, so "aption" at column 43 follows
// it with no gap.
constexpr TableTitle kCaptionTitles[] = {{34, "View by C"}, {43, "aption"}};
constexpr TableTitle kAttyTitles[] = {{33, "View by"}, {41, "Attorney"}};
constexpr TableTitle kAcctTitles[] = {{29, "View by"},
                                      {37, "Firm File Numbers"}};
constexpr TableTitle kDateTitles[] = {{31, "View by"}, {39, "Schedule Date"}};

// The locator text column is always the prompt column plus 8, the length of "Locate: " (31 + 8 =
// 39, 30 + 8 = 38, 36 + 8 = 44). Each key_fields value names the same fields as that key's
// components in the CASES declaration, for example ATTY, DATE and CAPTION for ATTY_TBL.
const TableLayout kLayouts[] = {
    {P::CASE_TBL, kCaseNoKey, kCaseTitles, 31, 39, kCaseNoLength, kKeyCaseNo,
     kKeyCaseNo | kKeyDate, false},
    {P::CAPTION_TBL, kCaptionKey, kCaptionTitles, 30, 38, kCaptionLength,
     kKeyCaption, kKeyCaption | kKeyDate, false},
    {P::ATTY_TBL, kAttyKey, kAttyTitles, 36, 44, kAttyLength, kKeyAtty,
     kKeyAtty | kKeyDate | kKeyCaption, false},
    {P::ACCT_TBL, kAcctKey, kAcctTitles, 31, 39, kAcctLength, kKeyAcct,
     kKeyAcct | kKeyDate, false},
    {P::DATE_TBL, kDateKey, kDateTitles, 0, 0, 0, kKeyDate,
     kKeyDate | kKeyCaseNo, true},
};
// Sizes CaseTableScreen's array, one screen slot per layout.
constexpr size_t kTableCount = std::size(kLayouts);

// ---- The screen they share ------------------------------------------------

constexpr int kHelpRow1 = 22;
constexpr int kHelpRow2 = 23;
constexpr int kHelpColumn1 = 21;
constexpr int kHelpColumn2 = 42;
constexpr int kHeadingRow = 7;
// The heading columns are the same as the kRowColumns columns, so each heading sits above its row
// strings.
constexpr struct {
  int column;
  std::string_view text;
} kHeadings[] = {{11, "CASE #"}, {24, "CAPTION"}, {40, "JUDGE"},
                 {51, "STS"},    {55, "ATY"},     {59, "FILE #"}};

// DATE_TBL's row 5 and its passed-over fields.
constexpr int kDatePromptColumn = 27;
constexpr int kDateFieldColumn = 46;
constexpr int kDateBackRow = 23;
constexpr int kDateBackColumn = 57;
constexpr int kDateTurnColumn = 56;
constexpr int kDateFormat = 2;  // mm/dd/yyyy, 10 characters

// The screen keeps a pointer to this picture, so it is built on the heap and never freed and stays
// valid as long as any screen.
const core::Picture& TableDatePicture() {
  static const core::Picture* picture =
      new core::Picture(core::DatePicture(kDateFormat));
  return *picture;
}

// The date field is bound to the 4-byte CAS:DATE in CASES' record buffer, so the entered date is
// the record's date.
core::Descriptor CasDate() {
  return core::Descriptor::Long(CASES().record() + kDateOffset);
}

void BuildScreen(const TableLayout& layout, TableScreen* out) {
  using screen::ScreenBuilder;
  ScreenBuilder b = ScreenBuilder::Window(25, 80, kTableColour);
  b.Box(kTableFrameColour);
  for (const TableTitle& t : layout.titles) {
    b.Text(kTitleRow, t.column, t.text, kTableColour);
  }
  b.Box(6, 3, 20, 78, kTableFrameColour);
  b.Paint(7, 5, 13, 72, kTableAreaColour);
  for (const auto& h : kHeadings) {
    b.Text(kHeadingRow, h.column, h.text, kTableAreaColour);
  }
  b.Text(kHelpRow1, kHelpColumn1, "Ins = Add", kTableColour);
  b.Text(kHelpRow1, kHelpColumn2, "Enter = Modify/View", kTableColour);
  b.Text(kHelpRow2, kHelpColumn1, "Del = Delete", kTableColour);
  b.Text(kHelpRow2, kHelpColumn2, "Ctrl-Esc = Exit", kTableColour);
  // The message line's record index is kept so the table can put text into it later.
  out->message = b.Variable(kTableMessageRow, kTableMessageColumn,
                            kTableMessageLength, kTableColour)
                     .Flags(screen::kRecordBright)
                     .index();

  // The entries are added in field order: (23, 57) is field 1, the date field 2 and (5, 56) field
  // 3, so the point field becomes field 4.
  if (layout.one_date) {
    b.Text(kLocatorRow, kDatePromptColumn,
           "Schedule for Date: ", kTableFrameColour);
    b.Entry(kDateBackRow, kDateBackColumn);
    b.Entry(kLocatorRow, kDateFieldColumn, kTableFrameColour)
        .Highlight(kLocatorTextColour)
        .Picture(&TableDatePicture())
        .Bind(CasDate())
        .Options(screen::kEntryRequired | screen::kEntryOverwrite);
    b.Entry(kLocatorRow, kDateTurnColumn);
  } else {
    b.Text(kLocatorRow, layout.locator_prompt_column,
           "Locate: ", kTableFrameColour);
    out->locator_text = b.Variable(kLocatorRow, layout.locator_column,
                                   layout.locator_length, kLocatorTextColour)
                            .index();
    // Both entries sit just past the locator text (CASE_TBL: 39 + 12 = 51) and become fields 1 and
    // 2, so the point field becomes 3.
    const int end = layout.locator_column + layout.locator_length;
    b.Entry(kLocatorRow, end);
    b.Entry(kLocatorRow, end);
  }

  // The group repeats its contents 11 times on rows 9 to 19, and ROW_NO gives the cell in use.
  b.BeginRepeat(kPageRows, 1, 1, 0).Index(out->RowNo());
  for (size_t i = 0; i < kRowColumns.size(); ++i) {
    out->row_strings[i] =
        b.Variable(kFirstPageRow, kRowColumns[i].column, kRowColumns[i].length)
            .index();
  }
  // The bar covers columns 10 to 72 over all six row strings, and binding it to ROW_NO ties the
  // bar's cell to the repeat group's index.
  b.Point(kFirstPageRow, kBarColumn, 1, kAreaColumns)
      .ReverseHighlight()
      .Backward(screen::kFieldPrevious)
      .Bind(out->RowNo());
  b.EndRepeat();
  out->def = b.Build();
}

}  // namespace

std::span<const TableLayout> CaseTableLayouts() { return kLayouts; }

const TableLayout* FindCaseTableLayout(ProcedureIndex procedure) {
  for (const TableLayout& layout : kLayouts) {
    if (layout.procedure == procedure) return &layout;
  }
  return nullptr;
}

// The result counts the entries BuildScreen adds before the point field: three for DATE_TBL, two
// otherwise.
int PointFieldOf(const TableLayout& layout) { return layout.one_date ? 4 : 3; }

TableScreen& CaseTableScreen(const TableLayout& layout) {
  static std::array<std::unique_ptr<TableScreen>, kTableCount>* screens =
      new std::array<std::unique_ptr<TableScreen>, kTableCount>();
  // The slot is the layout's offset in kLayouts; for example, &kLayouts[4] gives slot 4,
  // DATE_TBL's screen.
  std::unique_ptr<TableScreen>& s =
      (*screens)[static_cast<size_t>(&layout - kLayouts)];
  if (!s) {
    s = std::make_unique<TableScreen>();
    BuildScreen(layout, s.get());
  }
  return *s;
}

}  // namespace taldo::app
