// The schedule screen's logic: the texts of its rows and of the root screen's "Schedule" row in
// local time, the footer, and the change cycles of its switches and its date picker.
#include "pane/schedule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "pane/calendar.h"
#include "plist/plist.h"
#include "tests/support/entry.h"
#include "tests/support/support.h"

namespace {

using testing_support::kBerlin;
using testing_support::kNewYork;

using plist::Date;
using plist::Dictionary;
using plist::Value;

// The second at which the local wall clock shows the date and time.
double local(std::int64_t year, int month, int day, int hour, int minute = 0) {
  return static_cast<double>(pane::secondsFromLocal({year, month, day, hour, minute, 0}));
}

settings::Schedule bounds(std::optional<double> from, std::optional<double> until) {
  return settings::Schedule{from, until};
}

TEST(Schedule, SummaryInLocalTime) {
  testing_support::TimeZone zone(kBerlin);
  const double now = local(2026, 12, 19, 9);
  const double evening = local(2026, 12, 20, 18);
  const double january = local(2027, 1, 3, 8);
  const struct {
    settings::Schedule b;
    const char* shown;
  } cases[] = {
      {bounds(std::nullopt, std::nullopt), "Always"},
      {bounds(evening, std::nullopt), "From 20 Dec, 18:00"},
      {bounds(std::nullopt, evening), "Until 20 Dec, 18:00"},
      {bounds(evening, january), "20 Dec, 18:00 \u2013 3 Jan 2027, 08:00"},
      {bounds(local(2026, 12, 1, 8), now + 1), "1 Dec, 08:00 \u2013 19 Dec, 09:00"},
      {bounds(local(2026, 12, 1, 8), now), "Ended 19 Dec, 09:00"},  // the end has come
      {bounds(std::nullopt, local(2025, 12, 31, 23, 59)), "Ended 31 Dec 2025, 23:59"},
      {bounds(january, std::nullopt), "From 3 Jan 2027, 08:00"},
      // An end not after the start, whether or not it has passed: no reply goes out.
      {bounds(january, evening), "Never"},
      {bounds(evening, evening), "Never"},
      {bounds(now - 60, now - 3600), "Never"},
  };
  for (const auto& c : cases) EXPECT_EQ(pane::scheduleSummary(c.b, now), c.shown);
}

TEST(Schedule, BoundsThatAreNoDatesShowAsMissing) {
  testing_support::TimeZone zone("UTC0");
  const Dictionary stored{{"replyFrom", Value("2026-12-20T18:00:00Z")},
                          {"replyUntil", Value(Date{std::numeric_limits<double>::infinity()})}};
  const settings::Schedule b = settings::schedule(settings::Loaded(stored));
  EXPECT_FALSE(b.from);
  EXPECT_FALSE(b.until);
  EXPECT_EQ(pane::scheduleSummary(b, 0), "Always");
  EXPECT_FALSE(settings::schedule(settings::Loaded()).from);
}

TEST(Schedule, Footer) {
  const std::string plain = pane::scheduleFooter(bounds(1, 2), false);
  EXPECT_NE(plain.find("only while Enabled is on"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("Do Not Disturb"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("no reply will go out"), std::string::npos) << plain;
  const std::string both = pane::scheduleFooter(bounds(2, 2), true);
  EXPECT_NE(both.find("replies during Do Not Disturb go out outside the schedule too"),
            std::string::npos)
      << both;
  EXPECT_NE(both.find("The end is not after the start: no reply will go out."), std::string::npos)
      << both;
  EXPECT_TRUE(bounds(3, 2).empty());
  EXPECT_FALSE(bounds(std::nullopt, 2).empty());
}

TEST(Schedule, NextFullHourAndADayLaterOnTheWallClock) {
  {
    testing_support::TimeZone zone(kNewYork);
    EXPECT_EQ(pane::nextFullHour(local(2026, 3, 7, 9, 30) + 15.5), local(2026, 3, 7, 10));
    EXPECT_EQ(pane::nextFullHour(local(2026, 3, 7, 23)), local(2026, 3, 8, 0));
    // Across the change to summer time the day has 23 hours.
    EXPECT_EQ(pane::dayAfter(local(2026, 3, 7, 12)), local(2026, 3, 7, 12) + 23 * 3600);
    EXPECT_EQ(pane::dayAfter(local(2026, 12, 31, 18)), local(2027, 1, 1, 18));
  }
  testing_support::TimeZone india("IST-5:30");
  EXPECT_EQ(pane::nextFullHour(local(2026, 12, 19, 9, 10)), local(2026, 12, 19, 10));
}

// The next full hour is the next one in real time, also on the nights the clocks change.
TEST(Schedule, NextFullHourWhenTheClocksChange) {
  const char* const lordHowe = "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0";  // back half an hour
  const struct {
    const char* zone;
    int month, day, hour, minute;
    int secondShowing;  // 1: the time as the clock shows it the second time
    int minutesLater;
  } cases[] = {
      // Berlin, 25 Oct 2026: 03:00 summer time is 02:00 again.
      {kBerlin, 10, 25, 1, 30, 0, 30},  // 02:00 summer time
      {kBerlin, 10, 25, 2, 30, 0, 30},  // 02:00 winter time, not 03:00
      {kBerlin, 10, 25, 2, 30, 1, 30},  // the second 02:30: 03:00
      {kBerlin, 3, 29, 1, 30, 0, 30},   // 29 Mar 2026: 02:00 is 03:00
      // 5 Apr 2026, the clocks go back from 02:00 to 01:30: 01:45, then 01:30 again, then 02:00.
      {lordHowe, 4, 5, 1, 45, 0, 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.month) + "/" + std::to_string(c.day) +
                 " " + std::to_string(c.hour) + ":" + std::to_string(c.minute));
    testing_support::TimeZone zone(c.zone);
    const double now = local(2026, c.month, c.day, c.hour, c.minute) + 3600 * c.secondShowing;
    EXPECT_EQ(pane::nextFullHour(now + 0.5), now + 60 * c.minutesLater);
  }
}

class ScheduleChanges : public ::testing::Test {
 protected:
  testing_support::TimeZone zone{"UTC0"};
  testing_support::TempDir dir;
  settings::Store store{dir.path() + "com.ombrix.ombrix2.plist"};
  const double now = local(2026, 12, 19, 9, 41);

  void write(const Dictionary& dict) {
    ASSERT_TRUE(testing_support::writeFile(store.path(), plist::toXml(Value(dict))));
  }
  Dictionary onDisk() {
    const settings::Loaded loaded = store.loadForReading();
    return loaded ? *loaded : Dictionary{};
  }
};

TEST_F(ScheduleChanges, SwitchesSetAndRemoveTheirBound) {
  write({{"enabled", Value(true)}});
  ASSERT_TRUE(pane::setEndAutomatically(store, true, now));  // no start: after the next hour
  EXPECT_EQ(testing_support::entryOf(onDisk(), "replyUntil"), Value(Date{local(2026, 12, 20, 10)}));
  ASSERT_TRUE(pane::setStartAutomatically(store, true, now));
  EXPECT_EQ(testing_support::entryOf(onDisk(), "replyFrom"), Value(Date{local(2026, 12, 19, 10)}));

  ASSERT_TRUE(pane::setScheduleBound(store, "replyFrom", local(2026, 12, 24, 17, 30)));
  ASSERT_TRUE(pane::setEndAutomatically(store, false, now));
  EXPECT_EQ(onDisk().count("replyUntil"), 0u);
  ASSERT_TRUE(pane::setEndAutomatically(store, true, now));  // a day after the start
  EXPECT_EQ(testing_support::entryOf(onDisk(), "replyUntil"),
            Value(Date{local(2026, 12, 25, 17, 30)}));

  ASSERT_TRUE(pane::setStartAutomatically(store, false, now));
  const Dictionary after = onDisk();
  EXPECT_EQ(after.count("replyFrom"), 0u);
  EXPECT_EQ(testing_support::entryOf(after, "enabled"), Value(true));  // the rest stays as it was
}

TEST_F(ScheduleChanges, EndAfterAStartThatIsNoDate) {
  write({{"replyFrom", Value("tomorrow")}});
  ASSERT_TRUE(pane::setEndAutomatically(store, true, now));
  EXPECT_EQ(testing_support::entryOf(onDisk(), "replyUntil"), Value(Date{local(2026, 12, 20, 10)}));
}

TEST_F(ScheduleChanges, NoFileNoChange) {
  EXPECT_FALSE(pane::setStartAutomatically(store, true, now));
  EXPECT_FALSE(pane::setScheduleBound(store, "replyUntil", now));
  EXPECT_FALSE(testing_support::fileExists(store.path()));
}

}  // namespace
