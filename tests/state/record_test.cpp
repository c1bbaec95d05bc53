// A recorded stretch of output: its text form reads back to the same operations, and a
// replay performs them on the files in order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <limits>

#include "state/io.h"
#include "state/tracked.h"
#include "support/testutil.h"

namespace {

using state::Record;
using Kind = Record::Kind;

// The ops cover every Kind; Commit, Close and Discard carry no text, and the unit numbers differ
// so a mix-up between ops would show.
TEST(Record, TextFormReadsBackEveryKindAndRefusesDamage) {
  testutil::TempDir dir;
  Record r;
  r.add(Kind::Console, 0, " Created\n");
  r.add(Kind::Empty, 0, "old.ff");
  r.add(Kind::Stage, 4, "run.ot");
  r.add(Kind::Open, 9, "T98LAYER.TMP");
  // This payload holds newlines, a control byte and a trailing "R 3", so the round trip shows that
  // such bytes come back unchanged.
  r.add(Kind::Put, 4, "a line\nwith \x01 bytes and R 3\n");
  r.add(Kind::Commit, 0, {});
  r.add(Kind::Close, 4, {});
  r.add(Kind::Discard, 0, {});
  r.add(Kind::Track, 7, "0 0\n");
  std::string text;
  r.write_to(text);
  std::string_view in = text;
  Record back;
  // read_from consumes the view as it parses. The view being empty afterwards proves the whole
  // written text was taken and nothing trailed.
  ASSERT_TRUE(Record::read_from(in, back));
  EXPECT_TRUE(in.empty());
  ASSERT_EQ(back.ops.size(), r.ops.size());
  for (std::size_t k = 0; k < r.ops.size(); ++k) {
    EXPECT_EQ(back.ops[k].kind, r.ops[k].kind) << k;
    EXPECT_EQ(back.ops[k].unit, r.ops[k].unit) << k;
    // Payloads are compared through each record's text(), not through fields of the op.
    EXPECT_EQ(back.text(back.ops[k]), r.text(r.ops[k])) << k;
  }
  // The same text streamed to a file.
  {
    state::Unit u;
    ASSERT_TRUE(u.open_replace("rec"));
    // Writing to a Unit must give the same bytes as writing to a string, so the two write_to
    // targets share one format.
    r.write_to(u);
    ASSERT_TRUE(u.close());
    EXPECT_EQ(testutil::read_file("rec"), text);
  }
  // The text is cut to one byte short, to half, and to 3 bytes. Each truncation must make
  // read_from return false rather than yield a partial record.
  for (std::size_t cut : {text.size() - 1, text.size() / 2, std::size_t{3}}) {
    std::string_view part(text.data(), cut);
    EXPECT_FALSE(Record::read_from(part, back)) << cut;
  }
}

TEST(Record, ReplayWritesWhatARecordingIoWouldHaveWritten) {
  testutil::TempDir dir;
  state::ScriptConsole con;
  Record r;
  {
    // While the Io records into r, its unit and console calls are captured and not performed. The
    // checks after the block confirm that no file and no console output appeared.
    state::Io rec(con);
    rec.record(&r);
    rec.unit(10).open_staged("t.db");
    rec.unit(10).line("row 1");
    rec.say("done");
    std::vector<std::string> failed;
    rec.commit_staged(failed);
    rec.unit(10).close();
    // Recording is switched off before the Io leaves scope.
    rec.record(nullptr);
  }
  EXPECT_FALSE(state::file_exists("t.db")) << "nothing written while recording";
  EXPECT_EQ(con.output(), "");
  state::Io io(con);
  // replay returns nullptr when every op succeeded. On a failure it returns the op that failed, as
  // the bad record below shows.
  EXPECT_EQ(io.replay(r), nullptr);
  EXPECT_EQ(testutil::read_file("t.db"), "row 1\n");
  EXPECT_EQ(con.output(), " done\n");
  Record bad;
  // The directory does not exist, so this Open fails and replay reports it.
  bad.add(Kind::Open, 3, "no/such/dir/x");
  const Record::Op* op = io.replay(bad);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->kind, Kind::Open);
}

// The rows of a point waiting for their identities, with each mode's field: read back to the
// bit, and refused whole when anything is off (they also come from share files).
TEST(TrackedRows, TextFormReadsBackExactlyAndRefusesDamage) {
  state::TrackedRows t;
  t.column = 2;
  // The third cell of each row is empty; row_with_id fills it with an identity.
  t.rows = {"1\t1\t\tTE\t3.3", "1\t2\t\tTE\t"};
  state::ModeShape m;
  m.pol = 2;
  m.layers = 3;
  m.x = {0, -0.25, 0.1234567890123457, 0};
  m.k = {{}, {0, 6.2}, {1.1e-3, -2.0 / 3}, {0, 7.1}};
  m.g = {{}, {0.5, 0}, {3, 1e-300}, {-2, 0}};
  m.fy = {{}, {1, 2}, {-3e-17, 4}, {}};
  m.fz = {{}, {5, 6}, {7, -8e200}, {}};
  m.wall_last = true;
  m.reach_last = 7.5;
  // The second shape is default-built, which reads back as zero layers.
  t.shapes = {m, {}};
  state::TrackedRows back;
  const std::string text = state::write_tracked(t);
  ASSERT_TRUE(state::read_tracked(text, back)) << text;
  EXPECT_EQ(back.column, 2);
  EXPECT_EQ(back.rows, t.rows);
  ASSERT_EQ(back.shapes.size(), 2u);
  const state::ModeShape& b = back.shapes[0];
  EXPECT_EQ(b.pol, 2);
  EXPECT_EQ(b.layers, 3);
  EXPECT_TRUE(b.wall_last && !b.wall_first);
  // reach_first is never set on m, so 6 is the default that survives the round trip.
  EXPECT_EQ(b.reach_first, 6);
  EXPECT_EQ(b.reach_last, 7.5);
  // Index 0 of each array is not compared; indices 1 through layers are.
  for (std::size_t j = 1; j <= 3; ++j) {
    if (j < 3) {
      EXPECT_EQ(b.x[j], m.x[j]);
    }
    EXPECT_EQ(b.k[j], m.k[j]);
    EXPECT_EQ(b.g[j], m.g[j]);
    EXPECT_EQ(b.fy[j], m.fy[j]);
    EXPECT_EQ(b.fz[j], m.fz[j]);
  }
  EXPECT_EQ(back.shapes[1].layers, 0);
  EXPECT_EQ(state::row_with_id(back, 0, 12), "1\t1\t12\tTE\t3.3");
  // An identity of -1 leaves the row unchanged.
  EXPECT_EQ(state::row_with_id(back, 1, -1), t.rows[1]);

  const double inf = std::numeric_limits<double>::infinity();
  // Each damage makes one field invalid. write_tracked still produces text, but read_tracked must
  // refuse all of it.
  const std::function<void(state::TrackedRows&)> damage[] = {
      [](state::TrackedRows& d) { d.shapes[0].pol = 3; },
      [](state::TrackedRows& d) { d.shapes[0].layers = 1; },
      [](state::TrackedRows& d) { d.shapes[0].x[2] = -0.5; },  // boundaries that do not increase
      [&](state::TrackedRows& d) {
        d.shapes[0].fz[2] = {inf, 0};
      },
      [](state::TrackedRows& d) {
        d.shapes[0].g[1] = {std::nan(""), 0};
      },
      [](state::TrackedRows& d) { d.shapes[0].reach_first = 0; },
      [](state::TrackedRows& d) { d.rows[1] = "1\t2 TE"; },  // no MODE_ID cell
  };
  for (const auto& f : damage) {
    // Each damage starts from a fresh copy of t, so only one fault is present at a time.
    state::TrackedRows d = t;
    f(d);
    EXPECT_FALSE(state::read_tracked(state::write_tracked(d), back)) << state::write_tracked(d);
  }
  // Text-level damage: the last byte dropped, a trailing byte added, the leading characters
  // replaced, an empty string, and a bare "2 0".
  for (const std::string& bad :
       {text.substr(0, text.size() - 1), text + "x", "2 3" + text.substr(3), "-1" + text.substr(1),
        std::string(), std::string("2 0")}) {
    EXPECT_FALSE(state::read_tracked(bad, back)) << bad;
  }
}

// put_copy writes what put writes, copied file to file where the system can, else from
// memory (a pipe cannot be copied from).
TEST(Unit, PutCopyWritesTheTextFromAFileOrAPipe) {
  testutil::TempDir dir;
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\n";
  // The source file holds "head" followed by the text, so offset 4 is where the text starts.
  testutil::write_file("src", "head" + text);
  const int fd = ::open("src", O_RDONLY);
  int pipe_fds[2];
  ASSERT_TRUE(fd >= 0 && ::pipe(pipe_fds) == 0);
  // The same steps run once from a regular file and once from a pipe's read end. Nothing is ever
  // written to the pipe, so that run must take the text from memory.
  for (const int from : {fd, pipe_fds[0]}) {
    state::Unit u;
    ASSERT_TRUE(u.open_staged("out"));
    u.put("a");
    u.put_copy(text, from, 4);
    u.line("z");
    ASSERT_TRUE(u.commit());
    ASSERT_TRUE(u.close());
    EXPECT_EQ(testutil::read_file("out"), "a" + text + "z\n") << (from == fd ? "file" : "pipe");
  }
  ::close(fd);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

}  // namespace
