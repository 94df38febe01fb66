#include "system/tty/tty_answers.hpp"

#include <algorithm>

namespace dotsphere::platform::terminal {

void AnswerFilter::Append(std::string_view bytes, bool answer) noexcept {
  std::array<char, 1024>& into = answer ? answers_ : keys_;
  std::size_t& length = answer ? answersLength_ : keysLength_;
  const std::size_t count = std::min(bytes.size(), into.size() - length);
  std::copy_n(bytes.begin(), count, into.begin() + static_cast<std::ptrdiff_t>(length));
  length += count;
}

void AnswerFilter::Take(const InputToken& token) {
  // What is left of an answer cut off by the end of the wait: no key sends it.
  if (token.kind == TokenKind::Unfinished && token.answer != Answer::None) return;
  const bool answer = token.answer != Answer::None;
  Append(token.bytes, answer);
  complete_ = complete_ || (answer && token.answer == Answer::DeviceAttributes);
}

void AnswerFilter::Feed(char byte) noexcept { tokenizer_.Feed(byte, *this); }

void AnswerFilter::Finish() noexcept { tokenizer_.Finish(*this); }

}  // namespace dotsphere::platform::terminal
