// A recorded stretch of output: its text form reads back to the same operations, and a
// replay performs them on the files in order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "state/io.h"
#include "support/testutil.h"

namespace {

using state::Record;
using Kind = Record::Kind;

TEST(Record, TextFormReadsBackEveryKindAndRefusesDamage) {
  testutil::TempDir dir;
  Record r;
  r.add(Kind::Console, 0, " Created\n");
  r.add(Kind::Empty, 0, "old.ff");
  r.add(Kind::Stage, 4, "run.ot");
  r.add(Kind::Open, 9, "T98LAYER.TMP");
  r.add(Kind::Put, 4, "a line\nwith \x01 bytes and R 3\n");
  r.add(Kind::Commit, 0, {});
  r.add(Kind::Close, 4, {});
  r.add(Kind::Discard, 0, {});
  std::string text;
  r.write_to(text);
  std::string_view in = text;
  Record back;
  ASSERT_TRUE(Record::read_from(in, back));
  EXPECT_TRUE(in.empty());
  ASSERT_EQ(back.ops.size(), r.ops.size());
  for (std::size_t k = 0; k < r.ops.size(); ++k) {
    EXPECT_EQ(back.ops[k].kind, r.ops[k].kind) << k;
    EXPECT_EQ(back.ops[k].unit, r.ops[k].unit) << k;
    EXPECT_EQ(back.text(back.ops[k]), r.text(r.ops[k])) << k;
  }
  // The same text streamed to a file.
  {
    state::Unit u;
    ASSERT_TRUE(u.open_replace("rec"));
    r.write_to(u);
    ASSERT_TRUE(u.close());
    EXPECT_EQ(testutil::read_file("rec"), text);
  }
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
    state::Io rec(con);
    rec.record(&r);
    rec.unit(10).open_staged("t.db");
    rec.unit(10).line("row 1");
    rec.say("done");
    std::vector<std::string> failed;
    rec.commit_staged(failed);
    rec.unit(10).close();
    rec.record(nullptr);
  }
  EXPECT_FALSE(state::file_exists("t.db")) << "nothing written while recording";
  EXPECT_EQ(con.output(), "");
  state::Io io(con);
  EXPECT_EQ(io.replay(r), nullptr);
  EXPECT_EQ(testutil::read_file("t.db"), "row 1\n");
  EXPECT_EQ(con.output(), " done\n");
  Record bad;
  bad.add(Kind::Open, 3, "no/such/dir/x");
  const Record::Op* op = io.replay(bad);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->kind, Kind::Open);
}

// put_copy writes what put writes, copied file to file where the system can, else from
// memory (a pipe cannot be copied from).
TEST(Unit, PutCopyWritesTheTextFromAFileOrAPipe) {
  testutil::TempDir dir;
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\n";
  testutil::write_file("src", "head" + text);
  const int fd = ::open("src", O_RDONLY);
  int pipe_fds[2];
  ASSERT_TRUE(fd >= 0 && ::pipe(pipe_fds) == 0);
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
