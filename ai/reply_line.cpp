/*
 * Runs one line of JSON through a SAX parser and keeps only the text piece and three flags. key()
 * notes in the innermost frame which member comes next; the value event that follows asks
 * next_slot() where it belongs, then stores it, pushes a frame or counts a skipped level. Closing
 * events undo whichever of the two the opening did. Results are trusted only when the whole line
 * parses.
 */
#include "ai/reply_line.h"

#include <array>
#include <cstdint>

#include "base/json.h"

namespace tl::ai {

namespace {

// Follows the path top → "choices" → [0] → "delta" → "content" through the
// parser's events. Containers off that path are only counted, so the state
// stays four frames deep however deep the line nests.
class ReplyLineHandler final : public nlohmann::json_sax<Json> {
 public:
  explicit ReplyLineHandler(std::string& piece) : piece_(piece) {}

  ReplyLine result() const { return result_; }

  bool null() override { return scalar(Kind::Other); }
  bool boolean(bool) override { return scalar(Kind::Other); }
  bool number_integer(number_integer_t) override { return scalar(Kind::Other); }
  bool number_unsigned(number_unsigned_t) override { return scalar(Kind::Other); }
  bool number_float(number_float_t, const string_t&) override { return scalar(Kind::Other); }
  bool binary(binary_t&) override { return scalar(Kind::Other); }

  // Strings are handled apart from the other scalars because only a string can carry text, a
  // finish reason or a plain error message.
  bool string(string_t& value) override {
    if (skipped_ > 0) return true;
    const Slot slot = next_slot();
    if (slot == Slot::Content) piece_ = value;
    else if (slot == Slot::FinishReason) result_.finished_in_error = value == "error";
    else if (slot == Slot::Error) result_.has_error = true;
    return true;
  }

  bool start_object(std::size_t) override { return open(Kind::Object); }
  bool start_array(std::size_t) override { return open(Kind::Array); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (skipped_ > 0) return true;
    // With nothing skipped, the innermost open container has a frame, so depth_ is at least 1 when
    // a key arrives.
    Frame& f = stack_[depth_ - 1];
    // Cleared first, so that an unknown member's value is not taken for the previous member's.
    f.key = Key::Other;
    if (f.role == Role::Top && name == "choices") f.key = Key::Choices;
    else if (f.role == Role::Top && name == "error") f.key = Key::Error;
    else if (f.role == Role::FirstChoice && name == "delta") f.key = Key::Delta;
    else if (f.role == Role::FirstChoice && name == "finish_reason") f.key = Key::FinishReason;
    else if (f.role == Role::Delta && name == "content") f.key = Key::Content;
    return true;
  }

  // Returning false makes sax_parse fail, which read_reply_line turns into an empty result.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Kind : std::uint8_t { Object, Array, Other };
  enum class Role : std::uint8_t { Top, Choices, FirstChoice, Delta };
  enum class Key : std::uint8_t { Other, Choices, Error, Delta, FinishReason, Content };
  enum class Slot : std::uint8_t { None, Choices, FirstChoice, Delta, Content, FinishReason, Error };

  struct Frame {
    Role role;
    Key key = Key::Other;  // of the member whose value comes next (objects)
    std::size_t index = 0;  // values seen so far (arrays)
  };

  // Where the value about to start sits on the path, resetting what a later
  // duplicate of its member replaces.
  Slot next_slot() {
    if (depth_ == 0) return Slot::None;
    Frame& f = stack_[depth_ - 1];
    switch (f.role) {
      case Role::Top:
        if (f.key == Key::Choices) {
          // A repeated "choices" drops what the earlier one gave: after
          // {"choices":[...],"choices":null} the piece is empty. The error flag belongs to another
          // member and stays.
          piece_.clear();
          result_.finished_in_error = false;
          return Slot::Choices;
        }
        if (f.key == Key::Error) {
          result_.has_error = false;
          return Slot::Error;
        }
        return Slot::None;
      // Every element advances the index, whatever its type. In [null, {...}] the null takes slot
      // 0, so the object is skipped.
      case Role::Choices: return f.index++ == 0 ? Slot::FirstChoice : Slot::None;
      case Role::FirstChoice:
        if (f.key == Key::Delta) {
          piece_.clear();
          return Slot::Delta;
        }
        if (f.key == Key::FinishReason) {
          result_.finished_in_error = false;
          return Slot::FinishReason;
        }
        return Slot::None;
      case Role::Delta:
        if (f.key == Key::Content) {
          piece_.clear();
          return Slot::Content;
        }
        return Slot::None;
    }
    return Slot::None;
  }

  bool scalar(Kind) {
    // Called for its side effects: it clears the piece when "content" is null and counts a scalar
    // element of "choices".
    if (skipped_ == 0) next_slot();
    return true;
  }

  bool open(Kind kind) {
    if (skipped_ > 0) {
      // Inside a skipped container only the level matters. For {"usage":{"a":[1]}} skipped_ goes
      // 1, 2, 1, 0 while depth_ stays 1 until the outer brace closes.
      ++skipped_;
      return true;
    }
    if (depth_ == 0) {
      if (kind != Kind::Object) {
        // A top-level array is skipped as a whole, leaving is_object false.
        ++skipped_;
        return true;
      }
      result_.is_object = true;
      stack_[depth_++] = Frame{Role::Top};
      return true;
    }
    const Slot slot = next_slot();
    // The error object gets no frame; it falls through to the skip count, so its members are
    // ignored.
    if (slot == Slot::Error && kind == Kind::Object) result_.has_error = true;
    if (slot == Slot::Choices && kind == Kind::Array) stack_[depth_++] = Frame{Role::Choices};
    else if (slot == Slot::FirstChoice && kind == Kind::Object) stack_[depth_++] = Frame{Role::FirstChoice};
    else if (slot == Slot::Delta && kind == Kind::Object) stack_[depth_++] = Frame{Role::Delta};
    else ++skipped_;
    return true;
  }

  bool close() {
    // Skipped levels lie inside the framed ones, so they are unwound first.
    if (skipped_ > 0) --skipped_;
    else if (depth_ > 0) --depth_;
    return true;
  }

  std::string& piece_;
  ReplyLine result_;
  // Four frames are enough: inside a Delta frame next_slot() gives only Content or None, and
  // neither pushes another.
  std::array<Frame, 4> stack_{};
  std::size_t depth_ = 0;
  std::size_t skipped_ = 0;  // levels entered off the path
};

}  // namespace

ReplyLine read_reply_line(std::string_view json, std::string& piece) {
  piece.clear();
  ReplyLineHandler handler(piece);
  if (!Json::sax_parse(json, &handler)) {
    // Text may have been stored before the parser met the fault, as in a line cut off after its
    // "content", so the piece is emptied again.
    piece.clear();
    return {};
  }
  return handler.result();
}

}  // namespace tl::ai
