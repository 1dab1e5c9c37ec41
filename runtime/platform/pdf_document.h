// Draws printer pages (printer_pages.h) as a PDF document: one PDF page per
// sheet, in a monospaced font that has every glyph of code page 437, with
// the text kept as text (it can be selected, searched and extracted).
//
// Every sheet of a document uses one font size and one line pitch, chosen
// so that the tallest sheet (at least kMinimumPageLines lines) and the
// widest line (at least kMinimumPageColumns columns) fit inside margins of
// kPageMargin points; the text block is centred across the sheet and starts
// at the top margin.  Line N of a sheet is always drawn N pitches down, so
// blank lines keep their height.
//
// The font never gets smaller than the size at which kMaximumPageColumns
// columns fill the width between the margins (about 6.6 points on A4, 6.8
// on letter), so that one overlong line cannot make every page unreadable.
// A line longer than that is wrapped: it goes on, kMaximumPageColumns
// characters to a line, on the lines below it, and the lines after it move
// down.  Wrapping keeps every character of the text in the document (it can
// still be read, searched and extracted); a report's own lines are never
// that long, so their layout is untouched.  A sheet taller than fits at the
// smallest size goes on at the top of the next page, as on continuous
// paper.
#ifndef TALDO_RUNTIME_PLATFORM_PDF_DOCUMENT_H_
#define TALDO_RUNTIME_PLATFORM_PDF_DOCUMENT_H_

#include <cstddef>
#include <functional>
#include <vector>

#include "runtime/platform/paper_size.h"
#include "runtime/platform/printer_pages.h"

namespace taldo::platform {

// The font asked for (found through fontconfig); another monospaced font
// stands in where it is missing.
inline constexpr char kPdfFontFamily[] = "DejaVu Sans Mono";
// A report's page: 60 body lines and its header and footer.
inline constexpr int kMinimumPageLines = 66;
inline constexpr int kMinimumPageColumns = 80;
// A wide-carriage line printer's line: the widest drawn without wrapping.
inline constexpr int kMaximumPageColumns = 132;
inline constexpr double kPageMargin = 36.0;  // half an inch

// Takes the document's bytes in order; returns false when they could not
// be kept, which ends the document.
using DocumentSink =
    std::function<bool(const unsigned char* data, size_t size)>;

enum class DocumentResult {
  kWritten,       // every byte went to the sink
  kSinkFailed,    // the sink refused bytes; the document is incomplete
  kRenderFailed,  // the drawing library failed (no memory, no font)
};

DocumentResult WritePdfDocument(const std::vector<PrinterPage>& pages,
                                const PaperSize& paper,
                                const DocumentSink& sink);

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_PDF_DOCUMENT_H_
