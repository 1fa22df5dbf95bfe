/*
 * Runs line-based commands from a script or terminal and prints their results as text or JSON. The
 * command loop splits each line into words, answers help itself, checks other names against the
 * program's command list and passes known ones to the caller's handler. A failure at any of these
 * steps sets an error message that is reported in one place, which ends a script but not a
 * terminal session. Option parsing comes before the loop and tells the caller whether to run at
 * all. Event output is flushed as it is written, so it keeps its place among messages on standard
 * error.
 */
#include "sim/script.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "file/file.h"
#include "plist/plist.h"

namespace sim {

bool splitWords(std::string_view line, std::vector<std::string>& words, std::string& error) {
  // The caller can reuse one vector for many lines. After a failure it still holds the words read
  // before the bad one, so the result must be checked before the words are used.
  words.clear();
  std::size_t i = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    // A '#' is tested just where a word would begin, so a#b stays one word while a #b ends after
    // a.
    if (i >= line.size() || line[i] == '#') break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          // A backslash that ends the line is reported as a bad escape, not as an unterminated
          // quote.
          if (i >= line.size() || (line[i] != '"' && line[i] != '\\')) {
            error = "bad escape in quoted word (only \\\" and \\\\ are allowed)";
            return false;
          }
          // The escaped character is taken here and stepped over, so an escaped quote does not
          // close the word.
          word += line[i++];
        } else {
          word += c;
        }
      }
      if (!closed) {
        error = "unterminated quote";
        return false;
      }
      // Text glued to a closing quote is refused instead of being joined or split; a comment may
      // follow directly.
      if (i < line.size() && !blank(line[i]) && line[i] != '#') {
        error = "a quoted word must be followed by a blank";
        return false;
      }
    } else {
      while (i < line.size() && !blank(line[i])) word += line[i++];
    }
    // A pair of quotes with nothing between them arrives here as an empty word and is kept.
    words.push_back(std::move(word));
  }
  return true;
}

std::string quoteWord(std::string_view word) {
  // These are the characters that splitWords can treat specially, and an empty word would vanish
  // without quotes. Thus splitWords reads a quoted result back as the same single word: a"b is
  // written as "a\"b".
  const bool plain = !word.empty() && word.find_first_of(" \t\r\n\"\\#") == std::string::npos;
  if (plain) return std::string(word);
  std::string out = "\"";
  for (const char c : word) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// With the words tap, Current, Reply and the range 1 to 2, the example reads tap "Current Reply".
std::string usageQuoting(std::string_view form, const std::vector<std::string>& words,
                         std::size_t first, std::size_t last) {
  std::string example;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i < first || i > last) {
      example += (i ? " " : "") + quoteWord(words[i]);
      continue;
    }
    std::string joined = words[first];
    for (std::size_t j = first + 1; j <= last && j < words.size(); ++j) joined += " " + words[j];
    example += " " + quoteWord(joined);
    // The joined words are skipped; the loop's own increment then moves on to the word after them.
    i = last;
  }
  return "usage: " + std::string(form) + " (a word with blanks goes in double quotes: " + example +
         ")";
}

// The form is checked by hand because strtod alone also accepts leading blanks, a plus sign,
// exponents, hexadecimal, inf and nan. For -5.25 the index goes from 1 to 2 past the whole part
// and to 5 past the fraction, which is the length, so it is accepted.
bool parseSeconds(std::string_view text, double& value) {
  const auto digits = [&](std::size_t from) {
    std::size_t to = from;
    while (to < text.size() && text[to] >= '0' && text[to] <= '9') ++to;
    return to - from;
  };
  std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  const std::size_t whole = digits(i);
  // Digits are required on both sides of a point, so .5 fails here and 5. fails at the fraction
  // below.
  if (whole == 0) return false;
  i += whole;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fraction = digits(i + 1);
    if (fraction == 0) return false;
    i += 1 + fraction;
  }
  if (i != text.size()) return false;
  // A string_view need not end in a zero byte, which strtod relies on to stop.
  const std::string copy(text);
  // strtod does not clear errno on success, so an old ERANGE would otherwise be mistaken for its
  // own.
  errno = 0;
  value = std::strtod(copy.c_str(), nullptr);
  // Overflow gives ERANGE with an infinite result and is refused; underflow gives ERANGE with a
  // finite one and passes.
  return errno != ERANGE || std::isfinite(value);  // a fraction too small to hold reads as 0
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the control
    // character test below. As unsigned it is 195 and is copied unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

void Output::log(std::string_view text) {
  if (json_) {
    out_ << "{\"event\":\"log\",\"text\":" << jsonString(text) << "}\n";
  } else {
    out_ << "log: " << text << "\n";
  }
  out_.flush();
}

void Output::live(const std::vector<std::pair<std::string, long>>& counts) {
  for (const auto& [name, count] : counts) {
    line(json_ ? "{\"event\":\"live\",\"class\":" + jsonString(name) +
                     ",\"count\":" + std::to_string(count) + "}"
               : "live " + name + " " + std::to_string(count));
  }
  // An empty list still prints one line, so whoever reads the output gets an answer to the
  // command.
  if (counts.empty()) line(json_ ? "{\"event\":\"live\",\"class\":null,\"count\":0}" : "live none");
}

void Output::settingsFile(const std::string& path) {
  std::string bytes;
  const file::FileRead read = file::readFile(path, bytes);
  // A missing file is a normal state with its own answer; other read failures are reported as
  // errors below.
  if (read.outcome == file::FileRead::Missing) {
    line(json_ ? "{\"event\":\"settings\",\"present\":false}" : "no settings file");
    return;
  }
  // A failed read leaves a default result that tests as failed, so read and parse errors share the
  // next branch, which picks the matching reason.
  const plist::ParseResult parsed = read ? plist::parse(bytes) : plist::ParseResult{};
  if (!parsed) {
    const std::string why = read ? parsed.error : read.why();
    line(json_ ? "{\"event\":\"settings\",\"present\":true,\"error\":" + jsonString(why) + "}"
               : "settings file unreadable: " + why);
    return;
  }
  const std::string xml = plist::toXml(parsed.value);
  if (json_) {
    line("{\"event\":\"settings\",\"present\":true,\"xml\":" + jsonString(xml) + "}");
  } else {
    out_ << xml;
    // The XML spans several lines and may lack a final newline; without one the next event would
    // continue its last line.
    if (!xml.empty() && xml.back() != '\n') out_ << "\n";
    out_.flush();
  }
}

void Output::line(std::string_view text) {
  out_ << text << "\n";
  out_.flush();
}

bool ProgramHelp::knows(std::string_view command) const {
  for (const CommandHelp& c : commands) {
    const std::string_view usage = c.usage;
    // The name is the usage up to its first blank. A usage without arguments has no blank, find
    // returns npos and substr takes the whole text.
    if (usage.substr(0, usage.find(' ')) == command) return true;
  }
  return false;
}

std::string ProgramHelp::names() const {
  std::string out;
  for (const CommandHelp& c : commands) {
    const std::string_view usage = c.usage;
    if (!out.empty()) out += ", ";
    out += usage.substr(0, usage.find(' '));
  }
  return out;
}

const char* version() {
  return OMBRIX2_VERSION;
}

void printCommands(std::ostream& out, const ProgramHelp& help) {
  std::size_t width = 0;
  for (const CommandHelp& c : help.commands)
    width = std::max(width, std::string_view(c.usage).size());
  for (const CommandHelp& c : help.commands) {
    const std::string_view usage = c.usage;
    // Descriptions line up two blanks past the widest usage: with a width of 20, a usage of 9
    // characters gets 13 blanks.
    out << "  " << usage << std::string(width - usage.size() + 2, ' ') << c.what << "\n";
  }
  // The word help has 4 characters, so width - 2 blanks reach the same column. The test keeps the
  // unsigned subtraction from wrapping when the list is empty or very narrow.
  out << "  help" << std::string(width > 2 ? width - 2 : 2, ' ') << "this list\n";
}

void printHelp(std::ostream& out, const ProgramHelp& help) {
  out << help.name << " " << version() << ": " << help.summary << "\n\n"
      << "usage: " << help.name << " [--root DIR] [--json] [--echo]"
      << (help.pictures ? " [--pictures DIR]" : "") << " [SCRIPT]\n"
      << "       " << help.name << " --help | --version\n\n"
      << "Reads one command per line from SCRIPT, or from standard input (with a prompt at a\n"
      << "terminal). '#' starts a comment; a word may be written in double quotes.\n\n"
      << "options:\n"
      << "  --root DIR  the simulated device's folder (default: the staged device beside the "
         "program)\n"
      << "  --json      one JSON object per event\n"
      << "  --echo      print each script line above its output\n";
  if (help.pictures) {
    out << "  --pictures DIR  draw every screen that comes into view as DIR/NN-TITLE.png\n";
  }
  out << "\ncommands:\n";
  printCommands(out, help);
}

// Arguments are handled from left to right and the first one that settles the outcome returns, so
// an unknown option before --help is still an error. When a status is returned, options may be
// partly filled.
std::optional<int> parseOptions(int argc, char** argv, const ProgramHelp& help, Options& options) {
  const char* program = help.name;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      printHelp(std::cout, help);
      return 0;
    } else if (arg == "--version") {
      std::cout << program << " " << version() << "\n";
      return 0;
    } else if (arg == "--root") {
      if (i + 1 >= argc) {
        std::cerr << program << ": --root needs a folder\n";
        return 2;
      }
      // The increment consumes the folder, which would otherwise be taken for the script.
      options.root = argv[++i];
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--echo") {
      options.echo = true;
    } else if (arg == "--pictures" && help.pictures) {
      if (i + 1 >= argc) {
        std::cerr << program << ": --pictures needs a folder\n";
        return 2;
      }
      options.pictures = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      std::cerr << program << ": unknown option " << arg << " (usage: " << program
                << " [--root DIR] [--json] [--echo] [SCRIPT]; --help tells more)\n";
      return 2;
    } else if (options.script.empty()) {
      options.script = arg;
    } else {
      std::cerr << program << ": only one script may be given\n";
      return 2;
    }
  }
  // An empty root stays empty, because that means the default device; adding a slash would turn it
  // into the file system root.
  if (!options.root.empty() && options.root.back() != '/') options.root += '/';
  return std::nullopt;
}

std::string defaultRoot(const char* argv0) {
  char buf[PATH_MAX];
  std::string exe;
  // readlink writes no terminating zero, so the path is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    exe.assign(buf, static_cast<std::size_t>(n));
  } else {
    exe = argv0 ? argv0 : "";
  }
  const auto slash = exe.rfind('/');
  // For /opt/x/bin/prog the result is /opt/x/bin/../device/. A name without a slash, possible when
  // argv0 is used, counts from the current directory.
  const std::string dir = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
  return dir + "/../device/";
}

int runCommands(const Options& options, const ProgramHelp& help, const char* prompt,
                const Handler& handle) {
  std::istringstream file;
  std::istream* in = &std::cin;
  if (!options.script.empty() && options.script != "-") {
    // Read whole first: a FIFO, a device or a folder given as the script is refused at once.
    std::string bytes;
    const file::FileRead read = file::readFile(options.script, bytes);
    if (!read) {
      std::cerr << help.name << ": cannot open script " << options.script << ": " << read.why()
                << "\n";
      return 2;
    }
    file.str(std::move(bytes));
    in = &file;
  }
  // The prompt needs a terminal on standard input; a script file or a pipe counts as a script,
  // where the first error ends the run.
  const bool interactive = in == &std::cin && isatty(STDIN_FILENO);
  std::string text;
  std::vector<std::string> words;
  int lineNumber = 0;
  for (;;) {
    if (interactive) {
      std::cout << prompt << std::flush;
    }
    if (!std::getline(*in, text)) break;
    // Blank and comment lines count too, so the number in an error matches the line in the script
    // file.
    ++lineNumber;
    std::string error;
    bool ok = splitWords(text, words, error);
    // The echo comes before the split result is examined, so a malformed line appears above its
    // error. It is left out with JSON, where it would mix plain text into the objects.
    if (options.echo && !options.json && !interactive) {
      // A person following a script sees each command (and its comments) above its output.
      const auto first = text.find_first_not_of(" \t\r");
      if (first != std::string::npos)
        std::cout << (text[first] == '#' ? "" : "> ") << text.substr(first) << "\n";
    }
    if (ok && words.empty()) continue;
    // The ok test must come first in this chain: a line that failed to split may have left words
    // empty, and words[0] would then be out of range.
    if (ok && words[0] == "help") {
      if (words.size() == 1) {
        printCommands(std::cout, help);
        std::cout.flush();
      } else {
        error = "usage: help";
        ok = false;
      }
    } else if (ok && !help.knows(words[0])) {
      error = "unknown command " + words[0] + " (commands: " + help.names() + ", help)";
      ok = false;
    } else if (ok) {
      ok = handle(words, error);
    }
    if (!ok) {
      // Standard output is flushed first so that the message appears after the output of the
      // commands before it.
      std::cout.flush();
      std::cerr << help.name << ": line " << lineNumber << ": " << error << "\n";
      if (!interactive) return 2;
    }
  }
  // End of input at a prompt leaves the cursor on the prompt's line, so a newline is printed
  // before the program exits.
  if (interactive) std::cout << "\n";
  return 0;
}

}  // namespace sim
