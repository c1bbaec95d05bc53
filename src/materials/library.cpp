// Finding pages by name or page path, the default list, and the closest names.
#include "materials/library.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "materials/catalog.h"

namespace materials {

namespace {

// One page per material name, for decks that name a material rather than a page: pages that
// cover the visible to the near infrared where the database has one, with k where it gives
// k. The list is in docs/materials.md.
constexpr DefaultPage kDefaults[] = {
    {"air", "other/air/Ciddor"},
    {"Si", "main/Si/Schinke"},
    {"SiO2", "main/SiO2/Malitson"},
    {"Si3N4", "main/Si3N4/Luke"},
    {"SiN", "main/Si3N4/Luke"},
    {"Al2O3", "main/Al2O3/Malitson-o"},
    {"TiO2", "main/TiO2/Siefke"},
    {"LiNbO3", "main/LiNbO3/Zelmon-o"},
    {"LiNbO3-o", "main/LiNbO3/Zelmon-o"},
    {"LiNbO3-e", "main/LiNbO3/Zelmon-e"},
    {"ITO", "other/In2O3-SnO2/Minenkov-glass"},
    {"AlN", "main/AlN/Pastrnak-o"},
    {"HfO2", "main/HfO2/Al-Kuhaili"},
    {"Ta2O5", "main/Ta2O5/Gao"},
    {"Au", "main/Au/Johnson"},
    {"Ag", "main/Ag/Johnson"},
    {"Al", "main/Al/Rakic"},
    {"Cu", "main/Cu/Johnson"},
    {"Cr", "main/Cr/Johnson"},
    {"Ti", "main/Ti/Johnson"},
    {"Ni", "main/Ni/Johnson"},
    {"Pt", "main/Pt/Werner"},
    {"Ge", "main/Ge/Nunley"},
    {"GaAs", "main/GaAs/Papatryfonos"},
    {"InP", "main/InP/Pettit"},
    {"InAs", "main/InAs/Adachi"},
    {"AlAs", "main/AlAs/Rakic"},
    {"GaP", "main/GaP/Adachi"},
    {"InGaAs", "other/GaAs-InAs/Adachi"},
    {"GaInAs", "other/GaAs-InAs/Adachi"},
    {"InGaAsP", "other/GaAs-InAs-GaP-InP/Adachi"},
    {"GaInAsP", "other/GaAs-InAs-GaP-InP/Adachi"},
};

#ifndef TX_MATERIALS_DIR
// Builds can predefine this folder; the fallback is a relative path, so it resolves against the
// working directory of the run, not the program's location.
#define TX_MATERIALS_DIR "materials/refractiveindex"
#endif

// Edit distance with transpositions, letter case aside.
std::size_t distance(std::string_view a, std::string_view b) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 127, which are negative
  // in a signed char.
  auto low = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  const std::size_t n = a.size(), m = b.size();
  // A full (n+1) by (m+1) table, so time and memory grow with the product of the two lengths.
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  // Turning a prefix into the empty string, or back, costs one edit per letter.
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = low(a[i - 1]) == low(b[j - 1]) ? 0 : 1;
      // The three terms are deleting a letter of a, inserting a letter of b, and keeping or
      // replacing the current letter.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Swapping two neighbouring letters costs one edit, not two: "Si" against "iS" gives 2 from
      // the three terms but d[0][0] + 1 = 1 here.
      if (i > 1 && j > 1 && low(a[i - 1]) == low(b[j - 2]) && low(a[i - 2]) == low(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

std::string joined(const std::vector<std::string>& names) {
  std::string s;
  // The separator goes in front of every name but the first, so an empty list gives an empty
  // string.
  for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
  return s;
}

}  // namespace

std::filesystem::path bundled_root() { return TX_MATERIALS_DIR; }

// An empty environment value counts as unset, just like a null pointer.
std::filesystem::path choose_root(std::string_view option, const char* environment) {
  if (!option.empty()) return std::filesystem::path(option);
  if (environment != nullptr && *environment != '\0') return std::filesystem::path(environment);
  return bundled_root();
}

std::span<const DefaultPage> default_pages() { return kDefaults; }

std::vector<std::string> closest_names(std::string_view asked,
                                       const std::vector<std::string>& candidates,
                                       std::size_t count) {
  // At least 2 edits are always allowed, otherwise half the asked length rounded up: "sio" allows
  // 2 and "InGaAsP" allows 4.
  const std::size_t limit = std::max<std::size_t>(2, (asked.size() + 1) / 2);
  // Twice the distance, less one for a name that begins with what was asked ("sio": SiO2
  // before Si).
  std::vector<std::pair<std::size_t, std::string>> scored;
  std::set<std::string> seen;
  for (const std::string& c : candidates) {
    // Only the first copy of each candidate is scored, so a book with many pages appears once.
    if (!seen.insert(c).second) continue;
    const std::size_t d = distance(asked, c);
    const bool prefix = c.size() >= asked.size() && same_text(c.substr(0, asked.size()), asked);
    // Doubling the distance leaves room for the prefix bonus without letting it beat a smaller
    // distance. For "sio", SiO2 is 1 edit and a prefix, scoring 1, while Si is 1 edit but shorter
    // than the asked text, scoring 2. An exact match scores 0.
    if (d <= limit) scored.emplace_back(2 * d - (prefix && d > 0 ? 1 : 0), c);
  }
  // A stable sort keeps candidates that score the same in the order the caller gave.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> out;
  for (std::size_t i = 0; i < scored.size() && i < count; ++i) out.push_back(scored[i].second);
  return out;
}

Library::Library() : root_(bundled_root()) {}

Library::Library(std::filesystem::path root) : root_(std::move(root)) {}

namespace {

// The folder of catalog-nk.yml: the root itself or its database/ folder; empty when neither.
std::filesystem::path database_folder(const std::filesystem::path& root) {
  // With the error_code overload, an unreadable folder counts as "no catalog here" rather than
  // throwing.
  std::error_code ec;
  // The root is tried before its database/ folder, so a root that holds catalog-nk.yml itself
  // wins.
  for (const std::filesystem::path& d : {root, root / "database"})
    if (std::filesystem::is_regular_file(d / "catalog-nk.yml", ec)) return d;
  return {};
}

}  // namespace

bool is_database(const std::filesystem::path& root) { return !database_folder(root).empty(); }

const Catalog& Library::catalog() {
  // database_ is set only once a catalog has been read. If Catalog::read throws, catalog_ stays
  // empty, and the next call tries again.
  if (catalog_) return *catalog_;
  const std::filesystem::path d = database_folder(root_);
  if (!d.empty()) {
    catalog_ = std::make_shared<const Catalog>(Catalog::read(d / "catalog-nk.yml"));
    database_ = d;
    return *catalog_;
  }
  throw Error(Error::Kind::Database,
              "no refractive-index database in " + root_.string() +
                  " (neither it nor its folder database/ holds catalog-nk.yml)");
}

Material Library::page_of(const std::string& path, const std::string& data) {
  // The cache is keyed by page file, so two page paths naming one file share a single Page. Each
  // Material still carries the path it was reached by.
  auto it = pages_.find(data);
  if (it == pages_.end()) {
    // A page that fails to parse throws before emplace, so nothing is cached for it.
    const Page p = Page::read(database_ / "data" / data, path);
    it = pages_.emplace(data, std::make_shared<const Page>(p)).first;
  }
  return {path, data, it->second};
}

Material Library::find(std::string_view asked) {
  // Getting the catalog first also sets database_, which the page-file branch and page_of join
  // paths onto.
  const Catalog& cat = catalog();
  const std::string name(asked);
  // No page for the name: the error lists the closest of the candidates.
  auto unknown = [&](const char* what, const std::vector<std::string>& candidates) {
    const std::vector<std::string> near = closest_names(name, candidates);
    std::string m = std::string("no ") + what + " \"" + name + "\" in " + root_.string();
    if (!near.empty()) m += "; the closest: " + joined(near);
    return Error(Error::Kind::Name, m, near);
  };
  // The first of the pages found; pages or books whose names differ only in letter case
  // make the name ambiguous.
  auto only = [&](const std::vector<const CatalogPage*>& found, bool books) {
    std::vector<std::string> keys, shown;
    for (const CatalogPage* p : found) {
      const std::string key = books ? p->book : p->path();
      if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
      keys.push_back(key);
      shown.push_back(books ? p->shelf + "/" + p->book : key);
    }
    if (keys.size() > 1) {
      throw Error(Error::Kind::Name,
                  "\"" + name + "\" names several " + (books ? "books" : "pages") +
                      " (letter case tells them apart): " + joined(shown),
                  shown);
    }
    return found.empty() ? nullptr : found.front();
  };

  // A name that is only ".yml" is too short for this branch and falls through to the name
  // look-ups.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".yml") == 0) {
    // The path is checked before any file system call, so nothing outside data/ is probed.
    if (!safe_relative(name)) {
      throw Error(Error::Kind::Name,
                  "\"" + name + "\" is not a page file inside the data folder of the database");
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(database_ / "data" / name, ec)) {
      std::vector<std::string> files;
      for (const CatalogPage& p : cat.pages()) files.push_back(p.data);
      throw unknown("page file", files);
    }
    // A file listed in the catalog takes its catalog page path; any other existing file is named
    // by the file itself.
    for (const CatalogPage& p : cat.pages())
      if (p.data == name) return page_of(p.path(), p.data);
    return page_of(name, name);
  }

  const std::size_t slashes = static_cast<std::size_t>(std::count(name.begin(), name.end(), '/'));
  // Two slashes make a page path, one slash a shelf/book, and none a material name.
  if (slashes == 2) {
    if (const CatalogPage* p = only(cat.find_page(name), false)) return page_of(p->path(), p->data);
  } else if (slashes == 1) {
    const std::string shelf = name.substr(0, name.find('/'));
    std::vector<const CatalogPage*> books;
    for (const CatalogPage* p : cat.find_book(name.substr(name.find('/') + 1)))
      if (same_text(p->shelf, shelf)) books.push_back(p);
    if (const CatalogPage* p = only(books, true)) return page_of(p->path(), p->data);
  }
  // Reached when a path matched nothing, and also for three or more slashes. The candidates are in
  // the form asked: shelf/book for one slash, full page paths otherwise.
  if (slashes > 0) {
    std::vector<std::string> paths;
    for (const CatalogPage& p : cat.pages())
      paths.push_back(slashes == 1 ? p.shelf + "/" + p.book : p.path());
    throw unknown("page", paths);
  }

  // The default list takes precedence over book names, compared ignoring case, and the first
  // matching entry wins.
  for (const DefaultPage& d : kDefaults) {
    if (!same_text(d.name, name)) continue;
    if (const CatalogPage* p = only(cat.find_page(d.path), false))
      return page_of(p->path(), p->data);
    // A default whose page is missing from this catalog is an error; the book look-up is not tried
    // as a fallback.
    throw Error(Error::Kind::Name, "the default page of " + std::string(d.name) + ", " + d.path +
                                       ", is not in the catalog of " + root_.string());
  }
  if (const CatalogPage* p = only(cat.find_book(name), true)) return page_of(p->path(), p->data);
  std::vector<std::string> names;
  // Default names come before book names. closest_names drops the repeats and keeps this order
  // among equal scores.
  for (const DefaultPage& d : kDefaults) names.emplace_back(d.name);
  for (const CatalogPage& p : cat.pages()) names.push_back(p.book);
  throw unknown("material", names);
}

}  // namespace materials
