// What the two host programs share: reading commands from a script or a terminal, and writing
// events as text lines or JSON objects.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

// Splits one script line into words: blanks separate words, `#` outside quotes starts a
// comment, and a word may be written in double quotes with \" and \\ inside. Returns false and
// sets `error` for an unterminated quote or a bad escape.
bool splitWords(std::string_view line, std::vector<std::string>& words, std::string& error);

// A word as a script writes it: as it stands, or in double quotes (with \" and \\) when it is
// empty or holds a blank, a quote, a backslash or a '#'.
std::string quoteWord(std::string_view word);

// The usage error of a command whose words from `first` to `last` (inclusive) were meant as one
// word: "usage: FORM (a word with blanks goes in double quotes: tap "Current Reply")".
std::string usageQuoting(std::string_view form, const std::vector<std::string>& words,
                         std::size_t first, std::size_t last);

// A number of seconds as the scripts write it: an optional minus sign, decimal digits and an
// optional fraction ("42", "-5", "1000.75"). Anything else (blanks, a plus sign, exponents,
// hexadecimal, inf, nan, a number too large for a double) gives false.
bool parseSeconds(std::string_view text, double& value);

// A JSON string literal (quotes included) for UTF-8 text.
std::string jsonString(std::string_view text);

// Where the host programs print. Events go to standard output, one line each.
class Output {
 public:
  Output(std::ostream& out, bool json) : out_(out), json_(json) {}
  bool json() const { return json_; }
  // `log: TEXT` or {"event":"log","text":...}
  void log(std::string_view text);
  // The `live` command: `live CLASS N` for each class with live objects, or `live none`.
  void live(const std::vector<std::pair<std::string, long>>& counts);
  // The `settings` command: the property list at `path` as XML, or `no settings file`, or
  // `settings file unreadable: <why>`.
  void settingsFile(const std::string& path);
  // A line printed as it stands (the caller formats JSON itself when json() is set).
  void line(std::string_view text);
  std::ostream& stream() { return out_; }

 private:
  std::ostream& out_;
  bool json_;
};

// What a host program tells a person about itself: `--help`, `--version` and `help`.
struct CommandHelp {
  const char* usage;  // "receive SERVICE ADDRESS [TEXT]"
  const char* what;   // one line
};
struct ProgramHelp {
  const char* name;     // "ombrix2-phone"
  const char* summary;  // one line: what the program stands for
  std::vector<CommandHelp> commands;
  // Whether the program takes --pictures DIR (ombrix2-settings).
  bool pictures = false;
  // The command's name: the first word of its usage.
  bool knows(std::string_view command) const;
  // The command names, comma-separated.
  std::string names() const;
};
// The project's version, as the package carries it.
const char* version();
// Usage, options and the command list, as `--help` prints them.
void printHelp(std::ostream& out, const ProgramHelp& help);
// One line per command, as `help` at the prompt prints them.
void printCommands(std::ostream& out, const ProgramHelp& help);

// Options common to both programs: [--root DIR] [--json] [--echo] [SCRIPT].
struct Options {
  std::string root;  // empty: the staged device next to the program
  bool json = false;
  bool echo = false;     // print each command and comment line of a script before carrying it out
  std::string script;    // empty: standard input
  std::string pictures;  // --pictures DIR: draw every screen that comes into view there
};
// Parses argv. Returns nothing when the program is to run; otherwise the status to exit with:
// 0 after `--help`/`-h` or `--version` printed what they print, 2 after a usage error printed
// its one-line message on stderr.
std::optional<int> parseOptions(int argc, char** argv, const ProgramHelp& help, Options& options);

// The staged device folder next to the running program (<bin>/../device/), with a trailing /.
std::string defaultRoot(const char* argv0);

// Runs commands one per line. `help` lists the commands; a command that `help` does not know is
// an error. `handle` carries out one known command (words non-empty) and returns false with
// `error` set when it cannot be understood or carried out. Errors print
// `PROGRAM: line N: <what>` on stderr; in a script they end the run with status 2, at a
// terminal the run goes on. Returns the exit status.
using Handler = std::function<bool(const std::vector<std::string>& words, std::string& error)>;
int runCommands(const Options& options, const ProgramHelp& help, const char* prompt,
                const Handler& handle);

}  // namespace sim
