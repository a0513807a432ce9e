// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "commands/host.h"
#include "wav/chunks.h"
#include "wav/metadata.h"
#include "wav/wav_header.h"

namespace commands {

class DisplayReadAhead;

/// How a display reads.
struct DisplayOptions {
  /// Walks the file's chunks too, and takes a FIFO or a pipe, which it reads
  /// to its end, counting, so that the count is the length and the walk
  /// covers what went by.
  bool chunks = false;
  /// Where given, the file is its path number `index`, and what the
  /// read-ahead read of it, if anything, is shown instead of reading the
  /// file again; everything else is read here, as without one.
  DisplayReadAhead* ahead = nullptr;
  std::size_t index = 0;
};

/// What a display found of a file.
struct DisplayResult {
  /// The file was read; else a message said why, and the rest is empty.
  bool read = false;
  /// Its first 44 bytes as the record; zeros past the end of a shorter file.
  wav::WavHeader header;
  /// Its length L, and L - 8 and L - 44: the chunk and data sizes that a
  /// correct header for that length carries.
  SizeFields sizes;
  /// Its chunks, with DisplayOptions::chunks.
  wav::ChunkWalk chunks;
  /// What the metadata chunks that the walk listed say (wav::MetadataReader);
  /// null for a file that has none.
  std::unique_ptr<wav::Metadata> metadata;
  /// A FIFO or a pipe, read to its end to count its length.
  bool stream = false;
};

/// Reads the first 44 bytes of directory/name and its length, and hands
/// them back. Judges nothing; on success shows no message. A file that
/// cannot be opened, or a read that fails, gives a message and hands back
/// nothing read. The file's start is read in one call, and with
/// DisplayOptions::chunks its chunks are walked from that start
/// (wav::WalkChunks), and their metadata read as it goes.
DisplayResult RunDisplayCommand(const std::string& directory, const std::string& name, Host& host,
                                const DisplayOptions& options = {});

/// All that a display with chunks reads of a regular file: its length,
/// its first 44 bytes (zeros past the end of a shorter file), its chunks
/// and its metadata.
struct DisplayRead {
  std::int64_t length = 0;
  wav::HeaderImage image{};
  wav::ChunkWalk chunks;
  std::unique_ptr<wav::Metadata> metadata;
};

/// Reads the regular files of a display of many paths on threads of its
/// own, a few paths ahead of the one being shown, so that the system's work
/// of opening and reading a file overlaps the showing of the ones before.
/// It opens nothing but regular files (wav::File::OpenIfRegular): a path
/// that names anything else, and every path whose open or read fails, is
/// left to the display in order, which then reads it, and tells what went
/// wrong, as without a read-ahead. It holds at most `window` reads at once.
///
/// The display never waits for a thread: a path that no thread has read by
/// the time the display comes to it, read or not yet begun, is left to the
/// display, and a thread still reading it drops what it read. Only the
/// threads wait, once they are a window ahead, and they are woken together
/// each time the display has taken half a window.
/// Its threads are stopped and joined when it is dropped.
class DisplayReadAhead {
 public:
  /// How a thread reads one path; false leaves it to the display. By
  /// default a regular file's length, start and chunks.
  using Reader = std::function<bool(const std::string& path, DisplayRead& read)>;

  /// Reads ahead each of the paths, which must outlive it, but those equal
  /// to `unread`. `threads` of 0 reads nothing ahead.
  DisplayReadAhead(std::span<const char* const> paths, std::string_view unread, unsigned threads, std::size_t window,
                   Reader reader = {});
  ~DisplayReadAhead();
  DisplayReadAhead(const DisplayReadAhead&) = delete;
  DisplayReadAhead& operator=(const DisplayReadAhead&) = delete;

  /// Moves into `read` what was read of path number `index` and says so;
  /// false, at once, when no thread has read it yet or a thread left it to
  /// the caller, and after Stop(). Asked for each path at most once, in
  /// order.
  bool Take(std::size_t index, DisplayRead& read);

  /// Stops the threads and waits until they have ended, so that none holds
  /// a file open any more; every Take() after it answers false.
  void Stop();

  /// How many threads read ahead: none for a single path; else one fewer
  /// than the processors that the process may run on, up to four, and so
  /// none on a single processor.
  static unsigned DefaultThreads(std::size_t paths);
  /// How many reads are held at most by default.
  static constexpr std::size_t kDefaultWindow = 64;

 private:
  // The read of one path, held until Take() moves it out. Its state says
  // whose it is: free, a thread's that is reading path i into it, path i's
  // read and the display's to take, or still a thread's that reads path i
  // though the display has gone past it.
  struct Slot {
    std::atomic<std::uint64_t> state{kFree};
    DisplayRead what;
  };
  static constexpr std::uint64_t kFree = ~std::uint64_t{0};
  static std::uint64_t Reading(std::size_t index) { return std::uint64_t{index} << 2 | 1; }
  static std::uint64_t Read(std::size_t index) { return std::uint64_t{index} << 2 | 2; }
  static std::uint64_t Passed(std::size_t index) { return std::uint64_t{index} << 2 | 3; }

  void Work();
  // Moves the threads on ahead of a display that has come to path `index`
  // before them.
  void Overtaken(std::size_t index);
  // Waits until path `index` is less than a window ahead of the display;
  // false once the read-ahead stops.
  bool WaitForRoom(std::size_t index);

  std::span<const char* const> paths_;
  std::string_view unread_;
  Reader reader_;
  std::size_t window_;
  std::unique_ptr<Slot[]> slots_;

  /// The next path that a thread takes to read.
  std::atomic<std::size_t> next_{0};
  /// One past the path that the display is at: a thread leaves every path
  /// before it to the display.
  std::atomic<std::size_t> shown_{0};
  /// Threads waiting for room, and what they wait on to change.
  std::atomic<unsigned> waiting_{0};
  std::atomic<std::uint32_t> room_{0};
  std::atomic<bool> stopping_{false};

  std::vector<std::thread> threads_;
};

}  // namespace commands
