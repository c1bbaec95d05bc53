// The database's catalog (catalog-nk.yml): shelves of books of pages, each page naming its
// file under the data folder.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace materials {

struct CatalogPage {
  std::string shelf, book, page;  // the page path shelf/book/page
  std::string data;               // the page file, relative to the data folder
  std::string path() const { return shelf + "/" + book + "/" + page; }
};

class Catalog {
 public:
  // Parses the catalog text; throws Error (Kind::Database) naming the file and line.
  static Catalog parse(std::string_view text, const std::string& file);
  static Catalog read(const std::filesystem::path& file);

  // Pages in catalog order.
  const std::vector<CatalogPage>& pages() const { return pages_; }
  // The pages whose path equals `path` exactly or, when none does, apart from letter case.
  std::vector<const CatalogPage*> find_page(std::string_view path) const;
  // The first page of each book called `book` (every shelf), matched the same way.
  std::vector<const CatalogPage*> find_book(std::string_view book) const;

 private:
  std::vector<CatalogPage> pages_;
  std::multimap<std::string, std::size_t, std::less<>> by_path_, by_folded_path_;
};

// Letter case aside.
bool same_text(std::string_view a, std::string_view b);

// A relative path of a file that stays inside its folder: no root, no "..".
bool safe_relative(std::string_view path);

}  // namespace materials
