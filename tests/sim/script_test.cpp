// The script reader and JSON text shared by the two host programs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/script.h"

namespace {

// One line of a script and what splitting it must give. The words are compared only where ok is
// true, so failing cases leave them empty. The name becomes part of the test's name, for which
// GoogleTest wants letters and digits, and no two alike.
struct SplitCase {
  const char* name;
  const char* line;
  std::vector<std::string> words;
  bool ok;
};

class SplitWords : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitWords, GivesTheWordsOrAnError) {
  const SplitCase& c = GetParam();
  std::vector<std::string> words;
  std::string error;
  EXPECT_EQ(sim::splitWords(c.line, words, error), c.ok) << error;
  if (c.ok) {
    EXPECT_EQ(words, c.words);
  } else {
    // A refused line must also say why; the wording is left open here.
    EXPECT_FALSE(error.empty());
  }
}

// A # opens a comment only where a new word would begin: "boot # starts SpringBoard" gives just
// boot, while a#b and a quoted "#not a comment" stay words. Inside quotes the backslash forms
// accepted here are \" and \\, and \n is refused. A closing quote has to end its word, so "a"b is
// an error and not ab.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitWords,
    testing::Values(
        SplitCase{"Blanks", "  receive\tSMS  +1555 ", {"receive", "SMS", "+1555"}, true},
        SplitCase{"Comment", "boot # starts SpringBoard", {"boot"}, true},
        SplitCase{"OnlyComment", "   # nothing", {}, true},
        SplitCase{"Quoted",
                  R"(receive SMS "a b" "#not a comment")",
                  {"receive", "SMS", "a b", "#not a comment"},
                  true},
        SplitCase{"Escapes", R"(x "say \"hi\" \\ ok")", {"x", R"(say "hi" \ ok)"}, true},
        SplitCase{"EmptyQuoted", R"(set Signature "")", {"set", "Signature", ""}, true},
        SplitCase{"HashInsideWord", "receive SMS a#b", {"receive", "SMS", "a#b"}, true},
        SplitCase{"Unterminated", R"(x "open)", {}, false},
        SplitCase{"BadEscape", R"(x "\n")", {}, false},
        SplitCase{"QuoteGluedToWord", R"(x "a"b)", {}, false}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

TEST(JsonString, EscapesWhatJsonCannotCarry) {
  EXPECT_EQ(sim::jsonString("plain"), "\"plain\"");
  EXPECT_EQ(sim::jsonString("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(sim::jsonString("l1\nl2\r\t"), R"("l1\nl2\r\t")");
  EXPECT_EQ(sim::jsonString(std::string("\x01\x7f", 2)), R"("\u0001\u007f")");
  EXPECT_EQ(sim::jsonString("caf\xc3\xa9"), "\"caf\xc3\xa9\"");  // UTF-8 passes as it is
}

// The accepted form is an optional minus, digits, and optionally a point with more digits after
// it. Signs, blanks, exponents, hex and the names of special values, which the C library's number
// readers would take, are all refused.
TEST(ParseSeconds, TakesDecimalNumbersAndNothingElse) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"42", true, 42},
      {"0", true, 0},
      {"-5", true, -5},
      {"1000.75", true, 1000.75},
      {"819276900", true, 819276900},
      {"", false, 0},
      {"-", false, 0},
      {"1.", false, 0},
      {".5", false, 0},
      {"+7", false, 0},
      {" 7", false, 0},
      {"7 ", false, 0},
      {"1e3", false, 0},
      {"1e999", false, 0},
      {"0x10", false, 0},
      {"inf", false, 0},
      {"-inf", false, 0},
      {"nan", false, 0},
      {"12abc", false, 0},
  };
  for (const auto& c : cases) {
    double value = -1;
    EXPECT_EQ(sim::parseSeconds(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  double value = 0;
  // The form is right, but 400 nines lie far above the largest double, about 1.8e308, so the range
  // has to be checked as well as the form.
  EXPECT_FALSE(sim::parseSeconds(std::string(400, '9'), value));  // beyond a double
}

// The name test is what the expected error messages below begin with.
const sim::ProgramHelp kHelp{"test", "a test", {{"first", "one"}, {"second WORD", "two"}}};

// Opening a FIFO to read normally waits for a writer, and /dev/zero never ends, so reading either
// as a script would hang the program.
TEST(RunCommands, AScriptThatIsNoRegularFileIsRefusedAtOnce) {
  char folder[] = "/tmp/ombrix2-script-XXXXXX";
  // mkdtemp writes the real name over the X's in place, which is why folder is a writable array.
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string fifo = std::string(folder) + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string regular = std::string(folder) + "/script";
  FILE* f = std::fopen(regular.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("first\n# comment\nsecond \"two words\"\n", f);
  std::fclose(f);

  const struct {
    std::string script;
    int status;
    std::string error;
  } cases[] = {
      {regular, 0, ""},
      {fifo, 2, "test: cannot open script " + fifo + ": not a regular file\n"},
      {folder, 2, "test: cannot open script " + std::string(folder) + ": not a regular file\n"},
      {"/dev/zero", 2, "test: cannot open script /dev/zero: not a regular file\n"},
      {std::string(folder) + "/missing", 2,
       "test: cannot open script " + std::string(folder) + "/missing: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    sim::Options options;
    options.script = c.script;
    std::vector<std::vector<std::string>> seen;
    testing::internal::CaptureStderr();
    // The handler records what it is given and accepts it, so an empty list afterwards shows that
    // a refused script ran no command.
    const int status = sim::runCommands(options, kHelp, "> ", [&](const auto& words, std::string&) {
      seen.push_back(words);
      return true;
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error) << c.script;
    EXPECT_EQ(status, c.status) << c.script;
    if (c.status == 0) {
      // Three lines give two calls: the comment line never reaches the handler, and the quoted
      // words arrive as one, without their quotes.
      EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"first"}, {"second", "two words"}}));
    } else {
      EXPECT_TRUE(seen.empty()) << c.script;
    }
  }
  // rmdir removes only an empty folder, so the files in it go first.
  unlink(fifo.c_str());
  unlink(regular.c_str());
  rmdir(folder);
}

}  // namespace
