// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/host.h"
#include "wav/chunks.h"
#include "wav/header_fields.h"
#include "wav/metadata.h"
#include "wav/wav_header.h"

namespace commands {

/// What a display tells beyond the window's boxes.
struct DisplayReport {
  wav::ChunkWalk chunks;
  /// What the metadata chunks that the walk listed say (wav::MetadataReader);
  /// null for a file that has none.
  std::unique_ptr<wav::Metadata> metadata;
  /// A FIFO or a pipe, read to its end to count its length.
  bool stream = false;
};

class DisplayReadAhead;

/// Shows the first 44 bytes of directory/name as the 13 header fields, and
/// beside them the file's length L, L - 8 and L - 44: the chunk and data
/// sizes a correct header for that length carries. Judges nothing; on
/// success shows no message. A file that cannot be opened, or a read that
/// fails, gives a message and changes nothing. The file's start is read in
/// one call. Given a report, it also walks the file's chunks from that
/// start (wav::WalkChunks) and reads their metadata as it goes, and takes a FIFO or a pipe too, which it reads
/// to its end, counting, so that the count is the length and the walk
/// covers what went by; the window, which shows no chunks, gives none.
///
/// Given a read-ahead too, directory/name is its path number `index`, and
/// what the read-ahead read of it, if anything, is shown instead of reading
/// the file again; everything else is read here, as without one.
void RunDisplayCommand(const std::string& directory, const std::string& name, wav::HeaderFieldSet& fields,
                       SizeFields& sizes, wav::WavHeader& shared, Host& host, DisplayReport* report = nullptr,
                       DisplayReadAhead* ahead = nullptr, std::size_t index = 0);

/// All that a display with a report reads of a regular file: its length,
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
/// Its threads are stopped and joined when it is dropped.
class DisplayReadAhead {
 public:
  /// Reads ahead each path that is given; an empty one is never read
  /// ahead. `threads` of 0 reads nothing ahead. `window` is rounded up to
  /// whole batches.
  DisplayReadAhead(std::vector<std::optional<std::string>> paths, unsigned threads, std::size_t window);
  ~DisplayReadAhead();
  DisplayReadAhead(const DisplayReadAhead&) = delete;
  DisplayReadAhead& operator=(const DisplayReadAhead&) = delete;

  /// Moves into `read` what was read of path number `index`, once it has
  /// been read, and says so; false when the path was left to the caller,
  /// and after Stop(). Asked for each path at most once, in order.
  bool Take(std::size_t index, DisplayRead& read);

  /// Stops the threads and waits until they have ended, so that none holds
  /// a file open any more; every Take() after it answers false.
  void Stop();

  /// How many threads read ahead: as many as the process may run at once,
  /// up to four, and none for a single path or a single processor.
  static unsigned DefaultThreads(std::size_t paths);
  /// How many reads are held at most by default.
  static constexpr std::size_t kDefaultWindow = 64;
  /// A thread reads this many paths in a row before it tells of them, and
  /// the display takes that many before it makes room for more: the
  /// threads and the display wait for each other once a batch, not once a
  /// file.
  static constexpr std::size_t kBatch = 8;

 private:
  // The read of one path, held until Take() moves it out.
  struct Slot {
    bool read = false;  ///< `what` holds a read; else the path is left to the caller
    DisplayRead what;
  };

  void Work();

  std::vector<std::optional<std::string>> paths_;
  std::size_t batches_;  ///< batches in the window
  std::vector<Slot> slots_;

  std::mutex mutex_;
  /// Told when a batch is read, while the display waits for one.
  std::condition_variable batchRead_;
  /// Told when the display takes a new batch, while a thread waits for room.
  std::condition_variable room_;
  // Guarded by mutex_: the next batch that a thread takes to read; for
  // each batch in the window, the number of the batch whose reads its
  // slots hold, plus one (0 for none); the batch that the display is at,
  // before which every batch is taken; who waits.
  std::size_t next_ = 0;
  std::vector<std::size_t> readBatch_;
  std::size_t taken_ = 0;
  bool displayWaits_ = false;
  unsigned threadsWaiting_ = 0;
  bool stopping_ = false;

  std::vector<std::thread> threads_;
};

}  // namespace commands
