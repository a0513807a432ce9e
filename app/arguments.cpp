// SPDX-License-Identifier: MIT
#include "app/arguments.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/format_options.h"
#include "commands/host.h"
#include "text/escapes.h"
#include "text/numbers.h"

namespace app {
namespace {

enum Option : int {
  kCreate = 256,
  kDisplay,
  kRepair,
  kJson,
  kToEnd,
  kDryRun,
  kNoClobber,
  kGuess,
  kFloat,
  kLike,
  // The format options have sox's short names.
  kChannels = 'c',
  kRate = 'r',
  kBits = 'b',
  kOutput = 'o',
  kOutputDirectory = 'O',
  kWriteNothingOver = 'n',
  kQuiet = 'q',
  kHelp = 'h',
  kVersion = 'v',
};

// The short options; the leading '-' hands every path over in its place
// (getopt's code 1) instead of moving it behind the options, and ':' makes
// getopt quiet: the messages are the program's own.
constexpr const char* kShortOptions = "-:hnqvo:O:c:r:b:";
// The short options that take no value, and those that take the rest of
// their word or the next one.
constexpr std::string_view kShortFlags = "hnqv";
constexpr std::string_view kShortWithValue = "oOcrb";

constexpr std::array<option, 19> kLongOptions = {{
    {"create", no_argument, nullptr, kCreate},
    {"display", no_argument, nullptr, kDisplay},
    {"repair", no_argument, nullptr, kRepair},
    {"guess", no_argument, nullptr, kGuess},
    {"json", no_argument, nullptr, kJson},
    {"channels", required_argument, nullptr, kChannels},
    {"rate", required_argument, nullptr, kRate},
    {"bits", required_argument, nullptr, kBits},
    {"float", no_argument, nullptr, kFloat},
    {"dry-run", no_argument, nullptr, kDryRun},
    {"to-end", no_argument, nullptr, kToEnd},
    {"like", required_argument, nullptr, kLike},
    {"no-clobber", no_argument, nullptr, kNoClobber},
    {"output", required_argument, nullptr, kOutput},
    {"output-dir", required_argument, nullptr, kOutputDirectory},
    {"quiet", no_argument, nullptr, kQuiet},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
}};

// The options that name a command, and the command each runs.
struct CommandOption {
  Option code;
  const char* name;
  cli::CommandLineAction action;
};
// ParseArguments keeps pointers to these entries and tells commands apart by them, which works
// because the table lives as long as the program.
constexpr std::array<CommandOption, 3> kCommandOptions = {{
    {kCreate, "--create", cli::CommandLineAction::Create},
    {kDisplay, "--display", cli::CommandLineAction::Display},
    {kRepair, "--repair", cli::CommandLineAction::Repair},
}};

// The full name of the long option whose code getopt gives.
std::string_view LongName(int code) {
  // Gives the full name even when the user shortened it: after "--ch" with no value the message
  // says "--channels". The closing entry has no name and is passed over.
  for (const option& known : kLongOptions) {
    if (known.name != nullptr && known.val == code) return known.name;
  }
  return {};
}

// Starts from a fresh Arguments, so nothing gathered before the mistake reaches the caller beside
// the error.
Arguments UsageError(std::string error) {
  Arguments arguments;
  arguments.mode = Arguments::Mode::Usage;
  arguments.error = std::move(error);
  return arguments;
}

// The word comes straight from argv and may hold control characters or bytes that are not UTF-8,
// so it is escaped before it goes into a message.
std::string Quoted(std::string_view word) { return commands::QuotedName(wav::EscapedText(word)); }

// A word with one dash that is not a cluster of the short options, such as
// "-x.raw": most likely a file name, and told as one word.
bool IsUnknownShortWord(std::string_view word) {
  // A lone "-" is a path, the standard input, and a word that starts with "--" is a long option or
  // the end of the options; neither is judged here.
  if (word.size() < 2 || word[0] != '-' || word[1] == '-') return false;
  // In "-x.raw" the x is in neither string, so the word is unknown; in "-n.raw" the n passes and
  // the '.' decides. "-qh" runs through and is a cluster. In "-qofile" the search stops at the o,
  // so the letters of "file" are not taken for options.
  for (const char letter : word.substr(1)) {
    // What follows -o or -O is its value.
    if (kShortWithValue.find(letter) != std::string_view::npos) return false;
    // This test must follow the one for o and O, which kShortFlags does not hold and which would
    // count as unknown here.
    if (kShortFlags.find(letter) == std::string_view::npos) return true;
  }
  return false;
}

// The long options that a shortened name could be, as getopt_long matches
// them: every one that begins with it.
std::vector<std::string_view> LongNamesBeginningWith(std::string_view prefix) {
  std::vector<std::string_view> names;
  for (const option& known : kLongOptions) {
    if (known.name != nullptr && std::string_view(known.name).starts_with(prefix)) names.emplace_back(known.name);
  }
  return names;
}

std::string UnknownShortWord(std::string_view word) {
  return "unknown option " + Quoted(word) + "; put -- before a FILE whose name begins with '-'";
}

// Takes the format that --repair rebuilds a lost header with into `repair`:
// the sibling that --like names, or --channels, --rate and --bits, all three,
// as nothing in a file whose format is lost stands for a default. Gives the
// usage error where they do not give one.
std::string TakeRepairFormat(const std::optional<std::string>& like, const cli::FormatOptionTexts& format,
                             commands::RepairOptions& repair) {
  const bool anyFormat = format.channels || format.rate || format.bits;
  if (like && anyFormat) return "--like and --channels, --rate or --bits cannot be given together";
  if (like) {
    if (like->empty()) return "--like takes the name of a WAV file of the same format";
    repair.like = *like;
  }
  if (!anyFormat) return {};
  if (!format.channels || !format.rate || !format.bits) {
    return "--repair takes --channels, --rate and --bits together, or --like";
  }
  const cli::FormatChoice choice = cli::PcmFormatFromOptions(format);
  if (!choice.format) return wav::EscapedText(choice.error);
  repair.format = *choice.format;
  return {};
}

// The options and paths as given, before any rule between them is applied.
struct Given {
  // The commands asked for, each once, in the order given.
  std::vector<const CommandOption*> commands;
  bool json = false;
  bool quiet = false;
  // --guess: a command of its own, or with --create the source of its format.
  bool guess = false;
  commands::RepairOptions repair;
  // --like, with --repair: the sibling that gives a lost header's format.
  std::optional<std::string> like;
  // -n, whose meaning is the command's: --no-clobber or --dry-run.
  bool writeNothingOver = false;
  bool noClobber = false;
  std::optional<std::string> output;
  std::optional<std::string> outputDirectory;
  bool help = false;
  bool version = false;
  // The format options of --create, as given; the last of each counts.
  cli::FormatOptionTexts format;
  // Argv's own texts, which live as long as the program: a call with many
  // paths holds no copy of them.
  std::vector<const char*> paths;

  bool Commanded() const { return !commands.empty(); }
  std::string CommandName() const { return commands.empty() ? "" : commands.front()->name; }
  bool Creating() const { return Commanded() && commands.front()->code == kCreate; }
  bool Repairing() const { return Commanded() && commands.front()->code == kRepair; }
  // The format options as the create reads them: with --guess, a rate that
  // must fit whatever the guess gives, at most 2 channels of 32 bits.
  cli::FormatOptionTexts CreateFormat() const {
    cli::FormatOptionTexts texts = format;
    if (guess) {
      texts.channels = "2";
      texts.bits = "32";
    }
    return texts;
  }
};

// Asks for the command of the option, once however often it is given.
void TakeCommand(Given& given, Option code) {
  const CommandOption* command = &*std::find_if(kCommandOptions.begin(), kCommandOptions.end(),
                                                [code](const CommandOption& known) { return known.code == code; });
  if (std::find(given.commands.begin(), given.commands.end(), command) == given.commands.end()) {
    given.commands.push_back(command);
  }
}

// What each option and each path (getopt's code 1) puts into what is given.
struct Taking {
  int code;
  void (*take)(Given& given, const char* value);
};
constexpr auto kTakings = std::to_array<Taking>({
    {1, [](Given& given, const char* value) { given.paths.emplace_back(value); }},
    {kGuess, [](Given& given, const char*) { given.guess = true; }},
    {kJson, [](Given& given, const char*) { given.json = true; }},
    {kQuiet, [](Given& given, const char*) { given.quiet = true; }},
    {kDryRun, [](Given& given, const char*) { given.repair.dryRun = true; }},
    {kWriteNothingOver, [](Given& given, const char*) { given.writeNothingOver = true; }},
    {kNoClobber, [](Given& given, const char*) { given.noClobber = true; }},
    {kOutput, [](Given& given, const char* value) { given.output = value; }},
    {kOutputDirectory, [](Given& given, const char* value) { given.outputDirectory = value; }},
    {kToEnd, [](Given& given, const char*) { given.repair.toEnd = true; }},
    {kLike, [](Given& given, const char* value) { given.like = value; }},
    {kHelp, [](Given& given, const char*) { given.help = true; }},
    {kVersion, [](Given& given, const char*) { given.version = true; }},
    {kChannels, [](Given& given, const char* value) { given.format.channels = value; }},
    {kRate, [](Given& given, const char* value) { given.format.rate = value; }},
    {kBits, [](Given& given, const char* value) { given.format.bits = value; }},
    {kFloat, [](Given& given, const char*) { given.format.isFloat = true; }},
    {kCreate, [](Given& given, const char*) { TakeCommand(given, kCreate); }},
    {kDisplay, [](Given& given, const char*) { TakeCommand(given, kDisplay); }},
    {kRepair, [](Given& given, const char*) { TakeCommand(given, kRepair); }},
});

// Why getopt refused the word it has just passed, code ':' for an option
// that takes a value given last, else an unknown or ambiguous long option,
// or one given an argument.
std::string Refusal(int code, char* const* argv) {
  if (code == ':') {
    // getopt names it by its code, which a short option shares with its
    // long one.
    const bool isLong = std::string_view(argv[optind - 1]).starts_with("--");
    const std::string name =
        isLong ? "--" + std::string(LongName(optopt)) : std::string{'-', static_cast<char>(optopt)};
    return "option " + Quoted(name) + " needs an argument";
  }
  const std::string_view given = argv[optind - 1];
  const std::size_t equals = given.find('=');
  if (optopt != 0 && equals != std::string_view::npos) {
    return "option " + Quoted(given.substr(0, equals)) + " takes no argument";
  }
  // A shortened name that more than one option begins with, told as
  // getopt_long tells it.
  if (given.starts_with("--")) {
    const std::vector<std::string_view> candidates = LongNamesBeginningWith(given.substr(0, equals).substr(2));
    if (candidates.size() > 1) {
      std::string error = "option " + Quoted(given.substr(0, equals)) + " is ambiguous; possibilities:";
      for (const std::string_view candidate : candidates) error += " '--" + std::string(candidate) + "'";
      return error;
    }
  }
  return "unknown option " + Quoted(given);
}

// Reads every word into what is given; tells why when a word is refused.
std::optional<std::string> ReadWords(int argc, char* const* argv, Given& given) {
  given.paths.reserve(static_cast<std::size_t>(std::max(argc - 1, 0)));
  // getopt keeps its place in the C library; 0 starts it afresh.
  optind = 0;
  opterr = 0;
  for (;;) {
    const int word = optind == 0 ? 1 : optind;
    const int code = getopt_long(argc, argv, kShortOptions, kLongOptions.data(), nullptr);
    if (code == -1) break;
    // A cluster is judged whole, at its first letter.
    if (word < argc && IsUnknownShortWord(argv[word])) return UnknownShortWord(argv[word]);
    const auto* const taking =
        std::find_if(kTakings.begin(), kTakings.end(), [code](const Taking& known) { return known.code == code; });
    if (taking == kTakings.end()) return Refusal(code, argv);
    taking->take(given, optarg);
  }
  for (int i = optind; i < argc; ++i) given.paths.emplace_back(argv[i]);
  return std::nullopt;
}

// A rule between the options: the usage error when what is given breaks it,
// else empty. The rules are judged in the order of the table, and the first
// broken one is told.
using Rule = std::string (*)(const Given& given);

// The error of the first of the options named that is given, each with a
// flag that tells whether it is.
std::string FirstGiven(std::initializer_list<std::pair<const char*, bool>> options, std::string_view error) {
  for (const auto& [name, given] : options) {
    if (given) return std::string(name) + std::string(error);
  }
  return "";
}

constexpr auto kRules = std::to_array<Rule>({
    [](const Given& given) -> std::string {
      if (given.commands.size() < 2) return "";
      return std::string(given.commands[0]->name) + " and " + given.commands[1]->name + " cannot be given together";
    },
    [](const Given& given) -> std::string {
      if (!given.guess || !given.Commanded() || given.Creating()) return "";
      return given.CommandName() + " and --guess cannot be given together";
    },
    [](const Given& given) -> std::string {
      if (!given.guess || !given.Creating()) return "";
      return FirstGiven({{"--channels", given.format.channels.has_value()},
                         {"--bits", given.format.bits.has_value()},
                         {"--float", given.format.isFloat}},
                        " cannot be given with --guess, which takes it from each FILE");
    },
    [](const Given& given) -> std::string {
      // -n writes nothing over what is there, each command in its own way,
      // as cp -n keeps an existing file and rsync -n writes nothing at all.
      const bool meant = !given.writeNothingOver || given.Creating() || given.Repairing();
      return meant ? "" : "-n needs --create (--no-clobber) or --repair (--dry-run)";
    },
    [](const Given& given) -> std::string {
      if (given.Creating()) return "";
      return FirstGiven({{"--output", given.output.has_value()},
                         {"--output-dir", given.outputDirectory.has_value()},
                         {"--no-clobber", given.noClobber}},
                        " needs --create");
    },
    [](const Given& given) -> std::string {
      if (given.Repairing()) return "";
      return FirstGiven(
          {{"--dry-run", given.repair.dryRun}, {"--to-end", given.repair.toEnd}, {"--like", given.like.has_value()}},
          " needs --repair");
    },
    [](const Given& given) -> std::string {
      if (given.Creating() || given.Repairing()) return "";
      return FirstGiven({{"--channels", given.format.channels.has_value()},
                         {"--rate", given.format.rate.has_value()},
                         {"--bits", given.format.bits.has_value()}},
                        " needs --create or --repair");
    },
    [](const Given& given) -> std::string {
      return !given.Creating() && given.format.isFloat ? "--float needs --create" : "";
    },
    // The repair's own: the format it rebuilds a lost header with.
    [](const Given& given) -> std::string {
      commands::RepairOptions repair;
      return given.Repairing() ? TakeRepairFormat(given.like, given.format, repair) : "";
    },
    [](const Given& given) -> std::string {
      const bool guessing = !given.Commanded() && given.guess;
      return guessing && given.paths.empty() ? "--guess needs at least one FILE" : "";
    },
    // The window's own: no command, and no --guess.
    [](const Given& given) -> std::string {
      if (given.Commanded() || given.guess) return "";
      return FirstGiven({{"--json", given.json}, {"--quiet", given.quiet}},
                        " needs --create, --display, --repair or --guess");
    },
    [](const Given& given) -> std::string {
      const bool window = !given.Commanded() && !given.guess;
      return window && given.paths.size() > 1 ? "the window opens on one FILE or FOLDER only" : "";
    },
    [](const Given& given) -> std::string {
      return given.Commanded() && given.paths.empty() ? given.CommandName() + " needs at least one FILE" : "";
    },
    // The create's own, with at least one FILE.
    [](const Given& given) -> std::string {
      if (!given.Creating()) return "";
      // The refusal quotes what was given, which is shown as every word is.
      const cli::FormatChoice choice = cli::PcmFormatFromOptions(given.CreateFormat());
      return choice.format ? "" : wav::EscapedText(choice.error);
    },
    [](const Given& given) -> std::string {
      const bool both = given.Creating() && given.output && given.outputDirectory;
      return both ? "--output and --output-dir cannot be given together" : "";
    },
    [](const Given& given) -> std::string {
      if (!given.Creating() || !given.output || given.paths.size() < 2) return "";
      return "--output names the output of one FILE, not of " + wav::DecimalText(given.paths.size()) +
             "; --output-dir takes the outputs of many";
    },
    [](const Given& given) -> std::string {
      if (!given.Creating() || !given.output || !(given.output->empty() || given.output->ends_with('/'))) return "";
      return "--output takes the name of a file, not " + Quoted(*given.output) + "; --output-dir takes a folder";
    },
    [](const Given& given) -> std::string {
      const bool fromInput = std::any_of(given.paths.begin(), given.paths.end(),
                                         [](const char* path) { return path == cli::kStandardStream; });
      return given.Creating() && !given.output && fromInput
                 ? "--create - needs --output: standard input has no folder to write beside"
                 : "";
    },
    [](const Given& given) -> std::string {
      const bool intoOutput = given.Creating() && given.output == cli::kStandardStream;
      return intoOutput && given.json ? "--json prints on standard output, which --output - gives to the WAV" : "";
    },
});

// The run that what is given asks for, once it keeps every rule.
Arguments Run(Given given) {
  Arguments arguments;
  if (!given.Commanded() && !given.guess) {
    if (!given.paths.empty()) arguments.path = std::string(given.paths.front());
    return arguments;
  }
  arguments.mode = Arguments::Mode::Commands;
  arguments.run.action = given.Commanded() ? given.commands.front()->action : cli::CommandLineAction::Guess;
  arguments.run.json = given.json;
  arguments.run.quiet = given.quiet;
  arguments.run.paths = std::move(given.paths);
  if (!given.Commanded()) return arguments;
  if (given.Creating()) {
    arguments.run.format = *cli::PcmFormatFromOptions(given.CreateFormat()).format;
    arguments.run.guess = given.guess;
    arguments.run.output = given.output;
    arguments.run.outputDirectory = given.outputDirectory;
    arguments.run.noClobber = given.noClobber || given.writeNothingOver;
  }
  arguments.run.repair = given.repair;
  if (given.Repairing()) {
    if (given.writeNothingOver) arguments.run.repair.dryRun = true;
    static_cast<void>(TakeRepairFormat(given.like, given.format, arguments.run.repair));
  }
  return arguments;
}

}  // namespace

Arguments ParseArguments(int argc, char* const* argv) {
  Given given;
  if (const std::optional<std::string> refused = ReadWords(argc, argv, given)) return UsageError(*refused);
  Arguments arguments;
  if (given.help || given.version) {
    arguments.mode = given.help ? Arguments::Mode::Help : Arguments::Mode::Version;
    return arguments;
  }
  for (const Rule rule : kRules) {
    if (std::string broken = rule(given); !broken.empty()) return UsageError(std::move(broken));
  }
  return Run(std::move(given));
}

std::string HelpText() {
  return "Usage: wavheader [FILE | FOLDER]\n"
         "  or:  wavheader --create [FORMAT]... [-n] [--json] [--quiet] [-O DIR] FILE...\n"
         "  or:  wavheader --create [FORMAT]... [-n] [--json] [--quiet] -o OUTPUT FILE\n"
         "  or:  wavheader --display [--json] FILE...\n"
         "  or:  wavheader --repair [--dry-run] [--to-end] [--like GOOD.wav | FORMAT...]\n"
         "                [--json] FILE...\n"
         "  or:  wavheader --create --guess [--rate=HZ] [-n] [--json] [-O DIR] FILE...\n"
         "  or:  wavheader --guess [--json] FILE...\n"
         "Put a WAV header in front of any file, or show the header a file starts with.\n"
         "\n"
         "With no option, opens the window: on FILE's folder with FILE chosen, on FOLDER,\n"
         "or, with no path, on the program's folder when you may create files there and\n"
         "on your home folder when not. --create, --display, --repair and --guess run\n"
         "without a window and need no display.\n"
         "\n"
         "      --create      write WAV-HEADER-PLUS-<name>.WAV beside each FILE: a 44-byte\n"
         "                    PCM header in the FORMAT of the three options below,\n"
         "                    followed by every byte of FILE. Up to 4294967259 bytes\n"
         "                    the sizes are RIFF's 32 bits, read unsigned (the window\n"
         "                    takes at most 2147483611, as it shows them signed); a\n"
         "                    longer FILE gets the 80-byte RF64 header, whose ds64\n"
         "                    chunk holds the sizes in 64 bits. FILE - is standard\n"
         "                    input, with -o; a pipe or FIFO is read to its end: into\n"
         "                    a file its sizes are then written, as RF64 past\n"
         "                    4294967259 bytes, and into standard output they say\n"
         "                    0xFFFFFFFF, which --repair puts right once it is a file\n"
         "  -c, --channels=N  with --create: N channels in a sample frame, from 1; 2 by\n"
         "                    default\n"
         "  -r, --rate=HZ     with --create: HZ sample frames a second, from 1; 44100 by\n"
         "                    default. In kHz with a k, as sox takes them: 48k, 44.1k\n"
         "  -b, --bits=B      with --create: B bits in a sample, 8, 16, 24 or 32; 16 by\n"
         "                    default. The block align (N * B / 8) must fit 16 bits and\n"
         "                    the byte rate (HZ * N * B / 8) 32 bits\n"
         "      --float       with --create: 32-bit IEEE float samples, with the 58-byte\n"
         "                    header that sox writes for them: a fmt chunk of 18 bytes\n"
         "                    (format 3) and a fact chunk that counts the frames; RF64\n"
         "                    past 4294967245 bytes, with the count in ds64. A stream\n"
         "                    into standard output says 0 frames, as its sizes say\n"
         "                    0xFFFFFFFF\n"
         "      --display     show the first 44 bytes of each FILE as the 13 header\n"
         "                    fields, with the file's length and the chunk and data sizes\n"
         "                    that a correct header carries, then the file's chunks,\n"
         "                    each with its offset and size, and whether it is laid out\n"
         "                    as the 44-byte header says. FILE - is standard input; a\n"
         "                    pipe or FIFO is read to its end, which gives its length\n"
         "      --repair      make the RIFF and data sizes of each WAVE FILE (RIFF, RF64\n"
         "                    or BW64) agree with its chunks, in place, writing those\n"
         "                    fields alone and only when they are wrong: a data size\n"
         "                    is kept where the data ends at the end of the file, at a\n"
         "                    whole chunk or at the RIFF's end; else the data runs up\n"
         "                    to the whole chunks that end the file, or to its end, in\n"
         "                    whole frames. Every other chunk is kept. A header that\n"
         "                    was lost is rebuilt first, over zeros only: where the\n"
         "                    first 44 bytes are zeros, a 44-byte header; the RIFF\n"
         "                    and WAVE ids where the chunks from 12 lead to fmt and\n"
         "                    data; a zeroed fmt body under its id and size; a zeroed\n"
         "                    data id whose size ends where the data may end\n"
         "      --like=GOOD.wav  with --repair: rebuild a lost format with the whole fmt\n"
         "                    chunk of GOOD.wav, an intact recording of the same\n"
         "                    format; --channels, --rate and --bits, all three, give\n"
         "                    a PCM one instead. A format that survives must agree\n"
         "                    with it. A format of 0 channels, rate 0 or block align\n"
         "                    0 is refused without one of them\n"
         "      --guess       tell what each FILE most likely holds, from a few blocks of\n"
         "                    its bytes: PCM of 1 or 2 channels of 8-bit unsigned or 16-,\n"
         "                    24- or 32-bit signed little-endian samples, with a\n"
         "                    confidence from 0 to 1; a container or compressed format\n"
         "                    by its signature (WAV, AIFF, MP3, Ogg, FLAC, MP4, ZIP,\n"
         "                    gzip, xz); big-endian or 32-bit float samples; or unsure\n"
         "                    (silence, noise, fewer than 4096 bytes). The sample rate\n"
         "                    leaves no trace in the bytes and is not guessed. With\n"
         "                    --create: take each FILE's channels and bits from the\n"
         "                    guess and the rate from --rate (44100 by default, at most\n"
         "                    536870911), little-endian float as --float does; a FILE\n"
         "                    that the guess calls no PCM nor such float, or is unsure\n"
         "                    of, is refused (status 1) and nothing is written\n"
         "  -o, --output=OUTPUT  with --create and one FILE: write the output to\n"
         "                    OUTPUT instead, as carefully as beside FILE. OUTPUT - is\n"
         "                    standard output, which then takes the WAV alone: the\n"
         "                    other lines go to standard error. A terminal is refused,\n"
         "                    as binary sound garbles it; -o - | cat writes there\n"
         "  -O, --output-dir=DIR  with --create: write each WAV-HEADER-PLUS-<name>.WAV\n"
         "                    into DIR instead of beside its FILE\n"
         "      --no-clobber  with --create: refuse an output name that holds anything,\n"
         "                    and leave it as it is (status 1)\n"
         "      --dry-run     with --repair: say what would be written, and write nothing\n"
         "  -n                writes nothing over what is there: --no-clobber with\n"
         "                    --create, as for cp; --dry-run with --repair, as for rsync\n"
         "      --to-end      with --repair: take bytes after the RIFF's end, where no\n"
         "                    chunk follows the data, as sound appended to it\n"
         "      --json        with --create, --display, --repair or --guess: print one\n"
         "                    JSON object per FILE, one a line, and nothing else on\n"
         "                    standard output\n"
         "  -q, --quiet       with --create: print no announcement, no \"done!\" and no\n"
         "                    progress; failures still go to standard error. --display\n"
         "                    and --repair print what they found all the same\n"
         "  -h, --help        show this help and exit\n"
         "  -v, --version     show the version and exit\n"
         "\n"
         "Long options may be shortened to a prefix that only one begins with (--di).\n"
         "Put -- before a FILE whose name begins with '-'. A name is shown with a\n"
         "backslash as \\\\, a byte that is not UTF-8 as \\xNN, and a control character as\n"
         "\\n, \\r, \\t, \\xNN or \\uNNNN, as bash's $'...' reads them back.\n"
         "\n"
         "Exit status: 0 when every FILE succeeded, 1 when any failed, 2 for a usage\n"
         "error.\n";
}

// The pieces are joined by the compiler, so WAVHEADER_VERSION must be a string literal.
std::string VersionText() { return "wavheader " WAVHEADER_VERSION "\n"; }

}  // namespace app
