// SPDX-License-Identifier: MIT
#include "app/arguments.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "cli/format_options.h"
#include "commands/host.h"
#include "wav/escapes.h"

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
constexpr std::array<CommandOption, 3> kCommandOptions = {{
    {kCreate, "--create", cli::CommandLineAction::Create},
    {kDisplay, "--display", cli::CommandLineAction::Display},
    {kRepair, "--repair", cli::CommandLineAction::Repair},
}};

// The full name of the long option whose code getopt gives.
std::string_view LongName(int code) {
  for (const option& known : kLongOptions) {
    if (known.name != nullptr && known.val == code) return known.name;
  }
  return {};
}

Arguments UsageError(std::string error) {
  Arguments arguments;
  arguments.mode = Arguments::Mode::Usage;
  arguments.error = std::move(error);
  return arguments;
}

std::string Quoted(std::string_view word) { return commands::QuotedName(wav::EscapedText(word)); }

// A word with one dash that is not a cluster of the short options, such as
// "-x.raw": most likely a file name, and told as one word.
bool IsUnknownShortWord(std::string_view word) {
  if (word.size() < 2 || word[0] != '-' || word[1] == '-') return false;
  for (const char letter : word.substr(1)) {
    // What follows -o or -O is its value.
    if (kShortWithValue.find(letter) != std::string_view::npos) return false;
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

}  // namespace

Arguments ParseArguments(int argc, char* const* argv) {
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
  paths.reserve(static_cast<std::size_t>(std::max(argc - 1, 0)));

  // getopt keeps its place in the C library; 0 starts it afresh.
  optind = 0;
  opterr = 0;
  for (;;) {
    const int word = optind == 0 ? 1 : optind;
    const int code = getopt_long(argc, argv, kShortOptions, kLongOptions.data(), nullptr);
    if (code == -1) break;
    // A cluster is judged whole, at its first letter.
    if (word < argc && IsUnknownShortWord(argv[word])) return UsageError(UnknownShortWord(argv[word]));
    switch (code) {
      case 1:
        paths.emplace_back(optarg);
        break;
      case kCreate:
      case kDisplay:
      case kRepair: {
        const CommandOption* command =
            &*std::find_if(kCommandOptions.begin(), kCommandOptions.end(),
                           [code](const CommandOption& known) { return known.code == code; });
        if (std::find(commands.begin(), commands.end(), command) == commands.end()) commands.push_back(command);
        break;
      }
      case kGuess:
        guess = true;
        break;
      case kJson:
        json = true;
        break;
      case kQuiet:
        quiet = true;
        break;
      case kDryRun:
        repair.dryRun = true;
        break;
      case kWriteNothingOver:
        writeNothingOver = true;
        break;
      case kNoClobber:
        noClobber = true;
        break;
      case kOutput:
        output = optarg;
        break;
      case kOutputDirectory:
        outputDirectory = optarg;
        break;
      case kToEnd:
        repair.toEnd = true;
        break;
      case kLike:
        like = optarg;
        break;
      case kHelp:
        help = true;
        break;
      case kVersion:
        version = true;
        break;
      case kChannels:
        format.channels = optarg;
        break;
      case kRate:
        format.rate = optarg;
        break;
      case kBits:
        format.bits = optarg;
        break;
      case kFloat:
        format.isFloat = true;
        break;
      case ':': {
        // An option that takes a value, given last: getopt names it by its
        // code, which a short option shares with its long one.
        const bool isLong = std::string_view(argv[optind - 1]).starts_with("--");
        const std::string name =
            isLong ? "--" + std::string(LongName(optopt)) : std::string{'-', static_cast<char>(optopt)};
        return UsageError("option " + Quoted(name) + " needs an argument");
      }
      default: {
        // An unknown or ambiguous long option, or one given an argument:
        // the word that getopt has just passed.
        const std::string_view given = argv[optind - 1];
        const std::size_t equals = given.find('=');
        if (optopt != 0 && equals != std::string_view::npos) {
          return UsageError("option " + Quoted(given.substr(0, equals)) + " takes no argument");
        }
        // A shortened name that more than one option begins with, told as
        // getopt_long tells it.
        if (given.starts_with("--")) {
          const std::string_view name = given.substr(0, equals).substr(2);
          const std::vector<std::string_view> candidates = LongNamesBeginningWith(name);
          if (candidates.size() > 1) {
            std::string error = "option " + Quoted(given.substr(0, equals)) + " is ambiguous; possibilities:";
            for (const std::string_view candidate : candidates) error += " '--" + std::string(candidate) + "'";
            return UsageError(error);
          }
        }
        return UsageError("unknown option " + Quoted(given));
      }
    }
  }
  for (int i = optind; i < argc; ++i) paths.emplace_back(argv[i]);

  Arguments arguments;
  if (help) {
    arguments.mode = Arguments::Mode::Help;
    return arguments;
  }
  if (version) {
    arguments.mode = Arguments::Mode::Version;
    return arguments;
  }
  if (commands.size() > 1) {
    return UsageError(std::string(commands[0]->name) + " and " + commands[1]->name + " cannot be given together");
  }
  const bool creating = !commands.empty() && commands.front()->code == kCreate;
  const bool repairing = !commands.empty() && commands.front()->code == kRepair;
  if (guess && !commands.empty() && !creating) {
    return UsageError(std::string(commands.front()->name) + " and --guess cannot be given together");
  }
  if (guess && creating) {
    for (const auto& [name, given] :
         {std::pair{"--channels", format.channels.has_value()}, std::pair{"--bits", format.bits.has_value()},
          std::pair{"--float", format.isFloat}}) {
      if (given) return UsageError(std::string(name) + " cannot be given with --guess, which takes it from each FILE");
    }
    // The rate must fit whatever the guess gives: at most 2 channels of 32 bits.
    format.channels = "2";
    format.bits = "32";
  }
  // -n writes nothing over what is there, each command in its own way, as
  // cp -n keeps an existing file and rsync -n writes nothing at all.
  if (writeNothingOver) {
    if (creating) noClobber = true;
    if (repairing) repair.dryRun = true;
    if (!creating && !repairing) return UsageError("-n needs --create (--no-clobber) or --repair (--dry-run)");
  }
  if (!creating) {
    for (const auto& [name, given] :
         {std::pair{"--output", output.has_value()}, std::pair{"--output-dir", outputDirectory.has_value()},
          std::pair{"--no-clobber", noClobber}}) {
      if (given) return UsageError(std::string(name) + " needs --create");
    }
  }
  if (!repairing) {
    if (repair.dryRun) return UsageError("--dry-run needs --repair");
    if (repair.toEnd) return UsageError("--to-end needs --repair");
    if (like) return UsageError("--like needs --repair");
  }
  if (!creating) {
    for (const auto& [name, given] :
         {std::pair{"--channels", format.channels.has_value()}, std::pair{"--rate", format.rate.has_value()},
          std::pair{"--bits", format.bits.has_value()}}) {
      if (given && !repairing) return UsageError(std::string(name) + " needs --create or --repair");
    }
    if (format.isFloat) return UsageError("--float needs --create");
  }
  if (repairing) {
    if (std::string error = TakeRepairFormat(like, format, repair); !error.empty()) return UsageError(error);
  }
  if (commands.empty() && guess) {
    if (paths.empty()) return UsageError("--guess needs at least one FILE");
    arguments.mode = Arguments::Mode::Commands;
    arguments.run.action = cli::CommandLineAction::Guess;
    arguments.run.json = json;
    arguments.run.quiet = quiet;
    arguments.run.paths = std::move(paths);
    return arguments;
  }
  if (commands.empty()) {
    if (json) return UsageError("--json needs --create, --display, --repair or --guess");
    if (quiet) return UsageError("--quiet needs --create, --display, --repair or --guess");
    if (paths.size() > 1) return UsageError("the window opens on one FILE or FOLDER only");
    if (!paths.empty()) arguments.path = std::string(paths.front());
    return arguments;
  }
  const CommandOption& command = *commands.front();
  if (paths.empty()) return UsageError(std::string(command.name) + " needs at least one FILE");
  if (creating) {
    const cli::FormatChoice choice = cli::PcmFormatFromOptions(format);
    // The refusal quotes what was given, which is shown as every word is.
    if (!choice.format) return UsageError(wav::EscapedText(choice.error));
    arguments.run.format = *choice.format;
    arguments.run.guess = guess;
    if (output && outputDirectory) return UsageError("--output and --output-dir cannot be given together");
    if (output && paths.size() > 1) {
      return UsageError("--output names the output of one FILE, not of " + std::to_string(paths.size()) +
                        "; --output-dir takes the outputs of many");
    }
    if (output && (output->empty() || output->ends_with('/'))) {
      return UsageError("--output takes the name of a file, not " + Quoted(*output) + "; --output-dir takes a folder");
    }
    if (!output &&
        std::any_of(paths.begin(), paths.end(), [](const char* path) { return path == cli::kStandardStream; })) {
      return UsageError("--create - needs --output: standard input has no folder to write beside");
    }
    if (output == cli::kStandardStream && json) {
      return UsageError("--json prints on standard output, which --output - gives to the WAV");
    }
    arguments.run.output = output;
    arguments.run.outputDirectory = outputDirectory;
    arguments.run.noClobber = noClobber;
  }
  arguments.mode = Arguments::Mode::Commands;
  arguments.run.action = command.action;
  arguments.run.json = json;
  arguments.run.quiet = quiet;
  arguments.run.repair = repair;
  arguments.run.paths = std::move(paths);
  return arguments;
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

std::string VersionText() { return "wavheader " WAVHEADER_VERSION "\n"; }

}  // namespace app
