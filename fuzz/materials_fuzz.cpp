// Fuzz target: arbitrary bytes as a page (and as a catalog) of the refractive-index database,
// read and evaluated across the page's range.
//
// A fault of the text is an ordinary outcome (materials::Error); anything else escaping the
// reader (another exception, a sanitizer report) aborts and counts as a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "materials/catalog.h"
#include "materials/page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const materials::Page p = materials::Page::parse(text, "fuzz.yml", "fuzz");
    const materials::Range r = p.range();
    for (double um : {r.lo, r.hi, 0.5 * (r.lo + r.hi), 1.0, -1.0}) {
      try {
        p.index(um);
      } catch (const materials::Error&) {
      }
    }
  } catch (const materials::Error&) {
  }
  try {
    const materials::Catalog c = materials::Catalog::parse(text, "catalog-nk.yml");
    if (!c.pages().empty()) c.find_page(c.pages().front().path());
  } catch (const materials::Error&) {
  }
  return 0;
}
