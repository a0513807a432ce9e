// SPDX-License-Identifier: MIT
#include "window/directory_model.h"

#include "window/names.h"

namespace window {
namespace {

// An empty read rather than a null pointer, so that Entries can dereference entries_ before
// anything has been read.
DirectoryReadPtr NoEntries() { return std::make_shared<const DirectoryRead>(); }

std::vector<QByteArray> PathsOf(const std::vector<Volume>& volumes) {
  std::vector<QByteArray> paths;
  paths.reserve(volumes.size());
  for (const Volume& volume : volumes) paths.push_back(volume.path);
  return paths;
}

}  // namespace

Listing::Listing(QObject* parent) : QObject(parent), entries_(NoEntries()) {
  connect(&watcher_, &QFutureWatcherBase::finished, this, &Listing::Done);
}

std::error_code Listing::Open(const QByteArray& path) {
  const QByteArray normal = NormalPath(path);
  QFuture<DirectoryReadPtr> read;
  // The read goes into a local first, so a folder that fails to open leaves the path, the entries
  // and any read under way as they were.
  if (const std::error_code error = StartReading(normal, read)) return error;
  path_ = normal;
  entries_ = NoEntries();
  // Awaited before Opened is raised, so that a slot on it finds Pending true and another listing
  // can already Follow this read.
  Await(read);
  emit Opened();
  return {};
}

void Listing::Follow(const Listing& other) {
  if (!other.read_.isValid()) return;  // the other has opened no folder yet
  path_ = other.path_;
  entries_ = NoEntries();
  Await(other.read_);
  emit Opened();
}

std::error_code Listing::Reread() {
  QFuture<DirectoryReadPtr> read;
  if (const std::error_code error = StartReading(path_, read)) return error;
  Await(read);
  return {};
}

void Listing::Await(const QFuture<DirectoryReadPtr>& read) {
  read_ = read;
  pending_ = true;
  watcher_.setFuture(read);
}

void Listing::Done() {
  pending_ = false;
  // Stored before either signal, so that slots on Failed and Arrived both see the entries that did
  // arrive.
  entries_ = watcher_.result();
  if (entries_->error) emit Failed(CannotReadMessage(path_, entries_->error));
  emit Arrived();
}

// PathsOf takes the member, since the parameter has been moved from by then; volumes_ must
// therefore stay declared before drives_.
DirectoryModel::DirectoryModel(std::vector<Volume> volumes)
    : volumes_(std::move(volumes)), drives_(PathsOf(volumes_)) {}

std::error_code DirectoryModel::OpenFolder(const QByteArray& path) {
  if (const std::error_code error = folders_.Open(path)) return error;
  drives_.Remember(folders_.Path());
  return {};
}

}  // namespace window
