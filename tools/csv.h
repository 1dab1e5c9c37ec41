// Comma-separated values as RFC 4180 has them: fields separated by commas,
// records by CR LF (a lone LF is accepted on input), a field in double
// quotes may hold commas, quotes (doubled) and line breaks.  Text is UTF-8;
// record data is code page 437, translated on the way in and out.
#ifndef TALDO_TOOLS_CSV_H_
#define TALDO_TOOLS_CSV_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace taldo::tools {

struct CsvRow {
  int line = 0;  // line of the input on which the row starts (from 1)
  std::vector<std::string> fields;
};

struct CsvError {
  int line = 0;
  std::string message;  // empty when there is no error
  bool ok() const { return message.empty(); }
};

// Splits `text` into rows.  A UTF-8 byte order mark at the start is skipped;
// empty lines are no rows.  An unterminated quoted field or a character
// after a closing quote is an error naming its line.
CsvError ParseCsv(std::string_view text, std::vector<CsvRow>* rows);

// One field as written: quoted when it holds a comma, a quote, CR or LF, or
// starts or ends with a blank.
std::string CsvField(std::string_view value);
// Appends CsvField(value) to `out`.
void AppendCsvField(std::string_view value, std::string* out);
// Fields joined by commas, ended by CR LF.
std::string CsvLine(const std::vector<std::string>& fields);

// Code page 437 bytes as UTF-8 (NUL as a blank).
std::string Cp437ToUtf8(std::string_view bytes);
// Appends Cp437ToUtf8(bytes) to `out`.
void AppendCp437AsUtf8(std::string_view bytes, std::string* out);
// Appends CsvField(Cp437ToUtf8(bytes)) to `out`, in one pass over `bytes`
// unless the field needs quotes.
void AppendCp437CsvField(std::string_view bytes, std::string* out);
// UTF-8 text as code page 437 bytes.  False, with `*problem` describing the
// first offending character (as Cp437Problems does), when it cannot be done.
// Only well-formed UTF-8 is taken (text_safety.h DecodeUtf8): overlong
// forms, surrogates and values above U+10FFFF are invalid.
bool Utf8ToCp437(std::string_view text, std::string* bytes,
                 std::string* problem);

// Every reason why `text` cannot be written in code page 437, in the order
// met, each character named once; empty when it can.  A character the code
// page lacks is named as itself (when it is visible) and its U+XXXX, with
// the nearest spelling the code page has where there is one:
//   character "Ø" (U+00D8) is not in code page 437; the nearest it has is "O"
//   combining accent U+0301 after "e" is not in code page 437; the nearest
//     it has is "é"
//   invalid UTF-8 at byte 3
// After the first invalid byte the rest of the text is not looked at.
std::vector<std::string> Cp437Problems(std::string_view text);

}  // namespace taldo::tools

#endif  // TALDO_TOOLS_CSV_H_
