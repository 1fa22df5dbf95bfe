// Every folder under examples/ is played as a person would play it (scripts/play.sh on a fresh
// device) and must print the lines its `expected` file lists, in order, and send nothing else.
#include <dirent.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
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

class Example : public testing::TestWithParam<std::string> {};

TEST_P(Example, PrintsItsKeyLinesAndSendsNothingElse) {
  const std::string folder = kExamples + GetParam();
  const std::vector<std::string> expected = testing_support::expectedLines(folder + "/expected");
  ASSERT_FALSE(expected.empty()) << folder;

  testing_support::TempRoot root;
  // Screens show times in the phone's local time zone: UTC, so that the lines are exact.
  ::setenv("TZ", "UTC0", 1);
  const auto r =
      testing_support::runPath("/bin/bash", {OMBRIX2_SOURCE_DIR "/scripts/play.sh", "--root",
                                             root.path(), "--bin", OMBRIX2_BIN_DIR, folder});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(testing_support::checkKeyLines(r.out, expected), "") << r.out;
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
