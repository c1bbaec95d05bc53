// Whole outputs of the field stages for one slab mode, compared with reviewed copies.
// TX_UPDATE_GOLDEN=1 rewrites the expected files (review the diff before committing).
#include <cstdlib>
#include <filesystem>

#include "fields_fixture.h"

namespace fieldstest {
namespace {

void compare_golden(const std::string& actual_file, const std::string& golden_name) {
  const std::string golden = testutil::source_path("tests/fields/golden/" + golden_name);
  const std::string actual = testutil::read_file(actual_file);
  const char* update = std::getenv("TX_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    testutil::write_file(golden, actual);
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
  const std::string expected = testutil::read_file(golden);
  if (actual != expected) {
    // Keep the actual output beside the expected one for inspection.
    testutil::write_file(golden + ".actual", actual);
    FAIL() << golden_name << " differs; actual output written to " << golden << ".actual";
  }
}

TEST_F(FieldsTest, GoldenSlabListingNearAndFarFieldBlocks) {
  slab();
  auto& st = *s;
  st.kasets.KOUF = 4;
  st.kasets.INFX = 2;
  st.fourtr.DXIN = 0.05;
  st.fourtr.NTHETA = 6;
  st.fourtr.DTHETA = 5.0;
  st.fourtr.PRINTF = 1;
  st.plot.NFPLT = st.plot.IFFPLT = 1;
  st.fileflag.NFOUT = st.fileflag.FFOUT = 1;
  st.outflag.CRICKET = true;
  st.gamsel.GAMCALC = 1;
  st.gamsel.COMPGAM = 1;
  open_units();
  fields::FIELDS(st);
  fields::FLDINT(st);
  for (int u : {4, 5, 6}) st.io.unit(u).close();
  compare_golden("case.ot", "slab.ot");
  compare_golden("case.nf", "slab.nf");
  compare_golden("case.ff", "slab.ff");
}

}  // namespace
}  // namespace fieldstest
