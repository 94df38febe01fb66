#include "system/tty/tty_tokenizer.hpp"

#include <algorithm>

#include "system/tty/tty_escapes.hpp"

namespace dotsphere::platform::terminal {

namespace {

constexpr char Escape = '\x1b';
constexpr char Bell = '\a';

// The sequences a terminal sends, by the byte after their ESC, as ECMA-48 has them.
struct SequenceForm {
  char introducer;
  TokenKind kind;
  bool endsAtBell;  // a string that BEL ends as well as ST, as xterm's answers do
};

constexpr std::array SequenceForms{
    SequenceForm{'[', TokenKind::ControlSequence, false},  // CSI
    SequenceForm{'O', TokenKind::SingleShift, false},      // SS3
    SequenceForm{'P', TokenKind::String, false},           // DCS: a device control string
    SequenceForm{']', TokenKind::String, true},            // OSC: an operating system command
    SequenceForm{'_', TokenKind::String, false},           // APC: an application program command
    SequenceForm{'^', TokenKind::String, false},           // PM: a privacy message
    SequenceForm{'X', TokenKind::String, false},           // SOS: a string
};

// The answers the terminal monitor asks for, as they start and end.
struct AnswerForm {
  Answer answer;
  std::string_view start;
  std::string_view end;
  bool numeric;  // its body is digits and semicolons alone
};

constexpr std::array AnswerForms{
    AnswerForm{Answer::DeviceAttributes, escapes::PrimaryDeviceAttributesAnswer,
               escapes::PrimaryDeviceAttributesAnswerEnd, true},
    AnswerForm{Answer::TextAreaPixels, escapes::TextAreaPixelsAnswer, escapes::TextAreaPixelsAnswerEnd, true},
    AnswerForm{Answer::KittyGraphics, escapes::KittyGraphicsAnswer, escapes::StringTerminator, false},
};

bool IsNumeric(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

const AnswerForm* WholeAnswer(std::string_view bytes) {
  for (const AnswerForm& form : AnswerForms) {
    if (bytes.size() < form.start.size() + form.end.size() || !bytes.starts_with(form.start) ||
        !bytes.ends_with(form.end))
      continue;
    if (form.numeric && !IsNumeric(bytes.substr(form.start.size(), bytes.size() - form.start.size() - form.end.size())))
      continue;
    return &form;
  }
  return nullptr;
}

// No key sends these: what is left of an answer that the input ended in.
Answer AnswerBegun(std::string_view bytes) {
  for (const AnswerForm& form : AnswerForms)
    if (bytes.starts_with(form.start) && (!form.numeric || IsNumeric(bytes.substr(form.start.size()))))
      return form.answer;
  return Answer::None;
}

const SequenceForm* FormIntroducedBy(char byte) {
  for (const SequenceForm& form : SequenceForms)
    if (form.introducer == byte) return &form;
  return nullptr;
}

}  // namespace

void InputTokenizer::Keep(char byte, TokenReceiver& receiver) {
  if (pendingLength_ == pending_.size()) {
    // Longer than any answer: handed on as it comes, and passed over whole all the same.
    receiver.Take({TokenKind::Cut, {pending_.data(), pendingLength_}, Answer::None});
    pendingLength_ = 0;
    cut_ = true;
  }
  pending_[pendingLength_++] = byte;
}

void InputTokenizer::End(TokenKind kind, TokenReceiver& receiver) {
  const std::string_view bytes(pending_.data(), pendingLength_);
  if (cut_) kind = TokenKind::Cut;
  Answer answer = Answer::None;
  if (kind == TokenKind::ControlSequence || kind == TokenKind::String) {
    if (const AnswerForm* form = WholeAnswer(bytes)) answer = form->answer;
  }
  state_ = State::Ground;
  pendingLength_ = 0;
  cut_ = false;
  if (!bytes.empty()) receiver.Take({kind, bytes, answer});
}

void InputTokenizer::Feed(char byte, TokenReceiver& receiver) {
  switch (state_) {
    case State::Ground:
      if (byte == Escape) {
        Keep(byte, receiver);
        state_ = State::Escape;
      } else {
        receiver.Take({TokenKind::Character, {&byte, 1}, Answer::None});
      }
      return;
    case State::Escape:
      // Esc pressed twice: the first stands alone.
      if (byte == Escape) {
        End(TokenKind::Escape, receiver);
        Feed(byte, receiver);
        return;
      }
      Keep(byte, receiver);
      if (const SequenceForm* form = FormIntroducedBy(byte)) {
        stringEndsAtBell_ = form->endsAtBell;
        state_ = form->kind == TokenKind::ControlSequence ? State::ControlSequence
                 : form->kind == TokenKind::SingleShift   ? State::SingleShift
                                                          : State::String;
        return;
      }
      End(TokenKind::EscapeSequence, receiver);
      return;
    case State::ControlSequence:
      if (byte >= 0x20 && byte <= 0x3f) {
        Keep(byte, receiver);
        return;
      }
      if (byte >= 0x40 && byte <= 0x7e) {
        Keep(byte, receiver);
        End(TokenKind::ControlSequence, receiver);
        return;
      }
      End(TokenKind::Cut, receiver);
      Feed(byte, receiver);
      return;
    case State::SingleShift:
      if (byte >= 0x20 && byte <= 0x7e) {
        Keep(byte, receiver);
        End(TokenKind::SingleShift, receiver);
        return;
      }
      End(TokenKind::Cut, receiver);
      Feed(byte, receiver);
      return;
    case State::String:
      Keep(byte, receiver);
      if (byte == Escape) state_ = State::StringEscape;
      if (byte == Bell && stringEndsAtBell_) End(TokenKind::String, receiver);
      return;
    case State::StringEscape:
      if (byte == '\\') {
        Keep(byte, receiver);
        End(TokenKind::String, receiver);
        return;
      }
      // Not a string terminator: the string was broken off, and this ESC begins anew.
      --pendingLength_;
      End(TokenKind::Cut, receiver);
      Feed(Escape, receiver);
      Feed(byte, receiver);
      return;
  }
}

void InputTokenizer::EndOfRead(TokenReceiver& receiver) {
  if (state_ == State::Escape) End(TokenKind::Escape, receiver);
}

void InputTokenizer::Finish(TokenReceiver& receiver) {
  if (state_ == State::Escape) {
    End(TokenKind::Escape, receiver);
    return;
  }
  const std::string_view bytes(pending_.data(), pendingLength_);
  const Answer answer = cut_ ? Answer::None : AnswerBegun(bytes);
  const TokenKind kind = cut_ ? TokenKind::Cut : TokenKind::Unfinished;
  state_ = State::Ground;
  pendingLength_ = 0;
  cut_ = false;
  if (!bytes.empty()) receiver.Take({kind, bytes, answer});
}

std::string_view AnswerBody(const InputToken& token) {
  if (token.kind == TokenKind::Unfinished || token.answer == Answer::None) return {};
  for (const AnswerForm& form : AnswerForms)
    if (form.answer == token.answer)
      return token.bytes.substr(form.start.size(), token.bytes.size() - form.start.size() - form.end.size());
  return {};
}

}  // namespace dotsphere::platform::terminal
