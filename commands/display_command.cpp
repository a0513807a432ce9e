// SPDX-License-Identifier: MIT
#include "commands/display_command.h"

#include <sched.h>

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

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

// Shows what was read. The length is the true one, also past 2 GiB; the
// differences cannot overflow.
void Show(DisplayRead read, bool stream, wav::HeaderFieldSet& fields, SizeFields& sizes, wav::WavHeader& shared,
          DisplayReport* report) {
  sizes.fileLength = wav::DecimalText(read.length);
  const wav::CorrectSizes correct = wav::CorrectSizesForLength(read.length);
  sizes.correctChunkSize = wav::DecimalText(correct.chunkSize);
  sizes.correctDataSize = wav::DecimalText(correct.dataSize);
  shared = wav::DecodeHeader(read.image);
  wav::FieldsFromHeader(shared, fields);
  if (report != nullptr) *report = {std::move(read.chunks), std::move(read.metadata), stream};
}

}  // namespace

void RunDisplayCommand(const std::string& directory, const std::string& name, wav::HeaderFieldSet& fields,
                       SizeFields& sizes, wav::WavHeader& shared, Host& host, DisplayReport* report,
                       DisplayReadAhead* ahead, std::size_t index) {
  if (ahead != nullptr) {
    // Read on another thread a little earlier than here, and as one read of
    // the file all the same: the length comes from the same open as the
    // bytes, just as below. Nothing orders this display's read against
    // another program's writes to the file, here or there; what is shown
    // is the file as it was at one moment of the run.
    if (DisplayRead read; ahead->Take(index, read)) {
      Show(std::move(read), false, fields, sizes, shared, report);
      return;
    }
  }
  const std::string path = SelectedFilePath(directory, name);
  const auto open = [&](wav::File& file, wav::FileStatus& status) {
    return report != nullptr ? wav::File::OpenForStreaming(path, file, status)
                             : wav::File::OpenForReading(path, file, status);
  };
  wav::File file;
  wav::FileStatus status;
  std::error_code opened = open(file, status);
  // The read-ahead's threads hold a few files open at a time. A process out
  // of descriptors stops them and opens again, so that it fails only where
  // it would fail without them.
  if (ahead != nullptr && OutOfDescriptors(opened)) {
    ahead->Stop();
    opened = open(file, status);
  }
  if (opened) {
    host.ShowMessage(NoInput(opened));
    return;
  }

  // Everything is read before anything is shown, so that a failed read
  // leaves the window as it was. Bytes past the end of a shorter file read
  // as zero.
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
    error = ReadRegular(file, status.length, report != nullptr, read);
  }
  const std::error_code closed = file.Close();
  if (!error) error = closed;
  if (error) {
    host.ShowMessage(Failure("read", FailedFile::kInput, path, error));
    return;
  }
  Show(std::move(read), status.fifo, fields, sizes, shared, report);
}

DisplayReadAhead::DisplayReadAhead(std::vector<std::optional<std::string>> paths, unsigned threads, std::size_t window)
    : paths_(std::move(paths)),
      batches_(std::max<std::size_t>((window + kBatch - 1) / kBatch, 1)),
      slots_(batches_ * kBatch),
      readBatch_(batches_, 0) {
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
  // On one processor the threads would only take turns with the display.
  if (processors < 2) return 0;
  return static_cast<unsigned>(std::min(processors, 4));
}

bool DisplayReadAhead::Take(std::size_t index, DisplayRead& read) {
  if (threads_.empty() || index >= paths_.size()) return false;
  const std::size_t batch = index / kBatch;
  {
    std::unique_lock lock(mutex_);
    if (stopping_) return false;
    // Every batch before this one is done with, and its slots take later
    // ones. The threads that wait for room are woken once half the window
    // is free, to read on together, and whenever the display has to wait.
    if (taken_ < batch) {
      taken_ = batch;
      if (threadsWaiting_ > 0 && batch % std::max<std::size_t>(batches_ / 2, 1) == 0) room_.notify_all();
    }
    while (readBatch_[batch % batches_] != batch + 1) {
      if (threadsWaiting_ > 0) room_.notify_all();
      displayWaits_ = true;
      batchRead_.wait(lock);
    }
    displayWaits_ = false;
  }
  // The batch's slots are the display's until it takes a later batch.
  Slot& slot = slots_[index % slots_.size()];
  if (!slot.read) return false;
  slot.read = false;
  std::swap(read, slot.what);
  return true;
}

void DisplayReadAhead::Stop() {
  if (threads_.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  room_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void DisplayReadAhead::Work() {
  for (;;) {
    std::size_t batch = 0;
    {
      std::unique_lock lock(mutex_);
      batch = next_++;
      // Its slots are free once the display has taken the batch that is a
      // window before it.
      while (!stopping_ && batch * kBatch < paths_.size() && batch >= taken_ + batches_) {
        ++threadsWaiting_;
        room_.wait(lock);
        --threadsWaiting_;
      }
      if (stopping_ || batch * kBatch >= paths_.size()) return;
    }
    const std::size_t end = std::min(paths_.size(), (batch + 1) * kBatch);
    for (std::size_t index = batch * kBatch; index < end; ++index) {
      Slot& slot = slots_[index % slots_.size()];
      slot.read = false;
      if (!paths_[index]) continue;
      try {
        slot.what = DisplayRead{};
        slot.read = ReadAhead(*paths_[index], slot.what);
      } catch (const std::bad_alloc&) {
        // Left to the display in order, which then tells of it as ever.
        slot.read = false;
      }
    }
    const std::lock_guard lock(mutex_);
    readBatch_[batch % batches_] = batch + 1;
    if (displayWaits_ && batch == taken_) batchRead_.notify_one();
  }
}

}  // namespace commands
