// Parse and write, XML and binary, of a settings file whose recentNumbers table holds 10, 1,000,
// 10,000 and 100,000 entries, its seconds as text or as reals, beside libplist on the same
// bytes, the two in turn in one loop. At the end, our time as a ratio of libplist's for each
// operation, size and kind of seconds.
// Then, when python3 is there, our times as ratios of Python's plistlib on the same bytes.
// Last, the old text form read beside the XML form of the same content (the file with every
// scalar as a string, the only scalar that form has), as a ratio of the two.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/settings_fixture.h"
#include "plist/plist.h"

// libplist 2.x, declared here: its header has the same path as ours.
extern "C" {
typedef void* plist_t;
void plist_from_xml(const char* xml, std::uint32_t length, plist_t* plist);
void plist_from_bin(const char* bin, std::uint32_t length, plist_t* plist);
void plist_to_xml(plist_t plist, char** xml, std::uint32_t* length);
void plist_to_bin(plist_t plist, char** bin, std::uint32_t* length);
void plist_to_xml_free(char* xml);
void plist_to_bin_free(char* bin);
void plist_free(plist_t plist);
}

namespace {

// The seconds of the recent-numbers table: as text, or as reals.
enum Seconds { kText = 0, kReals = 1 };

plist::Value settingsFile(int entries, Seconds seconds) {
  return plist::Value(bench::settingsFixture(entries, 0, "3", seconds == kReals));
}

struct Fixture {
  plist::Value value;
  std::string xml, bin;
  plist_t node = nullptr;  // libplist's tree of the same file
};

Fixture& fixture(int entries, Seconds seconds) {
  static std::map<std::pair<int, Seconds>, Fixture> all;
  Fixture& f = all[{entries, seconds}];
  if (f.xml.empty()) {
    f.value = settingsFile(entries, seconds);
    f.xml = plist::toXml(f.value);
    f.bin = plist::toBinary(f.value);
    plist_from_xml(f.xml.data(), static_cast<std::uint32_t>(f.xml.size()), &f.node);
    if (!f.node) {
      std::fprintf(stderr, "libplist cannot read the XML fixture\n");
      std::exit(1);
    }
  }
  return f;
}

// Each operation, ours and libplist's, on a fixture.
void oursXmlParse(const Fixture& f) {
  plist::ParseResult r = plist::parse(f.xml);
  if (!r.ok) std::abort();
  benchmark::DoNotOptimize(r);
}
void libplistXmlParse(const Fixture& f) {
  plist_t p = nullptr;
  plist_from_xml(f.xml.data(), static_cast<std::uint32_t>(f.xml.size()), &p);
  if (!p) std::abort();
  plist_free(p);
}
void oursBinaryParse(const Fixture& f) {
  plist::ParseResult r = plist::parse(f.bin);
  if (!r.ok) std::abort();
  benchmark::DoNotOptimize(r);
}
void libplistBinaryParse(const Fixture& f) {
  plist_t p = nullptr;
  plist_from_bin(f.bin.data(), static_cast<std::uint32_t>(f.bin.size()), &p);
  if (!p) std::abort();
  plist_free(p);
}
void oursXmlWrite(const Fixture& f) {
  benchmark::DoNotOptimize(plist::xmlBytes(f.value));
}
void libplistXmlWrite(const Fixture& f) {
  char* out = nullptr;  // libplist writes nothing unless this starts out null
  std::uint32_t n = 0;
  plist_to_xml(f.node, &out, &n);
  if (!out) std::abort();
  plist_to_xml_free(out);
}
void oursBinaryWrite(const Fixture& f) {
  benchmark::DoNotOptimize(plist::toBinary(f.value));
}
void libplistBinaryWrite(const Fixture& f) {
  char* out = nullptr;
  std::uint32_t n = 0;
  plist_to_bin(f.node, &out, &n);
  if (!out) std::abort();
  plist_to_bin_free(out);
}

// The fixture as the old text form can carry it: every scalar a string ("YES", "0", ...).
plist::Value stringsOnly(const plist::Value& v) {
  if (const plist::Dictionary* d = v.asDictionary()) {
    plist::Dictionary out;
    for (const auto& [key, value] : *d) out[key] = stringsOnly(value);
    return plist::Value(std::move(out));
  }
  if (const plist::Array* a = v.asArray()) {
    plist::Array out;
    for (const plist::Value& e : *a) out.push_back(stringsOnly(e));
    return plist::Value(std::move(out));
  }
  if (const bool* b = v.asBoolean()) return plist::Value(*b ? "YES" : "NO");
  if (v.isString() || v.isData()) return v;
  return plist::Value("0");
}

// The old text form of a value of strings, data, arrays and dictionaries, laid out as people
// write it: one entry a line, strings quoted where they hold more than the bare characters.
void writeOldStyle(const plist::Value& v, int indent, std::string& out) {
  auto text = [&out](const std::string& s) {
    const bool bare = !s.empty() && s.find_first_not_of(
                                        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN"
                                        "OPQRSTUVWXYZ0123456789_$/:.-") == std::string::npos;
    if (bare) {
      out += s;
      return;
    }
    out += '"';
    for (const char c : s) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  };
  const std::string tabs(static_cast<std::size_t>(indent) + 1, '\t');
  if (const plist::Dictionary* d = v.asDictionary()) {
    out += "{\n";
    for (const auto& [key, value] : *d) {
      out += tabs;
      text(key);
      out += " = ";
      writeOldStyle(value, indent + 1, out);
      out += ";\n";
    }
    out.append(static_cast<std::size_t>(indent), '\t') += "}";
  } else if (const plist::Array* a = v.asArray()) {
    out += "(\n";
    for (const plist::Value& e : *a) {
      out += tabs;
      writeOldStyle(e, indent + 1, out);
      out += ",\n";
    }
    out.append(static_cast<std::size_t>(indent), '\t') += ")";
  } else if (const plist::Data* data = v.asData()) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '<';
    for (const std::uint8_t b : *data) out.append({kHex[b >> 4], kHex[b & 15]});
    out += '>';
  } else {
    text(*v.asString());
  }
}

// The same content in the old text form and in the XML form.
struct TextPair {
  std::string oldStyle, xml;
};

const TextPair& textPair(int entries) {
  static std::map<int, TextPair> all;
  TextPair& t = all[entries];
  if (t.xml.empty()) {
    const plist::Value v = stringsOnly(fixture(entries, kText).value);
    writeOldStyle(v, 0, t.oldStyle);
    t.xml = plist::toXml(v);
    if (plist::parse(t.oldStyle).value != v || plist::parse(t.xml).value != v) {
      std::fprintf(stderr, "the two text forms do not read to the same value\n");
      std::exit(1);
    }
  }
  return t;
}

// The old text form read, and the XML form of the same content, in turn in one loop; the
// benchmark's time is the old form's, the XML form's is the counter xml_us.
void oldStyleBesideXml(benchmark::State& s) {
  using Clock = std::chrono::steady_clock;
  const TextPair& t = textPair(static_cast<int>(s.range(0)));
  double xmlSeconds = 0;
  for (auto _ : s) {
    const Clock::time_point start = Clock::now();
    plist::ParseResult old = plist::parse(t.oldStyle);
    if (!old.ok) std::abort();
    benchmark::DoNotOptimize(old);
    const Clock::time_point between = Clock::now();
    plist::ParseResult xml = plist::parse(t.xml);
    if (!xml.ok) std::abort();
    benchmark::DoNotOptimize(xml);
    const Clock::time_point end = Clock::now();
    s.SetIterationTime(std::chrono::duration<double>(between - start).count());
    xmlSeconds += std::chrono::duration<double>(end - between).count();
  }
  s.counters["xml_us"] = 1e6 * xmlSeconds / static_cast<double>(s.iterations());
  s.SetLabel(std::to_string(t.oldStyle.size()) + " bytes against " + std::to_string(t.xml.size()));
}

using Op = void (*)(const Fixture&);

// Has the allocator finish what the frees before it put off: glibc keeps small freed chunks
// aside and merges them all at the next request of 1 KiB or more, whoever makes it. Unsettled,
// the frees of libplist's tree of a hundred thousand nodes (some 30 ms) land in our next parse.
// 64 KiB is past the per-thread cache and below the size glibc maps on its own.
void settleHeap() {
  void* p = std::malloc(64 * 1024);
  benchmark::DoNotOptimize(p);
  std::free(p);
}

// Ours and libplist's in turn in one loop, each timed on its own and with the frees it made
// settled, so that both see the machine in the same state and their ratio holds from run to run.
// The benchmark's time is ours; libplist's is the counter libplist_us.
void sideBySide(benchmark::State& s, Op ours, Op theirs) {
  using Clock = std::chrono::steady_clock;
  const Fixture& f = fixture(static_cast<int>(s.range(0)), static_cast<Seconds>(s.range(1)));
  double theirsSeconds = 0;
  for (auto _ : s) {
    const Clock::time_point start = Clock::now();
    ours(f);
    settleHeap();
    const Clock::time_point between = Clock::now();
    theirs(f);
    settleHeap();
    const Clock::time_point end = Clock::now();
    s.SetIterationTime(std::chrono::duration<double>(between - start).count());
    theirsSeconds += std::chrono::duration<double>(end - between).count();
  }
  s.counters["libplist_us"] = 1e6 * theirsSeconds / static_cast<double>(s.iterations());
}

// 27 arrays, each holding the next one twice: 150 bytes that describe 2^27 leaves. Ours only:
// a reader that expands it runs out of memory.
void oursRefusesSharedReferences(benchmark::State& s) {
  std::string b = "bplist00";
  std::string table;
  for (int i = 0; i < 27; ++i) {
    table += static_cast<char>(b.size());
    if (i < 26) {
      b += static_cast<char>(0xA2);
      b += static_cast<char>(i + 1);
      b += static_cast<char>(i + 1);
    } else {
      b += static_cast<char>(0x09);
    }
  }
  const std::size_t tableOffset = b.size();
  b += table;
  std::string trailer(32, '\0');
  trailer[6] = trailer[7] = 1;
  trailer[15] = 27;
  trailer[31] = static_cast<char>(tableOffset);
  b += trailer;
  for (auto _ : s) {
    plist::ParseResult r = plist::parse(b);
    if (r.ok) s.SkipWithError("the file was expanded");
    benchmark::DoNotOptimize(r);
  }
  s.SetLabel(std::to_string(b.size()) + " bytes");
}

constexpr int kSizes[] = {10, 1000, 10000, 100000};

// The name a run is reported under: a side-by-side run has the kind of seconds among its
// arguments, the old text form's run only the entries.
std::string runName(const char* op, int entries, std::optional<Seconds> seconds) {
  const std::string kind = seconds ? "/" + std::to_string(*seconds) : "";
  return std::string(op) + "/" + std::to_string(entries) + kind + "/manual_time";
}

// Our time as a ratio of libplist's for each operation, size and kind of seconds.
void printRatios(const RatioReporter& reporter) {
  std::printf("\nours / libplist (time, taken in turn in one loop; below 1 is faster)\n");
  std::printf("%-13s %7s  %10s %10s  %10s %10s\n", "", "entries", "text us", "ratio", "reals us",
              "ratio");
  for (const char* op : {"xml_parse", "xml_write", "binary_parse", "binary_write"}) {
    for (int n : kSizes) {
      std::printf("%-13s %7d", op, n);
      for (Seconds seconds : {kText, kReals}) {
        const std::optional<double> ours = reporter.time(runName(op, n, seconds));
        const std::optional<double> theirs =
            reporter.counter(runName(op, n, seconds), "libplist_us");
        if (ours && theirs) {
          std::printf("  %10.1f %10.3f", *ours, *ours / *theirs);
        } else {
          std::printf("  %10s %10s", "-", "-");
        }
      }
      std::printf("\n");
    }
  }
  std::printf("\nold text form / XML form, the same content read (time; below 1 is faster)\n");
  for (int n : {10, 1000, 100000}) {
    const std::optional<double> old = reporter.time(runName("old_style_parse", n, std::nullopt));
    const std::optional<double> xml =
        reporter.counter(runName("old_style_parse", n, std::nullopt), "xml_us");
    if (old && xml) std::printf("%-15s %7d entries  %6.3f\n", "old_style_parse", n, *old / *xml);
  }
}

// Python's plistlib on the same bytes, when python3 is there: each operation timed by timeit in
// a python3 process, our time (from this run) as a ratio of it.
constexpr const char* kPlistlibScript = R"(import plistlib, sys, timeit
xml = open(sys.argv[1], 'rb').read()
binary = open(sys.argv[2], 'rb').read()
value = plistlib.loads(xml)
for f in (lambda: plistlib.loads(xml), lambda: plistlib.dumps(value, fmt=plistlib.FMT_XML),
          lambda: plistlib.loads(binary), lambda: plistlib.dumps(value, fmt=plistlib.FMT_BINARY)):
    t = timeit.Timer(f)
    n, _ = t.autorange()
    print(min(t.repeat(3, n)) / n * 1e6)
)";

void printPlistlibRatios(const RatioReporter& reporter) {
  char folder[] = "/tmp/ombrix2-plist-bench-XXXXXX";
  if (!::mkdtemp(folder)) return;
  const std::string script = std::string(folder) + "/plistlib_times.py";
  const std::string xmlPath = std::string(folder) + "/file.xml";
  const std::string binPath = std::string(folder) + "/file.bplist";
  auto write = [](const std::string& path, const std::string& bytes) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  };
  write(script, kPlistlibScript);
  bool header = false;
  for (int n : kSizes) {
    const Fixture& f = fixture(n, kText);
    write(xmlPath, f.xml);
    write(binPath, f.bin);
    const std::string command =
        "python3 " + script + " " + xmlPath + " " + binPath + " 2>/dev/null";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) break;
    double us[4] = {0, 0, 0, 0};
    int got = 0;
    while (got < 4 && std::fscanf(out, "%lf", &us[got]) == 1) ++got;
    const bool ok = ::pclose(out) == 0 && got == 4;
    if (!ok) break;
    if (!header) {
      std::printf("\nours / Python's plistlib (time; below 1 is faster)\n");
      header = true;
    }
    int k = 0;
    for (const char* op : {"xml_parse", "xml_write", "binary_parse", "binary_write"}) {
      const std::optional<double> ours = reporter.time(runName(op, n, kText));
      if (ours && us[k] > 0) std::printf("%-13s %7d entries  %6.3f\n", op, n, *ours / us[k]);
      ++k;
    }
  }
  for (const std::string& p : {script, xmlPath, binPath}) ::unlink(p.c_str());
  ::rmdir(folder);
}

}  // namespace

int main(int argc, char** argv) {
  const struct {
    const char* name;
    Op ours, theirs;
  } all[] = {{"xml_parse", oursXmlParse, libplistXmlParse},
             {"xml_write", oursXmlWrite, libplistXmlWrite},
             {"binary_parse", oursBinaryParse, libplistBinaryParse},
             {"binary_write", oursBinaryWrite, libplistBinaryWrite}};
  for (const auto& b : all) {
    benchmark::RegisterBenchmark(b.name, sideBySide, b.ours, b.theirs)
        ->ArgsProduct({{10, 1000, 10000, 100000}, {kText, kReals}})
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("old_style_parse", oldStyleBesideXml)
      ->Arg(10)
      ->Arg(1000)
      ->Arg(100000)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("binary_parse/refused_shared_references",
                               oursRefusesSharedReferences)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatios(reporter);
  printPlistlibRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
