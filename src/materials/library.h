// Materials by name: the refractive-index database (its catalog and pages) and the short list
// of default pages per material name.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "materials/page.h"

namespace materials {

// The environment variable that names a database to use instead of the bundled pages.
inline constexpr const char* kDatabaseVariable = "TARNIX98_MATDB";

// The folder of the pages bundled with the program (a database in the database's layout).
std::filesystem::path bundled_root();

// The database a run uses: `option` when it is not empty, else `environment` (the value of
// kDatabaseVariable, may be null) when it is not empty, else the bundled pages.
std::filesystem::path choose_root(std::string_view option, const char* environment);

// True when `root` is a database folder or a clone holding one (it has catalog-nk.yml).
bool is_database(const std::filesystem::path& root);

// A material name and the page it stands for ("Au" -> "main/Au/Johnson").
struct DefaultPage {
  const char* name;
  const char* path;
};
std::span<const DefaultPage> default_pages();

// A page found for a name or page path.
struct Material {
  std::string path;  // page path: shelf/book/page, or the page file for a page outside the catalog
  std::string file;  // the page file, relative to the database's data folder
  std::shared_ptr<const Page> page;
  Index index(double um) const { return page->index(um); }
};

class Catalog;

// A database: a folder holding catalog-nk.yml and data/ (the database folder of a clone), or
// a folder holding such a database/ folder (the clone itself). Opened at the first look-up;
// pages are read once and then kept. A copy shares the pages read so far and then goes its
// own way, so each thread can own one; one object is not for two threads at once.
class Library {
 public:
  Library();  // the bundled pages
  explicit Library(std::filesystem::path root);

  const std::filesystem::path& root() const { return root_; }

  // The page a name or page path stands for:
  //   "main/Si3N4/Luke"        a page of the catalog (shelf/book/page); "main/Si3N4" its
  //                            first page; letter case matters only between pages that
  //                            differ in case alone
  //   "main/Au/nk/Johnson.yml" a page file under the data folder
  //   "Au", "SiO2", "ITO"      a name of the default list, else a book of the catalog (its
  //                            first page, as the database's site opens a book)
  // Throws Error: Kind::Database without a usable database, Kind::Name with the closest
  // known names or paths, Kind::Page for a page that cannot be read.
  Material find(std::string_view name);

 private:
  const Catalog& catalog();
  Material page_of(const std::string& path, const std::string& data);

  std::filesystem::path root_;
  std::filesystem::path database_;  // the folder of catalog-nk.yml, once found
  std::shared_ptr<const Catalog> catalog_;
  std::map<std::string, std::shared_ptr<const Page>, std::less<>> pages_;  // by page file
};

// Up to `count` of the candidates closest to `asked` in spelling (letter case aside), the
// closest first; none that differ in more than about half their letters.
std::vector<std::string> closest_names(std::string_view asked,
                                       const std::vector<std::string>& candidates,
                                       std::size_t count = 5);

}  // namespace materials
