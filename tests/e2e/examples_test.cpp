// Every folder under examples/ is played as a person would play it (scripts/play.sh on a fresh
// device) and must print the lines its `expected` file lists, in order, and send nothing else.
#include <dirent.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

const std::string kExamples = OMBRIX2_SOURCE_DIR "/examples/";

std::vector<std::string> exampleFolders() {
  std::vector<std::string> names;
  if (DIR* dir = opendir(kExamples.c_str())) {
    while (const dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name[0] != '.' && testing_support::fileExists(kExamples + name + "/expected")) {
        names.push_back(name);
      }
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool isMessageEvent(const std::string& line) {
  return line.rfind("sent ", 0) == 0 || line.rfind("created ", 0) == 0;
}

class Example : public testing::TestWithParam<std::string> {};

TEST_P(Example, PrintsItsKeyLinesAndSendsNothingElse) {
  const std::string folder = kExamples + GetParam();
  std::vector<std::string> expected;
  for (const std::string& line :
       testing_support::lines(testing_support::readFile(folder + "/expected"))) {
    if (!line.empty() && line[0] != '#') expected.push_back(line);
  }
  ASSERT_FALSE(expected.empty()) << folder;

  testing_support::TempRoot root;
  const auto r =
      testing_support::runPath("/bin/bash", {OMBRIX2_SOURCE_DIR "/scripts/play.sh", "--root",
                                             root.path(), "--bin", OMBRIX2_BIN_DIR, folder});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::size_t next = 0;
  for (const std::string& line : testing_support::lines(r.out)) {
    if (next < expected.size() && line == expected[next]) {
      ++next;
    } else {
      EXPECT_FALSE(isMessageEvent(line)) << "not expected here: " << line;
    }
  }
  EXPECT_EQ(next, expected.size())
      << "missing, from here on: " << expected[std::min(next, expected.size() - 1)] << "\n"
      << r.out;
}

INSTANTIATE_TEST_SUITE_P(Examples, Example, testing::ValuesIn(exampleFolders()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
