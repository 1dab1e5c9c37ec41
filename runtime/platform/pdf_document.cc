#include "runtime/platform/pdf_document.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <string>

namespace taldo::platform {
namespace {

// The size fonts are measured at; the drawing size scales from it.
constexpr double kMeasureSize = 10.0;
constexpr char kMeasureText[] = "0123456789";
constexpr char kCreator[] = "TALDO";

struct Stream {
  const DocumentSink* sink;
  bool failed = false;
};

cairo_status_t WriteToSink(void* closure, const unsigned char* data,
                           unsigned int length) {
  Stream* stream = static_cast<Stream*>(closure);
  if (!stream->failed && !(*stream->sink)(data, length)) stream->failed = true;
  return stream->failed ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
}

// Counts of the sheets' lines and columns (in characters, not bytes).
struct Extent {
  size_t lines = kMinimumPageLines;
  size_t columns = kMinimumPageColumns;
};

Extent ExtentOf(const std::vector<PrinterPage>& sheets) {
  Extent extent;
  for (const PrinterPage& sheet : sheets) {
    extent.lines = std::max(extent.lines, sheet.lines.size());
    for (const std::string& line : sheet.lines) {
      extent.columns = std::max(extent.columns, LineColumns(line));
    }
  }
  return extent;
}

void SetFontSize(PangoLayout* layout, PangoFontDescription* font, double size) {
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
}

// A font map of the document's own, released with it: pango's shared map
// lives to the end of the program, holding on to every font it loaded.
class PrivateLayout {
 public:
  explicit PrivateLayout(cairo_t* cr)
      : font_map_(pango_cairo_font_map_new()),
        context_(pango_font_map_create_context(font_map_)) {
    pango_cairo_update_context(cr, context_);
    // Unhinted metrics: the same advance at every size, so columns line up.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    layout_ = pango_layout_new(context_);
  }
  ~PrivateLayout() {
    g_object_unref(layout_);
    g_object_unref(context_);
    g_object_unref(font_map_);
  }
  PrivateLayout(const PrivateLayout&) = delete;
  PrivateLayout& operator=(const PrivateLayout&) = delete;

  PangoLayout* get() const { return layout_; }

 private:
  PangoFontMap* font_map_;
  PangoContext* context_;
  PangoLayout* layout_ = nullptr;
};

// Draws every sheet; false when the font cannot be measured.
bool DrawPages(cairo_t* cr, const std::vector<PrinterPage>& pages,
               const PaperSize& paper) {
  PrivateLayout private_layout(cr);
  PangoLayout* layout = private_layout.get();
  PangoFontDescription* font =
      pango_font_description_from_string(kPdfFontFamily);

  // One character's advance and the font's line height, per unit of size.
  SetFontSize(layout, font, kMeasureSize);
  pango_layout_set_text(layout, kMeasureText, -1);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  const double advance = logical.width / static_cast<double>(PANGO_SCALE) /
                         (sizeof(kMeasureText) - 1) / kMeasureSize;
  const double height =
      logical.height / static_cast<double>(PANGO_SCALE) / kMeasureSize;
  if (advance <= 0 || height <= 0) {
    pango_font_description_free(font);
    return false;
  }

  std::vector<PrinterPage> sheets;
  sheets.reserve(pages.size());
  for (const PrinterPage& page : pages) {
    sheets.push_back(WrapPrinterPage(page, kMaximumPageColumns));
  }
  const Extent extent = ExtentOf(sheets);
  const double usable_width = paper.width - 2 * kPageMargin;
  const double usable_height = paper.height - 2 * kPageMargin;
  const double smallest = usable_width / (kMaximumPageColumns * advance);
  const double size = std::max(
      smallest,
      std::min(usable_height / (static_cast<double>(extent.lines) * height),
               usable_width / (static_cast<double>(extent.columns) * advance)));
  const double pitch = size * height;
  // A hair of slack: the tallest sheet was fitted to exactly this height.
  const size_t lines_per_page =
      std::max<size_t>(1, static_cast<size_t>(usable_height / pitch + 1e-6));
  const double left =
      (paper.width - static_cast<double>(extent.columns) * advance * size) / 2;
  SetFontSize(layout, font, size);

  for (const PrinterPage& sheet : sheets) {
    // An empty sheet is still a page (a form feed on its own).
    size_t first = 0;
    do {
      const size_t end = std::min(sheet.lines.size(), first + lines_per_page);
      for (size_t i = first; i < end; ++i) {
        const std::string& line = sheet.lines[i];
        if (line.empty()) continue;
        pango_layout_set_text(layout, line.data(),
                              static_cast<int>(line.size()));
        cairo_move_to(cr, left,
                      kPageMargin + static_cast<double>(i - first) * pitch);
        pango_cairo_show_layout(cr, layout);
      }
      cairo_show_page(cr);
      first = end;
    } while (first < sheet.lines.size());
  }
  pango_font_description_free(font);
  return true;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// fontconfig loses a few bytes while it parses its configuration files, once
// per process, when the first document is drawn.  The leak checker of
// sanitized builds is told to pass over what fontconfig allocated, so that
// a program that printed to PDF still ends with its own exit status.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif

DocumentResult WritePdfDocument(const std::vector<PrinterPage>& pages,
                                const PaperSize& paper,
                                const DocumentSink& sink) {
  Stream stream{&sink};
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      WriteToSink, &stream, paper.width, paper.height);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, kCreator);
  cairo_t* cr = cairo_create(surface);
  const bool drawn =
      cairo_status(cr) == CAIRO_STATUS_SUCCESS && DrawPages(cr, pages, paper);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (stream.failed) return DocumentResult::kSinkFailed;
  if (!drawn || status != CAIRO_STATUS_SUCCESS) {
    return DocumentResult::kRenderFailed;
  }
  return DocumentResult::kWritten;
}

}  // namespace taldo::platform
