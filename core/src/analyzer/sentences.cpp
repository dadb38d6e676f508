#include "analyzer/sentences.hpp"

#include <algorithm>
#include <array>

#include "analyzer/positions.hpp"
#include "text/utf8.hpp"

namespace quillmark {
namespace {

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_terminator(char32_t c) { return c == U'.' || c == U'!' || c == U'?'; }

// Does a line (or a sentence buffer) begin, leading whitespace skipped, with a heading mark,
// a bullet marker and its space, or an ordered list marker? Fed one character at a time, so
// that a growing buffer is never scanned twice.
class LeadClassifier {
 public:
  void feed(char32_t c) {
    switch (state_) {
      case State::Blank:
        if (text::is_white_space(c)) return;
        if (c == U'#') {
          state_ = State::Yes;
        } else if (c == U'-' || c == U'*') {
          state_ = State::Bullet;
        } else if (is_ascii_digit(c)) {
          state_ = State::FirstDigit;
        } else {
          state_ = State::No;
        }
        return;
      case State::Bullet:
        state_ = c == U' ' ? State::Yes : State::No;
        return;
      case State::FirstDigit:
      case State::Number:
        // The ordered list marker: digits and whitespace, then a full stop or parenthesis.
        if (c == U'.' || c == U')') {
          state_ = State::Yes;
        } else if (is_ascii_digit(c) || text::is_white_space(c)) {
          state_ = State::Number;
        } else {
          state_ = State::No;
        }
        return;
      case State::Yes:
      case State::No:
        return;
    }
  }
  bool matches() const { return state_ == State::Yes; }
  // Once decided, further characters change nothing until the next reset.
  bool decided() const { return state_ == State::Yes || state_ == State::No; }
  void reset() { state_ = State::Blank; }

 private:
  enum class State { Blank, Bullet, FirstDigit, Number, Yes, No };
  State state_ = State::Blank;
};

bool line_starts_block(std::string_view line) {
  return line.starts_with('#') || line.starts_with("- ") || line.starts_with("* ") || is_ordered_list_marker(line);
}

// Whether the line after the line feed at `feed` ends the sentence: a blank line (or only
// whitespace up to the end) follows, or the next line starts a heading or list item. Scans the
// whitespace after the line feed and at most the one line that follows it.
bool break_after_feed(std::string_view text, std::size_t feed) {
  std::size_t i = feed + 1;
  while (i < text.size()) {
    const text::Decoded d = text::decode(text, i);
    if (!text::is_white_space(d.cp)) break;
    if (d.cp == U'\n') return true;
    i += d.len;
  }
  if (i >= text.size()) return true;
  std::string_view next = text.substr(i);
  const std::size_t end = next.find('\n');
  if (end != std::string_view::npos) {
    next = next.substr(0, end);
    if (next.ends_with('\r')) next.remove_suffix(1);
  }
  return line_starts_block(next);
}

// What next_break_candidate makes of a byte: step over it, stop at it, or step over the
// multi-byte character it starts.
enum ByteKind : unsigned char { PASS, BREAK_CANDIDATE, MULTIBYTE };

constexpr std::array<unsigned char, 256> make_byte_kinds() {
  std::array<unsigned char, 256> kinds{};
  for (unsigned b = 0; b < 256; ++b) {
    if (b >= 0x80) {
      kinds[b] = MULTIBYTE;
    } else if (b == '.' || b == '!' || b == '?' || b == '\n') {
      kinds[b] = BREAK_CANDIDATE;
    }
  }
  return kinds;
}
constexpr std::array<unsigned char, 256> BYTE_KINDS = make_byte_kinds();

// The offset of the next '.', '!', '?' or line feed at or after i, or the end of the text. It
// steps over characters as the splitting walk does, a multi-byte character by its length; as
// these four are ASCII and no byte of a multi-byte character is, nothing else needs decoding.
std::size_t next_break_candidate(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    const unsigned char kind = BYTE_KINDS[static_cast<unsigned char>(text[i])];
    if (kind == PASS) {
      ++i;
    } else if (kind == BREAK_CANDIDATE) {
      return i;
    } else {
      i += text::decode(text, i).len;
    }
  }
  return text.size();
}

}  // namespace

std::vector<Sentence> split_sentences(std::string_view text) {
  std::vector<Sentence> sentences;
  // The buffer is always the stretch text[buffer_start, i): every character read after a flush
  // enters the next buffer.
  std::size_t buffer_start = 0;
  LeadClassifier lead;

  auto flush = [&](std::size_t end) {
    const std::string_view buffer = text.substr(buffer_start, end - buffer_start);
    const std::string_view after_front = text::trim_start(buffer);
    const std::string_view trimmed = text::trim_end(after_front);
    if (!trimmed.empty()) {
      sentences.push_back(Sentence{trimmed, buffer_start + (buffer.size() - after_front.size())});
    }
    buffer_start = end;
    lead.reset();
  };

  std::size_t i = 0;
  while (i < text.size()) {
    // With the lead decided, only terminators and line feeds can end the sentence.
    if (lead.decided()) {
      i = next_break_candidate(text, i);
      if (i >= text.size()) break;
    }
    const text::Decoded d = text::decode(text, i);
    const std::size_t next = i + d.len;
    lead.feed(d.cp);
    if (is_terminator(d.cp)) {
      if (next >= text.size() || text::is_white_space(text::decode(text, next).cp)) flush(next);
    } else if (d.cp == U'\n') {
      if (lead.matches() || next >= text.size() || break_after_feed(text, i)) flush(next);
    }
    i = next;
  }
  flush(text.size());
  return sentences;
}

std::optional<std::size_t> containing_sentence(const std::vector<Sentence>& sentences, std::size_t offset) {
  // The last sentence that starts at or before the offset is the only candidate.
  auto it = std::upper_bound(sentences.begin(), sentences.end(), offset,
                             [](std::size_t o, const Sentence& s) { return o < s.start; });
  if (it == sentences.begin()) return std::nullopt;
  --it;
  if (offset >= it->start + it->text.size()) return std::nullopt;
  return static_cast<std::size_t>(it - sentences.begin());
}

}  // namespace quillmark
