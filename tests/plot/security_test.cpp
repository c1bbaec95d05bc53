// PLOT with files the program did not just write: hostile text, broken tables, the stale split
// files of an earlier run; and the earlier figures kept through a stop, a full disk, links.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "plot/figures.h"
#include "plot/inputs.h"
#include "plot/quote.h"

namespace {

namespace fs = std::filesystem;
using namespace plottest;
using testutil::read_file;
using testutil::write_file;

const char* const kStems[] = {"_profile", "_farfield", "_sweep"};
const char* const kKinds[] = {".svg", ".gp", ".dat"};

// Runs `tarnix98 plot <base>` with PATH set to `path`: its exit status (-1 when a signal ended
// it) and what it said.
int plot_command(const std::string& base, const std::string& path, std::string& said) {
  return plot::run_in("", {"env", "PATH=" + path, TX_BINARY, "plot", base}, said);
}

// Every file below the working directory with its content.
std::map<std::string, std::string> files_here() {
  std::map<std::string, std::string> f;
  for (const auto& e : fs::recursive_directory_iterator("."))
    if (e.is_regular_file()) f[e.path().string()] = read_file(e.path().string());
  return f;
}

// Replaces every whole cell `from` of a TAB-separated text by `to`.
std::string replace_cells(const std::string& text, const std::string& from, const std::string& to) {
  std::string out, cell;
  for (char c : text + '\n') {
    if (c == '\t' || c == '\n') {
      out += (cell == from ? to : cell) + c;
      cell.clear();
    } else {
      cell += c;
    }
  }
  out.pop_back();
  return out;
}

bool sentinel_anywhere() {
  for (const auto& e : fs::recursive_directory_iterator("."))
    if (e.path().filename() == "PWNED") return true;
  return false;
}

TEST(PlotHostile, TextFromTheFilesNeverRunsACommand) {
  if (!has_gnuplot()) GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox)";
  testutil::TempDir dir;
  evaluate(kDeck);
  // Column names and cells as a colleague's table could hold them, and names of the files
  // (a name starting with '<' or '|' is a command to gnuplot where it expects a file name).
  const std::string hostile[] = {
      "X';system('touch PWNED');print '",
      "`touch PWNED`",
      "\"; system(\"touch PWNED\"); \"",
      "!touch PWNED",
      "a;!touch PWNED;b",
      "$(touch PWNED)",
      "@outfile",
      "\x1b]0;PWNED\x07\x1b[31mred",
      "ends with a backslash\\",
  };
  const std::string bases[] = {"<touch PWNED;it's `touch PWNED` $(touch PWNED)",
                               "|touch PWNED;g'.system('touch PWNED').'",
                               "system(\"touch PWNED\");!touch PWNED e\\"};
  for (std::size_t n = 0; n < std::size(bases); ++n) {
    const std::string folder = "case" + std::to_string(n), &base = bases[n];
    const auto text = [&](std::size_t k) { return hostile[(4 * n + k) % std::size(hostile)]; };
    fs::create_directory(folder);
    // The swept columns, a confinement factor column and the polarization cells.
    std::string table = replace_cells(read_file("run.modes"), "TL(2)", text(0));
    table = replace_cells(table, "WVL", text(1));
    table = replace_cells(table, "GAMMA(2)", "GAMMA" + text(2));
    table = replace_cells(table, "TE", text(3));
    write_file(folder + "/" + base + ".modes", table);
    for (const char* ext : {".ly", ".nf", ".ff"})
      fs::copy_file(std::string("run") + ext, folder + "/" + base + ext);

    const plot::Report r = plot::plot_base(folder + "/" + base);
    EXPECT_EQ(r.figures.size(), 3u) << base << "\n" << joined(r);
    // The hostile texts are shown as text: the swept quantity under every panel, a legend.
    const auto sweep = svg(folder + "/" + base + "_sweep.svg");
    EXPECT_EQ(plottest::texts(sweep, plot::shown(text(0))), 5u) << text(0);
    EXPECT_EQ(plottest::texts(sweep, plot::shown(text(3) + "0  " + text(1) + " = 1")), 1u);
    // Redrawn as the script head invites.
    for (const char* stem : kStems) {
      std::string out;
      EXPECT_EQ(plot::run_in(folder, {"gnuplot", base + stem + ".gp"}, out), 0) << out;
    }
    EXPECT_FALSE(sentinel_anywhere()) << base;
  }
  // Names with control characters are refused before anything is read or written.
  for (const std::string base : {"run\nsystem('touch PWNED')", "run\x1b]0;x\x07"}) {
    const auto before = files_here();
    const plot::Report r = plot::plot_base(base);
    EXPECT_TRUE(r.scripts.empty());
    EXPECT_NE(joined(r).find("control characters"), std::string::npos) << joined(r);
    EXPECT_EQ(joined(r).find('\x1b'), std::string::npos);
    EXPECT_EQ(files_here(), before);
  }
  EXPECT_FALSE(sentinel_anywhere());
}

TEST(PlotQuoting, GnuplotReadsEveryQuotedStringBackExactly) {
  if (!has_gnuplot()) GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox)";
  testutil::TempDir dir;
  std::vector<std::string> cases = {"",
                                    "'",
                                    "''",
                                    "it's",
                                    "`date`",
                                    "\"",
                                    "\\",
                                    "a\\",
                                    "@x",
                                    "a\nb",
                                    "\r",
                                    "#",
                                    "x';system('touch PWNED');'"};
  std::string every;
  for (int c = 1; c < 256; ++c) every += static_cast<char>(c);
  cases.push_back(every);
  // Each string printed to a file of its own, and a comment line of it followed by a command
  // that must still run (a comment swallowing the next line would lose it).
  std::string script;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    script += "set print 'out" + std::to_string(i) + "'\nprint " + plot::gp_quote(cases[i]) + "\n";
    script += plot::comment(cases[i]) + "set print 'after" + std::to_string(i) + "'\nprint 1\n";
  }
  write_file("quoted.gp", script);
  std::string out;
  ASSERT_EQ(plot::run_in("", {"gnuplot", "quoted.gp"}, out), 0) << out;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(read_file("out" + std::to_string(i)), cases[i] + "\n") << i;
    EXPECT_EQ(read_file("after" + std::to_string(i)), "1\n") << i;
  }
  EXPECT_FALSE(sentinel_anywhere());
}

TEST(PlotInputs, BrokenTablesNeitherCrashNorLeaveTheLock) {
  testutil::TempDir dir;
  const struct {
    const char* what;
    const char* table;
    std::size_t rows;  // rows read
  } cases[] = {
      {"no NEFFR and LOSS columns", "POINT\tWVL\tM\tPOL\n1\t1.0\t1\tTE\n2\t1.1\t1\tTE\n", 2},
      {"an empty POINT cell", "POINT\tWVL\tM\tNEFFR\tLOSS\n\t1.0\t1\t3.4\t0\n2\t1.1\t1\t3.41\t0\n",
       1},
      {"a quoted POINT cell", "POINT\tWVL\tM\tNEFFR\n'1'\t1.0\t1\t3.4\n2\t1.1\t1\t3.41\n", 1},
      {"NaN and infinite POINT cells",
       "POINT\tWVL\tM\tNEFFR\nnan\t1.0\t1\t3.4\ninf\t1.1\t1\t3.41\n3\t1.2\t1\t3.42\n", 1},
      {"an empty M cell", "POINT\tWVL\tM\tNEFFR\n1\t1.0\t\t3.4\n2\t1.1\t1\t3.41\n", 1},
      {"columns named twice", "POINT\tM\tM\tPOINT\tNEFFR\n1\t1\t2\t3\t3.4\n2\t1\t1\t1\t3.5\n", 2},
      {"POINT not first, no M", "WVL\tPOINT\tNEFFR\n1.0\t1\t3.4\n", 0},
      {"a header alone", "POINT\tWVL\tM\tNEFFR\tLOSS\n", 0},
      {"cells of other widths", "POINT\tWVL\tM\n1\t1.0\n2\t1.1\t1\t9\n3\t1.2\t1\n", 1},
  };
  for (const auto& c : cases) {
    write_file("t.modes", c.table);
    write_file("t.ly",
               "LAYER01  NLOSS= 0.00000     NREAL= 3.20000     TL= 0.00000\n"
               "LAYER02  NLOSS= 0.00000     NREAL=       nan     TL=-1.00000\n"
               "LAYER03  NLOSS= 0.00000     NREAL= 3.30000     TL= 0.00000\n");
    std::vector<std::string> left_out;
    EXPECT_EQ(plot::read_modes("t", left_out).rows.size(), c.rows) << c.what;
    std::string said;
    const int status = plot_command("t", "/nonexistent", said);
    EXPECT_TRUE(status == 0 || status == 1) << c.what << ": status " << status << "\n" << said;
    EXPECT_FALSE(fs::exists("t.lock")) << c.what;
  }
}

TEST(PlotInputs, OnlyTheLatestRunsTableIsRead) {
  testutil::TempDir dir;
  // A table file of `points` (first, last), one mode each, written `age` seconds ago.
  const auto table = [](const std::string& name, int first, int last, int age) {
    std::string t = "POINT\tWVL\tM\tNEFFR\n";
    for (int p = first; p <= last; ++p)
      t += std::to_string(p) + "\t" + std::to_string(p) + "\t1\t3.4\n";
    write_file(name, t);
    fs::last_write_time(name, fs::file_time_type::clock::now() - std::chrono::seconds(age));
  };
  const struct {
    const char* what;
    std::vector<std::tuple<const char*, int, int, int>> files;  // name, points, age
    std::size_t rows;
    std::vector<std::string> left_out;
  } cases[] = {
      {"a split run, then one unsplit",
       {{"r.modes_W10000", 1, 3, 100}, {"r.modes_W11000", 4, 6, 99}, {"r.modes", 1, 6, 10}},
       6,
       {"./r.modes_W10000", "./r.modes_W11000"}},
      {"an unsplit run, then a split one",
       {{"r.modes", 1, 6, 100}, {"r.modes_W10000", 1, 3, 11}, {"r.modes_W11000", 4, 6, 10}},
       6,
       {"./r.modes"}},
      {"a longer split run, then a shorter one of the same names",
       {{"r.modes_W12000", 7, 9, 100}, {"r.modes_W10000", 1, 3, 11}, {"r.modes_W11000", 4, 6, 10}},
       6,
       {"./r.modes_W12000"}},
      {"split files written within one clock tick",
       {{"r.modes_T50", 1, 3, 10}, {"r.modes_T100", 4, 6, 10}, {"r.modes_T150", 7, 9, 10}},
       9,
       {}},
      {"the table switched off in the latest run",
       {{"r.modes_W10000", 1, 3, 100}, {"r.modes", 0, -1, 10}},
       0,
       {"./r.modes_W10000"}},
  };
  for (const auto& c : cases) {
    for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
    for (const auto& [name, first, last, age] : c.files) table(name, first, last, age);
    std::vector<std::string> left_out;
    const plot::ModeRows t = plot::read_modes("r", left_out);
    EXPECT_EQ(t.rows.size(), c.rows) << c.what;
    std::sort(left_out.begin(), left_out.end());
    EXPECT_EQ(left_out, c.left_out) << c.what;
    // The points are those of one run: each once.
    for (std::size_t i = 0; i < t.rows.size(); ++i)
      EXPECT_EQ(t.num(t.rows[i], 0), static_cast<double>(i + 1)) << c.what;
    if (!c.left_out.empty()) {
      const std::string said = joined(plot::plot_base("r", drawn_by("tx-no-such-gnuplot")));
      EXPECT_NE(said.find("Left out " + c.left_out[0] + ": a per-mode table of an earlier run"),
                std::string::npos)
          << c.what << "\n"
          << said;
    }
  }
}

// The figures of the swept deck, drawn once; then every figure file is given an earlier
// content of its own, which must survive what follows.
void earlier_figures(const std::string& base) {
  for (const char* stem : kStems)
    for (const char* kind : kKinds)
      write_file(base + stem + kind,
                 std::string(kind) == ".svg"
                     ? "<svg xmlns=\"http://www.w3.org/2000/svg\"><!-- earlier --></svg>\n"
                     : std::string("# earlier ") + kind + "\n");
}

TEST(PlotStop, ASignalWhileDrawingLeavesEveryEarlierFile) {
  testutil::TempDir dir;
  evaluate(kDeck);
  earlier_figures("run");
  // A "gnuplot" that has PLOT stopped as soon as it starts drawing, then draws slowly.
  fs::create_directory("bin");
  write_file("bin/gnuplot",
             "#!/bin/sh\nkill -TERM $PPID\nsleep 3\ntouch finished\n"
             "exec /usr/bin/gnuplot \"$@\"\n");
  fs::permissions("bin/gnuplot", fs::perms::owner_all);
  const auto before = files_here();
  std::string said;
  const int status = plot_command("run", (dir.path() / "bin").string() + ":/usr/bin:/bin", said);
  EXPECT_EQ(status, 128 + SIGTERM) << said;
  EXPECT_NE(said.find("the earlier figures, scripts and data files are as they were"),
            std::string::npos)
      << said;
  EXPECT_FALSE(fs::exists("finished")) << "the drawing is ended at once";
  auto after = files_here();
  EXPECT_EQ(after, before) << said;  // no figure, script or data changed; no temporary left
}

TEST(PlotDisk, AFullDiskKeepsTheEarlierFiguresAndFails) {
  if (!has_gnuplot()) GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox)";
  testutil::TempDir dir;
  evaluate(kDeck);
  fs::create_directory("small");
  if (::mount("tmpfs", "small", "tmpfs", 0, "size=512k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs CAP_SYS_ADMIN)";
  struct Unmount {
    ~Unmount() { ::umount("small"); }
  } unmount;
  for (const char* ext : {".modes", ".ly", ".nf", ".ff"})
    fs::copy_file(std::string("run") + ext, std::string("small/run") + ext);
  earlier_figures("small/run");
  // Room for the scripts and data, not for a whole figure: gnuplot writes what fits and ends
  // with status 0.
  const std::uintmax_t keep = 12 * 1024;
  const std::uintmax_t room = fs::space("small").available;
  ASSERT_GT(room, keep);
  write_file("small/filler", std::string(room - keep, 'x'));
  const auto before = files_here();
  std::string said;
  const int status = plot_command("small/run", "/usr/bin:/bin", said);
  EXPECT_EQ(status, 1) << said;
  EXPECT_NE(said.find("The figure gnuplot drew for small/run_profile.svg is incomplete"),
            std::string::npos)
      << said;
  EXPECT_EQ(files_here(), before) << said;
}

TEST(PlotFiles, FiguresKeepTheirPermissionsAndLinks) {
  if (!has_gnuplot()) GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox)";
  testutil::TempDir dir;
  evaluate(kDeck);
  earlier_figures("run");
  fs::create_directory("figures");
  fs::permissions("run_profile.svg",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_hard_link("run_farfield.svg", "figures/farfield.svg");
  fs::rename("run_sweep.svg", "figures/sweep.svg");
  fs::create_symlink("figures/sweep.svg", "run_sweep.svg");
  const plot::Report r = plot::plot_base("run");
  ASSERT_EQ(r.figures.size(), 3u) << joined(r);
  const auto drawn = [](const std::string& name) {
    return read_file(name).find("<!-- earlier -->") == std::string::npos &&
           read_file(name).find("</svg>") != std::string::npos;
  };
  EXPECT_TRUE(drawn("run_profile.svg"));
  EXPECT_EQ(fs::status("run_profile.svg").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(drawn("figures/farfield.svg"));
  EXPECT_EQ(fs::hard_link_count("run_farfield.svg"), 2u);
  EXPECT_TRUE(fs::is_symlink("run_sweep.svg"));
  EXPECT_TRUE(drawn("figures/sweep.svg"));
}

}  // namespace
