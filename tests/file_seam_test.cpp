// SPDX-License-Identifier: MIT
// Faults of single system calls of the file layer: a close that fails, an
// ACL that cannot be set, a move that cannot refuse, a file put at a name
// between two calls. Each is made in this process through the seam of
// tests/system_seam.h, which the test build of the file layer calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "commands/create_command.h"
#include "commands/output_file.h"
#include "commands/repair_command.h"
#include "files/file.h"
#include "tests/command_fixture.h"
#include "tests/system_seam.h"
#include "tests/test_support.h"

namespace {

using system_seam::Arranged;
using system_seam::Kind;
using testing_support::Bytes;
using testing_support::Pattern;
using testing_support::ReadFile;
using testing_support::WriteFile;
namespace fs = std::filesystem;

std::string SystemText(int number) { return std::error_code(number, std::system_category()).message(); }

// The value of the file's extended attribute, or the errno of asking for it.
struct AttributeAnswer {
  std::string value;
  int error = 0;
};
AttributeAnswer AttributeOf(const fs::path& path, const char* name) {
  std::string value(256, '\0');
  const ssize_t got = ::getxattr(path.c_str(), name, value.data(), value.size());
  if (got < 0) return {"", errno};
  value.resize(static_cast<std::size_t>(got));
  return {value, 0};
}

unsigned ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777U;
}

class SeamedCreate : public testing_support::CommandTest {
 protected:
  SeamedCreate() { WriteFile(dir / "in.bin", kInput); }

  std::string Output() const { return OutputOf("in.bin").string(); }
  void Create(const commands::CreateOptions& options = {}) {
    host.messages.clear();
    CreateInto(dir.String(), "in.bin", fields, sizes, shared, host, options);
  }
  // Whether the output is a header of 44 bytes and then the whole input.
  bool OutputHoldsTheInput() const {
    const Bytes output = ReadFile(Output());
    return output.size() == 44 + kInput.size() && Bytes(output.begin() + 44, output.end()) == kInput;
  }
  // The failure of a create whose output could not be written, with why.
  std::string CannotWrite(const std::string& why) const { return "Cannot write '" + Output() + "': " + why + '.'; }
  std::vector<std::string> OutputAndInput() const { return {commands::OutputFileName("in.bin"), "in.bin"}; }
  // Makes the directory's file with no name fail as where the file system
  // cannot make one, so that the run's own file has a hidden name instead.
  system_seam::Arrangement NoUnnamedFile() const {
    return {.kind = Kind::kOpenat, .matches = system_seam::About(dir.String() + "/."), .error = EOPNOTSUPP};
  }

  const Bytes kInput = Pattern(1000);
};

// A close that fails after the output took its name (EIO, as NFS reports a
// write-back error there) is the create's failure: the output is in place,
// but the run does not say done. The same for each way the output is made.
TEST_F(SeamedCreate, AFailingCloseOfTheOutputIsReportedNotDone) {
  enum class Way { kNewName, kOverAnOldOutput, kHiddenName, kInPlace };
  const struct {
    Way way;
    const char* after;  ///< what the line tells of the output after the reason
  } cases[] = {{Way::kNewName, "; the name holds the new output"},
               {Way::kOverAnOldOutput, "; the old output is gone, and the name holds the new one"},
               {Way::kHiddenName, "; the name holds the new output"},
               {Way::kInPlace, ""}};
  for (const auto& [way, after] : cases) {
    SCOPED_TRACE(static_cast<int>(way));
    std::error_code ignored;
    fs::remove(Output(), ignored);
    int reader = -1;
    if (way == Way::kOverAnOldOutput) WriteFile(Output(), Pattern(10));
    if (way == Way::kInPlace) {
      ASSERT_EQ(::mkfifo(Output().c_str(), 0600), 0);
      reader = ::open(Output().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(reader, 0);
    }
    std::optional<Arranged> hidden;
    if (way == Way::kHiddenName) hidden.emplace(NoUnnamedFile());
    const Arranged failingClose({.kind = Kind::kClose, .matches = system_seam::WritingTo(Output()), .error = EIO});
    Create();
    if (reader >= 0) ::close(reader);
    EXPECT_TRUE(failingClose.Happened());
    if (hidden) {
      EXPECT_TRUE(hidden->Happened());
    }
    EXPECT_EQ(host.messages.back(), CannotWrite(SystemText(EIO) + after));
    EXPECT_EQ(dir.Names(), OutputAndInput()) << "a file of the run's own was left";
    if (way != Way::kInPlace) {
      EXPECT_TRUE(OutputHoldsTheInput());
    }
  }
}

// The repair says it repaired only once the writer's close succeeded too.
TEST(SeamedRepair, AFailingCloseOfTheWriterIsReportedNotRepaired) {
  const testing_support::TempDir dir;
  // RIFF and data sizes of 0 before 1000 bytes of 16-bit stereo.
  Bytes file = testing_support::Hex(
      "52 49 46 46 00 00 00 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 02 00 44 AC 00 00 10 B1 02 00 04 00 10 00 "
      "64 61 74 61 00 00 00 00");
  const Bytes sound = Pattern(1000);
  file.insert(file.end(), sound.begin(), sound.end());
  const std::string path = (dir / "f.wav").string();
  WriteFile(path, file);
  const Arranged failingClose({.kind = Kind::kClose, .matches = system_seam::WritingTo(path), .error = EIO});
  testing_support::RecordingHost host;
  commands::RepairReport report;
  commands::RunRepairCommand(path, {}, report, host);
  EXPECT_TRUE(failingClose.Happened());
  EXPECT_FALSE(report.repaired);
  EXPECT_EQ(host.messages, std::vector<std::string>{"Cannot write '" + path + "': " + SystemText(EIO) + '.'});
}

// Where the old output's ACL cannot be set on the new one (a file system
// that keeps none answers EOPNOTSUPP), the group keeps what the ACL gave it,
// r--, and not the mask's rw- that the old mode showed; the other
// attributes are still copied.
TEST_F(SeamedCreate, AnAclThatCannotBeSetLeavesTheGroupOnlyWhatItGave) {
  WriteFile(Output(), Pattern(10));
  ASSERT_EQ(::chmod(Output().c_str(), 0640), 0);
  if (::setxattr(Output().c_str(), "system.posix_acl_access", testing_support::kWideMaskAcl.data(),
                 testing_support::kWideMaskAcl.size(), 0) != 0 ||
      ::setxattr(Output().c_str(), "user.take", "3", 1, 0) != 0) {
    GTEST_SKIP() << "no ACL or user attribute here: " << std::strerror(errno);
  }
  ASSERT_EQ(ModeOf(Output()), 0660U) << "the mask shows as the group's bits";
  const Arranged noAcl(
      {.kind = Kind::kFsetxattr, .matches = system_seam::OfAttribute("system.posix_acl_access"), .error = EOPNOTSUPP});
  Create();
  EXPECT_TRUE(noAcl.Happened());
  EXPECT_EQ(host.messages.back(), "done!");
  EXPECT_TRUE(OutputHoldsTheInput());
  EXPECT_EQ(ModeOf(Output()), 0640U) << std::oct << ModeOf(Output());
  EXPECT_EQ(AttributeOf(Output(), "system.posix_acl_access").error, ENODATA);
  EXPECT_EQ(AttributeOf(Output(), "user.take").value, "3");
}

// File capabilities grant privileges to whoever runs the file; a new output
// that replaces an old one must not take them over, while it does take the
// old output's other attributes.
TEST_F(SeamedCreate, AReplacedOutputNeverTakesTheOldFileCapabilities) {
  WriteFile(Output(), Pattern(10));
  ASSERT_EQ(::chmod(Output().c_str(), 0755), 0);
  // VFS_CAP_REVISION_2 with the effective flag, then the permitted and
  // inheritable sets' two words each: CAP_NET_BIND_SERVICE (bit 10) permitted.
  const std::string capabilities(
      "\x01\x00\x00\x02"
      "\x00\x04\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00",
      20);
  if (::setxattr(Output().c_str(), "security.capability", capabilities.data(), capabilities.size(), 0) != 0) {
    GTEST_SKIP() << "cannot give a file capabilities here (it needs CAP_SETFCAP): " << std::strerror(errno);
  }
  ASSERT_EQ(::setxattr(Output().c_str(), "user.take", "3", 1, 0), 0) << std::strerror(errno);
  Create();
  EXPECT_EQ(host.messages.back(), "done!");
  EXPECT_TRUE(OutputHoldsTheInput());
  EXPECT_EQ(AttributeOf(Output(), "security.capability").error, ENODATA);
  EXPECT_EQ(AttributeOf(Output(), "user.take").value, "3");
  EXPECT_EQ(ModeOf(Output()), 0755U);
}

// Every failure that discards the run's own file says what became of it,
// a removal that failed too: here the input that is gone, or that leads to
// the old output, once the header is written into a file with a hidden name.
TEST_F(SeamedCreate, AFailedRemovalOfTheRunsFileIsToldWhateverTheFailure) {
  struct Case {
    const char* what;
    std::function<void()> atRepaint;
    const char* failure;  ///< the start of the message, before what became of the file
  };
  const Case cases[] = {
      {"the input gone", [&] { fs::remove(dir / "in.bin"); }, "No input file selected!"},
      {"the input a link to the old output",
       [&] {
         fs::remove(dir / "in.bin");
         fs::create_symlink(Output(), dir / "in.bin");
       },
       "it is the input itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "in.bin", kInput);
    WriteFile(Output(), Pattern(10));
    const Arranged hidden(NoUnnamedFile());
    const Arranged failingRemoval({.kind = Kind::kUnlinkat,
                                   .matches =
                                       [&](const system_seam::Call& call) {
                                         return fs::path(call.path).filename().string().starts_with(
                                             commands::OutputFile::kHiddenPrefix);
                                       },
                                   .error = EIO});
    host.onRepaint = c.atRepaint;
    Create();
    host.onRepaint = nullptr;
    ASSERT_TRUE(failingRemoval.Happened());
    const std::string left = "; the incomplete output '" + dir.String() + "/" + commands::OutputFile::kHiddenPrefix;
    const std::string reason = "' could not be removed: " + SystemText(EIO);
    ASSERT_EQ(host.messages.size(), 2U);
    const std::string& why = host.whys.back();
    EXPECT_NE(host.messages.back().find(c.failure), std::string::npos) << host.messages.back();
    EXPECT_NE(why.find(left), std::string::npos) << why;
    EXPECT_NE(why.find(reason), std::string::npos) << why;
    EXPECT_EQ(ReadFile(Output()), Pattern(10)) << "the old output was touched";
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path())) {
      if (entry.path().filename().string().starts_with(commands::OutputFile::kHiddenPrefix)) fs::remove(entry.path());
    }
    fs::remove(dir / "in.bin");
  }
}

// With --no-clobber, a run's file with a hidden name takes the output's name
// by a rename that may not replace; where renameat2 cannot refuse (EINVAL,
// as on NFS), by a link and a removal of the hidden name. A name that some
// other program took just before is kept, and no hidden file stays.
TEST_F(SeamedCreate, NoClobberWithAHiddenNameWhereRenameCannotRefuse) {
  commands::CreateOptions options;
  options.noClobber = true;
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "the name taken before the link" : "the name free");
    std::error_code ignored;
    fs::remove(Output(), ignored);
    const Arranged hidden(NoUnnamedFile());
    const Arranged noRenameat2({.kind = Kind::kRenameat2, .error = EINVAL});
    const Arranged other({.kind = Kind::kLinkat,
                          .matches = [&](const system_seam::Call& call) { return call.to == Output(); },
                          .before =
                              [&](const system_seam::Call&) {
                                if (taken) WriteFile(Output(), Pattern(20));
                              }});
    Create(options);
    ASSERT_TRUE(hidden.Happened());
    ASSERT_TRUE(noRenameat2.Happened());
    EXPECT_TRUE(other.Happened()) << "no link was made";
    EXPECT_EQ(dir.Names(), OutputAndInput()) << "a file of the run's own was left";
    if (taken) {
      EXPECT_EQ(host.messages.back(), "Cannot create '" + Output() +
                                          "': it exists already; it was left as it is; the incomplete output "
                                          "was removed.");
      EXPECT_EQ(ReadFile(Output()), Pattern(20));
    } else {
      EXPECT_EQ(host.messages.back(), "done!");
      EXPECT_TRUE(OutputHoldsTheInput());
    }
  }
}

// A FIFO at the output's name is written in place. Where another file, or a
// link to that same FIFO, takes the name before the copy (here: just before
// the input's second open), the create writes no more than the header it
// had written, and says why.
TEST_F(SeamedCreate, AnOutputInPlaceWhoseNameWasTakenGetsNoMore) {
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link to the FIFO" : "a file");
    std::error_code ignored;
    fs::remove(Output(), ignored);
    fs::remove(dir / "fifo", ignored);
    ASSERT_EQ(::mkfifo(Output().c_str(), 0600), 0);
    const int reader = ::open(Output().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const Arranged swap({.kind = Kind::kOpen,
                         .matches = system_seam::About((dir / "in.bin").string()),
                         .nth = 2,
                         .before = [&](const system_seam::Call&) {
                           if (link) {
                             fs::rename(Output(), dir / "fifo");
                             fs::create_symlink("fifo", Output());
                           } else {
                             WriteFile(dir / "new", Pattern(20));
                             fs::rename(dir / "new", Output());
                           }
                         }});
    Create();
    std::array<char, 4096> got{};
    const ssize_t written = ::read(reader, got.data(), got.size());
    ::close(reader);
    ASSERT_TRUE(swap.Happened());
    EXPECT_EQ(host.messages.back(), CannotWrite("it was replaced while the command ran; nothing more was written"));
    EXPECT_EQ(written, 44) << "the FIFO took more than the header";
    if (!link) {
      EXPECT_EQ(ReadFile(Output()), Pattern(20));
    }
  }
}

// OpenIfRegular asks what the name is, then opens it: what took the name
// in between, a FIFO or another regular file, is refused and left closed.
TEST(SeamedFile, OpenIfRegularRefusesWhatTookTheNameBeforeTheOpen) {
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "another file");
    const testing_support::TempDir dir;
    const std::string path = (dir / "f.wav").string();
    WriteFile(path, Pattern(10));
    if (fifo) {
      ASSERT_EQ(::mkfifo((dir / "other").c_str(), 0600), 0);
    } else {
      WriteFile(dir / "other", Pattern(20));
    }
    const Arranged swap({.kind = Kind::kOpen,
                         .matches = system_seam::About(path),
                         .before = [&](const system_seam::Call&) { fs::rename(dir / "other", path); }});
    wav::File file;
    wav::FileStatus status;
    const std::error_code error = wav::File::OpenIfRegular(path, file, status);
    ASSERT_TRUE(swap.Happened());
    EXPECT_EQ(error.message(), "Not a regular file");
    EXPECT_LT(file.Descriptor(), 0);
  }
}

}  // namespace
