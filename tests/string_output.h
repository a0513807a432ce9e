// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "cli/output.h"

namespace testing_support {

/// What a run wrote, kept whole.
class StringOutput final : public cli::Output {
 public:
  void Write(std::string_view text) override { text_ += text; }
  void Flush() override {}

  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

}  // namespace testing_support
