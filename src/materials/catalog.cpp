/*
 * Reads a YAML catalog, which is a list of shelves holding books holding pages, into a flat list
 * of pages, each with its shelf, book, page name and data file. Parse walks the three levels,
 * rejects any page whose data path could leave the data folder, and turns YAML exceptions into
 * database errors that carry a line. After all pages are stored, two indexes map each page path,
 * as written and lowercased, to its position. Lookups by path or by book try exact text first and
 * fall back to matching without regard to letter case.
 */
#include "materials/catalog.h"

#include <cctype>

#include "materials/page.h"
#include "materials/yaml_text.h"

namespace materials {

namespace {

// Upper bound on the catalog file's size passed to read_file: 64 << 20 bytes, that is 64 MiB.
constexpr std::size_t kCatalogLimit = std::size_t{64} << 20;
constexpr Error::Kind kDatabase = Error::Kind::Database;

// The entries of a content list that hold `key`.
template <class Fn>
void each(const YAML::Node& list, const char* key, const std::string& file, Fn fn) {
  // An absent or null content entry counts as an empty list, not as an error.
  if (!list.IsDefined() || list.IsNull()) return;
  if (!list.IsSequence())
    yaml::fail(kDatabase, file, yaml::line_of(list, -1), "content is not a list");
  for (const YAML::Node& e : list) {
    // Entries that are not maps, or that lack the key, are skipped without complaint.
    if (e.IsMap() && e[key].IsDefined()) fn(e);
  }
}

// The matches of `want` among the pages: exact ones, else those equal apart from letter case.
template <class Key>
std::vector<const CatalogPage*> matches(const std::vector<CatalogPage>& pages,
                                        std::string_view want, Key key) {
  std::vector<const CatalogPage*> exact, folded;
  for (const CatalogPage& p : pages) {
    const std::string k = key(p);
    if (k == want)
      exact.push_back(&p);
    else if (same_text(k, want))
      folded.push_back(&p);
  }
  // Case-folded matches count only when there is no exact one: with want "Si" and pages "Si" and
  // "SI", only "Si" is returned.
  return exact.empty() ? folded : exact;
}

std::string folded(std::string_view s) {
  std::string f(s);
  for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return f;
}

}  // namespace

bool same_text(std::string_view a, std::string_view b) {
  // Strings of different lengths never match, so the loop only compares equal-length strings byte
  // by byte.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool safe_relative(std::string_view path) {
  // Rejects empty paths, absolute paths, paths ending in a slash and any backslash, before
  // checking the parts between slashes.
  if (path.empty() || path.back() == '/' || path.front() == '/' ||
      path.find('\\') != std::string_view::npos)
    return false;
  std::size_t start = 0;
  // The <= makes the last part get checked, after which start becomes size + 1 and the loop ends.
  // Empty parts, as in "a//b", pass.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") return false;
    start = end + 1;
  }
  return true;
}

Catalog Catalog::parse(std::string_view text, const std::string& file) {
  // A node used in a way the text does not allow is a fault of the file like any other.
  try {
    Catalog c;
    const YAML::Node root = yaml::load(text, file, kDatabase);
    if (!root.IsSequence())
      yaml::fail(kDatabase, file, yaml::line_of(root, -1), "not a catalog (no shelves)");
    for (const YAML::Node& shelf : root) {
      // Shelf entries that are not maps or have no SHELF are ignored.
      if (!shelf.IsMap() || !shelf["SHELF"].IsDefined()) continue;
      const std::string s = yaml::text(shelf, "SHELF", file, kDatabase);
      each(shelf["content"], "BOOK", file, [&](const YAML::Node& book) {
        const std::string b = yaml::text(book, "BOOK", file, kDatabase);
        each(book["content"], "PAGE", file, [&](const YAML::Node& page) {
          CatalogPage p{s, b, yaml::text(page, "PAGE", file, kDatabase),
                        yaml::text(page, "data", file, kDatabase)};
          if (!safe_relative(p.data)) {
            yaml::fail(kDatabase, file, yaml::line_of(page, -1),
                       "page " + p.path() + " names the file \"" + p.data +
                           "\", which is not a path inside the data folder");
          }
          c.pages_.push_back(std::move(p));
        });
      });
    }
    // Shelves without any page still leave the catalog unusable, so an empty result is rejected.
    if (c.pages_.empty()) yaml::fail(kDatabase, file, -1, "not a catalog (no pages)");
    // The indexes hold positions rather than pointers and are built only after the last push_back,
    // so growth of pages_ cannot invalidate them.
    for (std::size_t i = 0; i < c.pages_.size(); ++i) {
      c.by_path_.emplace(c.pages_[i].path(), i);
      c.by_folded_path_.emplace(folded(c.pages_[i].path()), i);
    }
    return c;
  } catch (const YAML::Exception& e) {
    // The YAML error's own line is reported, or -1 when it has no mark.
    yaml::fail(kDatabase, file, e.mark.is_null() ? -1 : e.mark.line,
               "not a catalog (" + e.msg + ")");
  }
}

Catalog Catalog::read(const std::filesystem::path& file) {
  return parse(yaml::read_file(file, kCatalogLimit, kDatabase), file.string());
}

std::vector<const CatalogPage*> Catalog::find_page(std::string_view path) const {
  std::vector<const CatalogPage*> found;
  // Every page with exactly this path is returned; the folded index is consulted only if there is
  // none.
  for (auto [it, end] = by_path_.equal_range(path); it != end; ++it)
    found.push_back(&pages_[it->second]);
  if (!found.empty()) return found;
  for (auto [it, end] = by_folded_path_.equal_range(folded(path)); it != end; ++it)
    found.push_back(&pages_[it->second]);
  return found;
}

std::vector<const CatalogPage*> Catalog::find_book(std::string_view book) const {
  std::vector<const CatalogPage*> firsts;
  for (const CatalogPage* p : matches(pages_, book, [](const CatalogPage& q) { return q.book; })) {
    bool seen = false;
    // Keeps only the first page, in catalog order, of each shelf and book pair.
    for (const CatalogPage* f : firsts) seen = seen || (f->shelf == p->shelf && f->book == p->book);
    if (!seen) firsts.push_back(p);
  }
  return firsts;
}

}  // namespace materials
