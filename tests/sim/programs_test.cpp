// What the three programs and the scripts tell a person about themselves: --help, --version and
// help, and errors that name the program.
#include <gtest/gtest.h>

#include <string>

#include "plist/plist.h"
#include "tests/support/entry.h"
#include "tests/support/support.h"

namespace {

using testing_support::run;

// Each entry pairs a program with the commands its help must list. Several tests below walk this
// table, so a command added here is checked both under --help and at the prompt. ombrix2-plist is
// not in the table and gets its own checks beside the loops.
struct ProgramCase {
  const char* program;
  std::vector<std::string> commands;  // each must have its own line in the listing
};

const ProgramCase kPrograms[] = {
    {"ombrix2-phone",
     {"boot", "receive", "read", "dnd", "imessage", "noconversation", "group", "clock", "wait",
      "settings", "live", "help"}},
    {"ombrix2-settings",
     {"open", "show", "tap", "tapat", "type", "set", "return", "press", "back", "settings", "live",
      "help"}},
};

// Accepts a command only at the start of a line, after two blanks and followed by a blank or the
// line's end. A plain search would let "  settings" pass for set and "  tapat" pass for tap.
bool listsCommand(const std::string& text, const std::string& command) {
  for (const std::string& line : testing_support::lines(text)) {
    if (line.rfind("  " + command + " ", 0) == 0 || line == "  " + command) return true;
  }
  return false;
}

TEST(Programs, HelpAndVersionAnswerWithStatusZero) {
  for (const ProgramCase& p : kPrograms) {
    for (const char* flag : {"--help", "-h"}) {
      const auto r = run(p.program, {flag});
      EXPECT_EQ(r.status, 0) << p.program << " " << flag;
      // rfind with position 0 can match only at the very start, so this is a prefix test: the
      // first line must open with the name, the version and a colon.
      EXPECT_EQ(r.out.rfind(std::string(p.program) + " " + OMBRIX2_VERSION + ": ", 0), 0u) << r.out;
      EXPECT_NE(r.out.find("usage: " + std::string(p.program)), std::string::npos) << r.out;
      for (const std::string& c : p.commands) EXPECT_TRUE(listsCommand(r.out, c)) << c;
    }
    const auto v = run(p.program, {"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string(p.program) + " " + OMBRIX2_VERSION + "\n");
  }
  const auto tool = run("ombrix2-plist", {"--help"});
  EXPECT_EQ(tool.status, 0);
  EXPECT_NE(tool.out.find("usage: ombrix2-plist"), std::string::npos) << tool.out;
  EXPECT_EQ(run("ombrix2-plist", {"--version"}).out,
            std::string("ombrix2-plist ") + OMBRIX2_VERSION + "\n");
}

TEST(Programs, TheBundleCarriesThePackagesVersion) {
  testing_support::TempRoot root;
  const plist::ParseResult info = plist::parse(testing_support::readFile(
      root.path() + "Library/PreferenceBundles/Ombrix2Settings.bundle/Info.plist"));
  ASSERT_TRUE(info.ok) << info.error;
  const plist::Dictionary& keys = *info.value.asDictionary();
  for (const char* key : {"CFBundleVersion", "CFBundleShortVersionString"}) {
    // The bundle's keys are compared with the same macro as the --version output above, so the
    // bundle and the programs cannot drift apart unnoticed.
    EXPECT_EQ(testing_support::entryOf(keys, key), plist::Value(OMBRIX2_VERSION)) << key;
  }
}

TEST(Programs, HelpAtThePromptListsTheCommandsAndTheRunGoesOn) {
  for (const ProgramCase& p : kPrograms) {
    // The root folder does not exist, so the settings command after help can only report that
    // there is no settings file. That report further down proves that help did not end the run,
    // and status 0 that a missing file is no error here.
    const auto r = run(p.program, {"--root", "/nonexistent"}, "help\nsettings\n");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& c : p.commands) EXPECT_TRUE(listsCommand(r.out, c)) << c;
    EXPECT_NE(r.out.find("no settings file"), std::string::npos) << r.out;
  }
}

TEST(Programs, UnknownOptionsAndCommandsNameTheWayOut) {
  for (const ProgramCase& p : kPrograms) {
    const auto bad = run(p.program, {"--frobnicate"});
    EXPECT_EQ(bad.status, 2);
    // One line only: a wrong option gets a pointer to --help, not the whole usage text.
    EXPECT_EQ(testing_support::lines(bad.err).size(), 1u) << bad.err;
    EXPECT_NE(bad.err.find("--help"), std::string::npos) << bad.err;
    const auto unknown = run(p.program, {}, "frobnicate\n");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err.rfind(
                  std::string(p.program) + ": line 1: unknown command frobnicate (commands: ", 0),
              0u)
        << unknown.err;
  }
  const auto tool = run("ombrix2-plist", {"--frobnicate"});
  EXPECT_EQ(tool.status, 2);
  EXPECT_EQ(tool.err.rfind("ombrix2-plist: unknown option --frobnicate", 0), 0u) << tool.err;
}

// --help shows the script's usage and does nothing else: no set-up, no build folder.
TEST(Scripts, HelpPrintsTheUsageAndDoesNothingElse) {
  testing_support::TempDir scratch;
  // The test never creates this folder, so finding it after a run means that a script went on to
  // build. The path is the same for every script and flag.
  const std::string build = scratch.path() + "build";
  for (const char* script :
       {"demo.sh", "test.sh", "play.sh", "pictures.sh", "bench.sh", "fuzz.sh", "arm-check.sh"}) {
    for (const char* flag : {"--help", "-h"}) {
      SCOPED_TRACE(std::string(script) + " " + flag);
      // env takes NAME=VALUE words ahead of the command, so the script starts with BUILD_DIR
      // pointing into the scratch folder and not at a developer's own build.
      const auto r = testing_support::runPath(
          "/usr/bin/env",
          {"BUILD_DIR=" + build, std::string(OMBRIX2_SOURCE_DIR) + "/scripts/" + script, flag});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_NE(r.out.find("Usage: scripts/" + std::string(script)), std::string::npos) << r.out;
      EXPECT_FALSE(testing_support::fileExists(build));
    }
  }
}

}  // namespace
