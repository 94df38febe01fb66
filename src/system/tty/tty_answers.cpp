#include "system/tty/tty_answers.hpp"

#include <algorithm>

namespace dotsphere::platform::terminal {

namespace {

constexpr char Escape = '\x1b';

bool IsDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

// ESC [ ? digits c: the device attributes.
bool IsDeviceAttributes(std::string_view sequence) {
  return sequence.size() >= 4 && sequence.starts_with("\x1b[?") && sequence.ends_with('c') &&
         IsDigits(sequence.substr(3, sequence.size() - 4));
}

// ESC [ 4 ; height ; width t: the text area's size in pixels.
bool IsTextAreaPixels(std::string_view sequence) {
  return sequence.size() >= 5 && sequence.starts_with("\x1b[4;") && sequence.ends_with('t') &&
         IsDigits(sequence.substr(4, sequence.size() - 5));
}

// ESC _ G ... ESC \: a kitty graphics answer.
bool IsGraphicsAnswer(std::string_view sequence) {
  return sequence.starts_with("\x1b_G") && sequence.ends_with("\x1b\\");
}

// No key sends these: what is left of an answer cut off by the end of the wait.
bool StartsAnAnswer(std::string_view sequence) {
  return (sequence.starts_with("\x1b[?") && IsDigits(sequence.substr(3))) ||
         (sequence.starts_with("\x1b[4;") && IsDigits(sequence.substr(4))) || sequence.starts_with("\x1b_G");
}

}  // namespace

void AnswerFilter::Append(std::string_view bytes, bool answer) noexcept {
  std::array<char, 1024>& into = answer ? answers_ : keys_;
  std::size_t& length = answer ? answersLength_ : keysLength_;
  const std::size_t count = std::min(bytes.size(), into.size() - length);
  std::copy_n(bytes.begin(), count, into.begin() + static_cast<std::ptrdiff_t>(length));
  length += count;
}

void AnswerFilter::EndSequence() noexcept {
  const std::string_view sequence(pending_.data(), pendingLength_);
  const bool attributes = IsDeviceAttributes(sequence);
  Append(sequence, attributes || IsTextAreaPixels(sequence) || IsGraphicsAnswer(sequence));
  complete_ = complete_ || attributes;
  pendingLength_ = 0;
  state_ = State::Ground;
}

void AnswerFilter::Keep(char byte) noexcept {
  if (pendingLength_ == pending_.size()) {
    // Longer than any answer: not one.
    Append({pending_.data(), pendingLength_}, false);
    pendingLength_ = 0;
    state_ = State::Ground;
    Append({&byte, 1}, false);
    return;
  }
  pending_[pendingLength_++] = byte;
}

void AnswerFilter::Feed(char byte) noexcept {
  switch (state_) {
    case State::Ground:
      if (byte == Escape) {
        Keep(byte);
        state_ = State::Escape;
      } else {
        Append({&byte, 1}, false);
      }
      return;
    case State::Escape:
      if (byte == '[' || byte == '_') {
        Keep(byte);
        state_ = byte == '[' ? State::ControlSequence : State::ApplicationString;
        return;
      }
      // Escape pressed alone, or with Alt.
      if (byte == Escape) {
        EndSequence();
        Feed(byte);
        return;
      }
      Keep(byte);
      EndSequence();
      return;
    case State::ControlSequence:
      if (byte >= 0x20 && byte <= 0x3f) {
        Keep(byte);
        return;
      }
      if (byte >= 0x40 && byte <= 0x7e) {
        Keep(byte);
        EndSequence();
        return;
      }
      EndSequence();
      Feed(byte);
      return;
    case State::ApplicationString:
      Keep(byte);
      if (byte == Escape) state_ = State::ApplicationStringEscape;
      return;
    case State::ApplicationStringEscape:
      if (byte == '\\') {
        Keep(byte);
        EndSequence();
        return;
      }
      // Not a string terminator: what came before was no answer, and this ESC begins anew.
      --pendingLength_;
      EndSequence();
      Feed(Escape);
      Feed(byte);
      return;
  }
}

void AnswerFilter::Finish() noexcept {
  if (pendingLength_ == 0) return;
  const std::string_view sequence(pending_.data(), pendingLength_);
  if (StartsAnAnswer(sequence)) {
    pendingLength_ = 0;
    state_ = State::Ground;
    return;
  }
  EndSequence();
}

}  // namespace dotsphere::platform::terminal
