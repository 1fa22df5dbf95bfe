// ombrix2-plist [--xml | --binary] [-o OUT] FILE
//
// Reads a property list in either form from FILE ("-": standard input) and writes it in the
// chosen form (XML unless --binary) to OUT or to standard output. OUT is written beside itself
// and renamed over, so it is never left half written, holding the lock that our writers of the
// settings file take (".OUT.lock" beside it).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "file/file.h"
#include "plist/plist.h"

namespace {

constexpr const char* kUsage = "usage: ombrix2-plist [--xml | --binary] [-o OUT] FILE\n";

// One line on standard error: "ombrix2-plist: NAME: WHAT".
int failure(const std::string& name, std::string what) {
  for (char& c : what) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "ombrix2-plist: %s: %s\n", name.c_str(), what.c_str());
  return 1;
}

// The line of a write that did not happen: "ombrix2-plist: OUT's lock is not a regular file;
// nothing written", "ombrix2-plist: OUT cannot be written: <the system's reason>".
int notWritten(const std::string& out, const file::SaveResult& result) {
  const char* nothing = result.outcome == file::SaveResult::Failed ? "" : "; nothing written";
  std::fprintf(stderr, "ombrix2-plist: %s%s\n", result.why(out).c_str(), nothing);
  return 1;
}

int usage(const char* what) {
  std::fprintf(stderr, "ombrix2-plist: %s\n%s", what, kUsage);
  return 2;
}

bool writeAll(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  enum class Form { Unset, Xml, Binary } form = Form::Unset;
  std::string out, file;
  bool haveOut = false, haveFile = false, optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsDone && (arg == "--xml" || arg == "--binary")) {
      const Form f = arg == "--xml" ? Form::Xml : Form::Binary;
      if (form != Form::Unset && form != f) return usage("--xml and --binary exclude each other");
      form = f;
    } else if (!optionsDone && arg == "-o") {
      if (i + 1 >= argc) return usage("-o needs a file name");
      if (haveOut) return usage("-o given twice");
      out = argv[++i];
      haveOut = true;
    } else if (!optionsDone && (arg == "--help" || arg == "-h")) {
      std::printf(
          "ombrix2-plist %s: reads a property list (XML, binary or the old text form) and writes "
          "it again\n\n"
          "%s"
          "       ombrix2-plist --help | --version\n\n"
          "  FILE      the property list to read; - for standard input\n"
          "  --xml     write the XML form (the default)\n"
          "  --binary  write the binary form\n"
          "  -o OUT    write to OUT, atomically, instead of standard output\n\n"
          "A file that is not a property list: one line on standard error, status 1;\n"
          "a usage error: status 2.\n",
          OMBRIX2_VERSION, kUsage);
      return 0;
    } else if (!optionsDone && arg == "--version") {
      std::printf("ombrix2-plist %s\n", OMBRIX2_VERSION);
      return 0;
    } else if (!optionsDone && arg == "--") {
      optionsDone = true;
    } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
      return usage(("unknown option " + arg).c_str());
    } else {
      if (haveFile) return usage("only one FILE may be given");
      file = arg;
      haveFile = true;
    }
  }
  if (!haveFile) return usage("no FILE given");

  std::string bytes;
  const file::FileRead read =
      file == "-" ? file::readStream(STDIN_FILENO, bytes) : file::readFile(file, bytes);
  if (!read) return failure(file, read.why());

  const plist::ParseResult parsed = plist::parse(bytes);
  if (!parsed.ok) return failure(file, parsed.error);
  const std::string written =
      form == Form::Binary ? plist::toBinary(parsed.value) : plist::toXml(parsed.value);

  if (!haveOut || out == "-") {
    if (!writeAll(STDOUT_FILENO, written)) return failure("standard output", std::strerror(errno));
    return 0;
  }
  // Our own writers of the settings file hold the writers' lock for their change: so does this.
  const file::WriterLock lock(out);
  if (!lock.permits()) return notWritten(out, lock.refusal());
  if (lock.held()) file::sweepLeftovers(out);
  const file::SaveResult saved = file::writeFileAtomically(out, written);
  if (!saved) return notWritten(out, saved);
  if (saved.folderFlushError != 0) {
    std::fprintf(stderr,
                 "ombrix2-plist: warning: %s: written, but its folder was not flushed: %s\n",
                 out.c_str(), std::strerror(saved.folderFlushError));
  }
  return 0;
}
