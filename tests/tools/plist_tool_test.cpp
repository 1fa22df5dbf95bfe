// ombrix2-plist converts between the two forms and says in one line what is wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "plist/plist.h"
#include "tests/support/support.h"

namespace {

using testing_support::readFile;
using testing_support::run;
using testing_support::TempDir;
using testing_support::writeFile;

plist::Value sample() {
  return plist::Dictionary{{"recentNumbers", plist::Dictionary{{"+15550100", "819301729"}}},
                           {"enabled", true},
                           {"name", "caf\xC3\xA9 & <co>"},
                           {"blob", plist::Data{0, 1, 2}}};
}

TEST(PlistTool, ConvertsBetweenTheForms) {
  TempDir dir;
  const std::string xmlPath = dir.path() + "in.plist", binPath = dir.path() + "out.plist";
  ASSERT_TRUE(writeFile(xmlPath, plist::toXml(sample())));

  const auto toBinary = run("ombrix2-plist", {"--binary", "-o", binPath, xmlPath});
  EXPECT_EQ(toBinary.status, 0) << toBinary.err;
  EXPECT_EQ(toBinary.out, "");
  EXPECT_EQ(readFile(binPath), plist::toBinary(sample()));

  const auto toXml = run("ombrix2-plist", {binPath});  // XML by default, to standard output
  EXPECT_EQ(toXml.status, 0) << toXml.err;
  EXPECT_EQ(toXml.out, plist::toXml(sample()));

  const auto fromStdin = run("ombrix2-plist", {"--xml", "-"}, plist::toBinary(sample()));
  EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
  EXPECT_EQ(fromStdin.out, plist::toXml(sample()));

  // Converting a file onto itself replaces it whole.
  const auto inPlace = run("ombrix2-plist", {"--binary", "-o", xmlPath, xmlPath});
  EXPECT_EQ(inPlace.status, 0) << inPlace.err;
  EXPECT_EQ(readFile(xmlPath), plist::toBinary(sample()));
}

TEST(PlistTool, FailuresGiveOneLineAndTheirStatus) {
  TempDir dir;
  const std::string broken = dir.path() + "broken.plist", good = dir.path() + "good.plist";
  const std::string out = dir.path() + "out.plist";
  ASSERT_TRUE(writeFile(broken, "<plist>\n<dict>\n<key>a</key><string>x</dict>\n</plist>\n"));
  ASSERT_TRUE(writeFile(good, plist::toXml(sample())));
  ASSERT_TRUE(writeFile(out, "kept"));
  const std::string fifo = dir.path() + "fifo";  // no writer: the read must not wait for one
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string firstLine;  // the start of standard error's first line
  };
  const std::vector<Case> cases = {
      {"not a property list",
       {"-o", out, broken},
       "",
       1,
       "ombrix2-plist: " + broken + ": line 3: "},
      {"missing file",
       {dir.path() + "none"},
       "",
       1,
       "ombrix2-plist: " + dir.path() + "none: No such file or directory"},
      {"a folder", {dir.path()}, "", 1, "ombrix2-plist: " + dir.path() + ": not a regular file"},
      {"a fifo", {fifo}, "", 1, "ombrix2-plist: " + fifo + ": not a regular file"},
      {"broken standard input", {"-"}, "bplist00", 1, "ombrix2-plist: -: "},
      {"unwritable output",
       {"-o", dir.path() + "no/such/out", good},
       "",
       1,
       "ombrix2-plist: " + dir.path() + "no/such/out cannot be written: No such file or directory"},
      {"no file", {}, "", 2, "ombrix2-plist: no FILE given"},
      {"two files", {good, good}, "", 2, "ombrix2-plist: only one FILE"},
      {"unknown option", {"--json", good}, "", 2, "ombrix2-plist: unknown option --json"},
      {"both forms", {"--xml", "--binary", good}, "", 2, "ombrix2-plist: --xml and --binary"},
      {"-o without a name", {good, "-o"}, "", 2, "ombrix2-plist: -o needs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = run("ombrix2-plist", c.args, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    const auto errLines = testing_support::lines(r.err);
    ASSERT_FALSE(errLines.empty());
    EXPECT_EQ(errLines[0].rfind(c.firstLine, 0), 0u) << errLines[0];
    EXPECT_EQ(errLines.size(), c.status == 1 ? 1u : 2u) << r.err;  // usage errors add the usage
  }
  EXPECT_EQ(readFile(out), "kept");  // a failed conversion leaves OUT alone
}

}  // namespace
