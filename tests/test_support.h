#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/host.h"

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

/// A fresh directory on the real file system, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string String() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  /// The names in the directory, sorted.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path path_;
};

/// "52 49 46 46" → {0x52, 0x49, 0x46, 0x46}.
Bytes Hex(const std::string& text);
/// `count` bytes that differ from their neighbours, the same for the same count.
Bytes Pattern(std::size_t count);
void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadFile(const std::filesystem::path& path);

/// Records what a command asks of its window.
class RecordingHost : public commands::Host {
 public:
  void ShowMessage(const std::string& prompt) override { messages.push_back(prompt); }
  void Repaint() override {
    ++repaints;
    if (onRepaint) onRepaint();
  }

  std::vector<std::string> messages;
  int repaints = 0;
  std::function<void()> onRepaint;
};

}  // namespace testing_support
