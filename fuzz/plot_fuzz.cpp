// Fuzz target: arbitrary bytes as the files PLOT reads. The input is cut at NUL bytes into the
// per-mode table, the layer summary, the near fields, the far fields, the index profile and a
// split table file of an earlier run; PLOT then builds every figure it can (without gnuplot:
// the scripts and data are written). A crash, a sanitizer report or a script line holding a
// control character or text that is not UTF-8 (hostile text that reached the script as it
// stood) counts as a finding.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_setup.h"
#include "plot/inputs.h"
#include "plot/plot.h"
#include "plot/quote.h"
#include "plot/xml.h"

namespace {

void write_text(const std::string& name, std::string_view text) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Every line of a written script must be clean text.
void check_script(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  for (std::string line; std::getline(in, line);)
    if (plot::shown(line) != line) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsetup::enter_private_dir(argc, argv, "tx98-plot-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const char* const names[] = {"f.modes", "f.ly", "f.nf", "f.ff", "f.ip", "f.modes_W1"};
  std::string_view rest = all;
  for (const char* name : names) {
    const std::size_t cut = rest.find('\0');
    write_text(name, rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  // The split file is older or newer than the table, as the input's length says.
  std::error_code ec;
  fs::last_write_time("f.modes_W1",
                      fs::last_write_time("f.modes", ec) + std::chrono::seconds(size % 2 ? 5 : -5),
                      ec);

  std::vector<std::string> left_out;
  plot::read_modes("f", left_out);
  plot::Curve c;
  std::vector<double> b;
  plot::read_layer_summary("f.ly", c, b);
  plot::read_index_profile("f.ip", c, b);
  plot::read_field_blocks("f.nf");
  plot::Options o;
  o.gnuplot = "tx-no-such-gnuplot";
  o.stopped = [] { return false; };
  const plot::Report r = plot::plot_base("f", o);
  for (const std::string& gp : r.scripts) check_script(gp);

  std::string error;
  plot::parse_xml(all, nullptr, error);
  return 0;
}
