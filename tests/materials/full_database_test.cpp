// The reader on a whole clone of the database: every page found by its path, read, and
// evaluated inside its range. Runs on the clone named by TARNIX98_MATDB, or on the copy at
// ../shared/refractiveindex-database beside the project; skipped when there is none.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "materials/catalog.h"
#include "materials/library.h"
#include "support/testutil.h"

namespace {

namespace fs = std::filesystem;
using materials::Error;

// The database folder of the clone (the one holding catalog-nk.yml), or empty.
fs::path full_database() {
  std::vector<fs::path> tries;
  if (const char* e = std::getenv(materials::kDatabaseVariable); e != nullptr && *e != '\0')
    tries.emplace_back(e);
  const fs::path source(TX_SOURCE_DIR);
  tries.push_back(source / ".." / "shared" / "refractiveindex-database");
  tries.push_back(source / ".." / ".." / "shared" / "refractiveindex-database");
  std::error_code ec;
  for (const fs::path& t : tries) {
    for (const fs::path& d : {t, t / "database"}) {
      // The bundled pages are no clone.
      if (fs::is_regular_file(d / "catalog-nk.yml", ec) &&
          !fs::equivalent(d, materials::bundled_root() / "database", ec))
        return d;
    }
  }
  return {};
}

// Under the sanitizers every seventh page: the same code paths in a seventh of the time.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kStride = 7;
#else
constexpr std::size_t kStride = 1;
#endif

// Wavelengths spread over a range: both ends, and points between them on a log scale.
std::vector<double> inside(materials::Range r) {
  std::vector<double> w = {r.lo, r.hi};
  for (double t : {0.1, 0.5, 0.9}) w.push_back(r.lo * std::pow(r.hi / r.lo, t));
  return w;
}

class FullDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    db = full_database();
    if (db.empty()) {
      GTEST_SKIP() << "no clone of the refractive-index database: set "
                   << materials::kDatabaseVariable
                   << " or put one at ../shared/refractiveindex-database to run this test";
    }
  }
  fs::path db;
};

// Every page of the catalog is found by its page path, read, and gives a finite index at
// wavelengths across its range (or says why it gives none).
TEST_F(FullDatabase, EveryCatalogPageReadsAndAnswersInsideItsRange) {
  materials::Library lib(db);
  const materials::Catalog catalog = materials::Catalog::read(db / "catalog-nk.yml");
  std::set<std::string> files;
  for (const materials::CatalogPage& p : catalog.pages()) {
    if (!files.insert(p.data).second || files.size() % kStride != 0) continue;
    SCOPED_TRACE(p.path());
    materials::Material m;
    try {
      m = lib.find(p.path());
    } catch (const Error& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    EXPECT_EQ(m.file, p.data);
    const materials::Page& page = *m.page;
    if (!page.n().defined()) {
      // A page of k alone (the database has a few).
      EXPECT_THROW(page.index(page.range().lo), Error);
      for (double um : inside(page.k().range)) EXPECT_TRUE(std::isfinite(page.k().at(um)));
      continue;
    }
    if (page.range().empty()) {
      // n and k tabulated over wavelengths that do not meet (two glass pages).
      try {
        page.index(page.n().range.lo);
        ADD_FAILURE() << "an index where the page has no k";
      } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::Range);
        EXPECT_NE(std::string(e.what()).find("no wavelength has both"), std::string::npos);
      }
      continue;
    }
    for (double um : inside(page.range())) {
      try {
        const materials::Index i = page.index(um);
        EXPECT_TRUE(std::isfinite(i.n) && std::isfinite(i.k)) << um;
      } catch (const Error& e) {
        ADD_FAILURE() << e.what();
      }
    }
  }
  EXPECT_GT(files.size(), 3000u) << "pages of the catalog";
}

// The files the catalog does not list (pages of the nonlinear index n2) read as such, or
// the fault is reported with the file and the line.
TEST_F(FullDatabase, EveryOtherPageFileReadsOrNamesItsFault) {
  const materials::Catalog catalog = materials::Catalog::read(db / "catalog-nk.yml");
  std::set<fs::path> listed;
  for (const materials::CatalogPage& p : catalog.pages()) listed.insert(db / "data" / p.data);
  std::size_t seen = 0;
  for (const auto& e : fs::recursive_directory_iterator(db / "data")) {
    if (e.path().extension() != ".yml" || e.path().filename() == "about.yml" ||
        listed.count(e.path()) != 0 || ++seen % kStride != 0)
      continue;
    try {
      const materials::Page p = materials::Page::read(e.path(), e.path().string());
      EXPECT_TRUE(p.nonlinear_only() || std::isfinite(p.index(p.range().lo).n)) << e.path();
    } catch (const Error& x) {
      EXPECT_EQ(x.kind(), Error::Kind::Page) << x.what();
      EXPECT_EQ(std::string(x.what()).rfind(e.path().string() + ", line ", 0), 0u) << x.what();
    }
  }
}

// The bundled pages are the database's pages unchanged, under the same paths, and every
// default name finds the same page in the whole database.
TEST_F(FullDatabase, BundledPagesAreCopiesAndDefaultsAgree) {
  const fs::path bundled = materials::bundled_root() / "database";
  const materials::Catalog mine = materials::Catalog::read(bundled / "catalog-nk.yml");
  const materials::Catalog full = materials::Catalog::read(db / "catalog-nk.yml");
  for (const materials::CatalogPage& p : mine.pages()) {
    const auto found = full.find_page(p.path());
    ASSERT_EQ(found.size(), 1u) << p.path();
    EXPECT_EQ(found.front()->data, p.data) << p.path();
    EXPECT_EQ(testutil::read_file((bundled / "data" / p.data).string()),
              testutil::read_file((db / "data" / p.data).string()))
        << p.data;
  }
  materials::Library lib(db);
  for (const materials::DefaultPage& d : materials::default_pages())
    EXPECT_EQ(lib.find(d.name).path, d.path) << d.name;
}

}  // namespace
