// SPDX-License-Identifier: MIT
#include "commands/display_command.h"

#include <sched.h>

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "files/wav_file.h"

namespace commands {
namespace {

// Reads the first 44 bytes of an open regular file of `length` bytes and,
// with `walk`, its chunks and their metadata, from one read of its start.
std::error_code ReadRegular(const wav::File& file, std::int64_t length, bool walk, DisplayRead& read) {
  wav::FileStart start(file, length);
  std::size_t got = 0;
  if (auto error = start.ReadAt(0, read.image, got)) return error;
  if (!walk) return {};
  wav::MetadataReader metadata;
  if (auto error = wav::WalkChunks(start, length, read.chunks, wav::WalkUntil::kFormEnd, &metadata)) return error;
  read.metadata = metadata.Finish();
  return {};
}

// The read of a read-ahead's thread: a regular file only, and only one that
// opens and reads without a failure, which the display in order then tells.
bool ReadAhead(const std::string& path, DisplayRead& read) {
  wav::File file;
  wav::FileStatus status;
  if (wav::File::OpenIfRegular(path, file, status)) return false;
  read.length = status.length;
  const bool readWhole = !ReadRegular(file, status.length, true, read);
  return !file.Close() && readWhole;
}

bool OutOfDescriptors(std::error_code error) {
  return error == std::errc::too_many_files_open || error == std::errc::too_many_files_open_in_system;
}

// What was read. The length is the true one, also past 2 GiB; the
// differences cannot overflow.
DisplayResult Found(DisplayRead read, bool stream) {
  DisplayResult found;
  found.read = true;
  const wav::CorrectSizes correct = wav::CorrectSizesForLength(read.length);
  found.sizes = {wav::DecimalText(read.length), wav::DecimalText(correct.chunkSize),
                 wav::DecimalText(correct.dataSize)};
  found.header = wav::DecodeHeader(read.image);
  found.chunks = std::move(read.chunks);
  found.metadata = std::move(read.metadata);
  found.stream = stream;
  return found;
}

}  // namespace

DisplayResult RunDisplayCommand(const std::string& directory, const std::string& name, Host& host,
                                const DisplayOptions& options) {
  if (options.ahead != nullptr) {
    // Read on another thread a little earlier than here, and as one read of
    // the file all the same: the length comes from the same open as the
    // bytes, just as below. Nothing orders this display's read against
    // another program's writes to the file, here or there; what is shown
    // is the file as it was at one moment of the run.
    if (DisplayRead read; options.ahead->Take(options.index, read)) return Found(std::move(read), false);
  }
  const std::string path = SelectedFilePath(directory, name);
  const auto open = [&](wav::File& file, wav::FileStatus& status) {
    return options.chunks ? wav::File::OpenForStreaming(path, file, status)
                          : wav::File::OpenForReading(path, file, status);
  };
  wav::File file;
  wav::FileStatus status;
  std::error_code opened = open(file, status);
  // The read-ahead's threads hold a few files open at a time. A process out
  // of descriptors stops them and opens again, so that it fails only where
  // it would fail without them.
  if (options.ahead != nullptr && OutOfDescriptors(opened)) {
    options.ahead->Stop();
    opened = open(file, status);
  }
  if (opened) {
    host.ShowMessage(NoInput(opened));
    return {};
  }

  // Everything is read before anything is handed back, so that a failed
  // read leaves the host's view as it was. Bytes past the end of a shorter
  // file read as zero.
  DisplayRead read;
  read.length = status.length;
  std::error_code error;
  if (status.fifo) {
    wav::StreamReader stream(file);
    std::size_t got = 0;
    error = stream.ReadAt(0, read.image, got);
    wav::MetadataReader metadata;
    if (!error) error = wav::WalkStream(stream, read.chunks, read.length, &metadata);
    read.metadata = metadata.Finish();
  } else {
    error = ReadRegular(file, status.length, options.chunks, read);
  }
  const std::error_code closed = file.Close();
  if (!error) error = closed;
  if (error) {
    host.ShowMessage(Failure("read", FailedFile::kInput, path, error));
    return {};
  }
  return Found(std::move(read), status.fifo);
}

DisplayReadAhead::DisplayReadAhead(std::span<const char* const> paths, std::string_view unread, unsigned threads,
                                   std::size_t window, Reader reader)
    : paths_(paths),
      unread_(unread),
      reader_(reader ? std::move(reader) : Reader(ReadAhead)),
      window_(std::max<std::size_t>(window, 2)),
      slots_(std::make_unique<Slot[]>(window_)) {
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // No more threads to be had: those that started read alone, and with
      // none, the display reads every file in order.
      break;
    }
  }
}

DisplayReadAhead::~DisplayReadAhead() { Stop(); }

unsigned DisplayReadAhead::DefaultThreads(std::size_t paths) {
  if (paths < 2) return 0;
  // The processors that this process may run on, which taskset and
  // containers narrow, rather than all that the machine has.
  cpu_set_t set;
  CPU_ZERO(&set);
  const int processors = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  // One processor stays the display's. On one processor alone the threads
  // would only take turns with it.
  return static_cast<unsigned>(std::clamp(processors - 1, 0, 4));
}

bool DisplayReadAhead::Take(std::size_t index, DisplayRead& read) {
  if (threads_.empty() || index >= paths_.size()) return false;
  // From here on a thread that takes this path or one before it leaves it.
  shown_.store(index + 1);
  // The threads that wait for room read on together, each half window.
  if (index % (window_ / 2) == 0 && waiting_.load() > 0) {
    room_.fetch_add(1);
    room_.notify_all();
  }
  Slot& slot = slots_[index % window_];
  std::uint64_t state = slot.state.load();
  // A thread that reads the path still is told to drop what it reads.
  if (state == Reading(index) && slot.state.compare_exchange_strong(state, Passed(index))) return false;
  if (state != Read(index)) return false;
  std::swap(read, slot.what);
  slot.what = DisplayRead{};
  slot.state.store(kFree);
  return true;
}

void DisplayReadAhead::Stop() {
  if (threads_.empty()) return;
  stopping_.store(true);
  room_.fetch_add(1);
  room_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void DisplayReadAhead::Overtaken(std::size_t index) {
  // The display reads faster than the threads: they go on a quarter window
  // ahead of it and leave the paths in between to it, so that the two
  // share the reading instead of reading the same files. Once: the first
  // thread to find the display past it moves them all.
  std::size_t following = index + 1;
  next_.compare_exchange_strong(following, std::max(shown_.load() + window_ / 4, following));
}

bool DisplayReadAhead::WaitForRoom(std::size_t index) {
  while (!stopping_.load()) {
    // The path's slot is free once the display is past the path a window
    // before it.
    if (index + 1 < shown_.load() + window_) return true;
    const std::uint32_t seen = room_.load();
    waiting_.fetch_add(1);
    // Looked at again once the display can see that a thread waits.
    if (!stopping_.load() && index + 1 >= shown_.load() + window_) room_.wait(seen);
    waiting_.fetch_sub(1);
  }
  return false;
}

void DisplayReadAhead::Work() {
  for (;;) {
    const std::size_t index = next_.fetch_add(1);
    if (index >= paths_.size() || !WaitForRoom(index)) return;
    // A path that the display has reached already is not read here.
    if (index < shown_.load()) {
      Overtaken(index);
      continue;
    }
    if (paths_[index] == unread_) continue;
    Slot& slot = slots_[index % window_];
    // A slot still held by a thread that reads a path the display has gone
    // past leaves this path to the display too.
    std::uint64_t state = kFree;
    if (!slot.state.compare_exchange_strong(state, Reading(index))) continue;
    if (index < shown_.load()) {
      slot.state.store(kFree);
      continue;
    }
    bool read = false;
    try {
      read = reader_(std::string(paths_[index]), slot.what);
    } catch (const std::bad_alloc&) {
      // Left to the display in order, which then tells of it as ever.
      read = false;
    }
    state = Reading(index);
    if (read && slot.state.compare_exchange_strong(state, Read(index))) continue;
    // Not read, or the display has gone past it.
    slot.what = DisplayRead{};
    slot.state.store(kFree);
    if (state == Passed(index)) Overtaken(index);
  }
}

}  // namespace commands
