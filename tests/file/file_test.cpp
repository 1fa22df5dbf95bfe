// The file library: reading a file whole without blocking, and the writers' lock's wait. (What
// the change cycle does with them is tested with the settings, tests/settings/.)
#include "file/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/support.h"

namespace {

using testing_support::TempDir;
using testing_support::writeFile;

TEST(FileRead, ReadsOnlyRegularFilesUpToTheLimit) {
  TempDir dir;
  const std::string regular = dir.path() + "regular", fifo = dir.path() + "fifo",
                    large = dir.path() + "large";
  ASSERT_TRUE(writeFile(regular, "<plist/>"));
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_TRUE(writeFile(large, ""));
  ASSERT_EQ(truncate(large.c_str(), static_cast<off_t>(file::kFileSizeLimit) + 1), 0);
  const struct {
    std::string path;
    file::FileRead::Outcome outcome;
    const char* why;
  } cases[] = {
      {regular, file::FileRead::Read, "read"},
      {dir.path() + "missing", file::FileRead::Missing, "No such file or directory"},
      {fifo, file::FileRead::NotRegular, "not a regular file"},  // no writer: must not wait
      {dir.path(), file::FileRead::NotRegular, "not a regular file"},
      {"/dev/zero", file::FileRead::NotRegular, "not a regular file"},
      {large, file::FileRead::TooLarge, "larger than 16 MiB"},
  };
  for (const auto& c : cases) {
    std::string bytes = "old";
    const file::FileRead r = file::readFile(c.path, bytes);
    EXPECT_EQ(r.outcome, c.outcome) << c.path;
    EXPECT_EQ(r.why(), c.why) << c.path;
    EXPECT_EQ(bytes, c.outcome == file::FileRead::Read ? "<plist/>" : "") << c.path;
  }
  // An endless stream stops at the limit.
  const int zero = open("/dev/zero", O_RDONLY);
  ASSERT_GE(zero, 0);
  std::string bytes;
  EXPECT_EQ(file::readStream(zero, bytes).outcome, file::FileRead::TooLarge);
  EXPECT_TRUE(bytes.empty());
  close(zero);
}

// More parts than one call takes, empty ones among them, and one large: in order, whole.
TEST(FileWrite, AFileOfPartsHoldsThemInOrder) {
  TempDir dir;
  const std::string path = dir.path() + "parts";
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i) texts.push_back(i % 3 == 0 ? "" : std::string(i * 7, 'a' + i % 26));
  texts[20] = std::string(std::size_t{3} << 20, 'z');
  std::vector<std::string_view> parts(texts.begin(), texts.end());
  std::string whole;
  for (const std::string& t : texts) whole += t;
  ASSERT_TRUE(file::writeFileAtomically(path, parts));
  EXPECT_EQ(testing_support::readFile(path), whole);
  ASSERT_TRUE(file::writeFileAtomically(path, std::vector<std::string_view>{"", ""}));
  EXPECT_EQ(testing_support::readFile(path), "");
  // Past the limit all together: nothing is written.
  const std::string half(file::kFileSizeLimit / 2 + 1, 'h');
  EXPECT_EQ(file::writeFileAtomically(path, {half, half}).outcome, file::SaveResult::TooLarge);
  EXPECT_EQ(testing_support::readFile(path), "");
}

TEST(FileLock, TheWaitGrowsWithTheFileOnlyUpToTheReadLimit) {
  const std::int64_t mib = 1 << 20, limit = static_cast<std::int64_t>(file::kFileSizeLimit);
  const std::int64_t most = file::kLockWaitMicroseconds + 16 * file::kLockWaitPerMiBMicroseconds;
  EXPECT_EQ(file::lockWait(0), file::kLockWaitMicroseconds);
  EXPECT_EQ(file::lockWait(-1), file::kLockWaitMicroseconds);
  EXPECT_EQ(file::lockWait(2 * mib),
            file::kLockWaitMicroseconds + 2 * file::kLockWaitPerMiBMicroseconds);
  EXPECT_EQ(file::lockWait(limit), most);
  EXPECT_EQ(file::lockWait(std::int64_t{2} << 30), most);  // a 2 GiB sparse file
}

}  // namespace
