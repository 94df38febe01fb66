#pragma once
// Tells a terminal's answers to the program's queries from keys typed meanwhile, which arrive
// on the same input. Fixed storage and no allocation: it also runs in signal handlers.

#include <array>
#include <cstddef>
#include <string_view>

#include "system/tty/tty_tokenizer.hpp"

namespace dotsphere::platform::terminal {

class AnswerFilter final : private TokenReceiver {
 public:
  // One byte read from the terminal.
  void Feed(char byte) noexcept;
  // No more input is coming: a sequence left incomplete counts as typed, unless it can only be
  // the start of an answer.
  void Finish() noexcept;
  void Reset() noexcept { *this = AnswerFilter{}; }

  // The primary device attributes answer has come: every terminal answers that query, and in
  // order, so it ends the answers to whatever was asked before it.
  bool Complete() const noexcept { return complete_; }
  // The whole answers, in order, and everything else.
  std::string_view Answers() const noexcept { return {answers_.data(), answersLength_}; }
  std::string_view Keys() const noexcept { return {keys_.data(), keysLength_}; }

 private:
  void Take(const InputToken& token) override;
  void Append(std::string_view bytes, bool answer) noexcept;

  InputTokenizer tokenizer_;
  bool complete_ = false;
  std::array<char, 1024> answers_{};
  std::size_t answersLength_ = 0;
  std::array<char, 1024> keys_{};  // more typed while the terminal is asked is lost
  std::size_t keysLength_ = 0;
};

}  // namespace dotsphere::platform::terminal
