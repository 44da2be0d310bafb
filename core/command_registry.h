#pragma once
// The one table that maps a command name to its handler and to the thread it
// runs on. Front ends (the desktop bridge, the headless host, tests) all call
// through it, so argument checking and errors are the same everywhere.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace tl {

enum class RunsOn { EventLoop, Worker };

// A call's arguments, read by key. A missing key or one of the wrong JSON type
// gives the same error text for every command; a null counts as absent for
// the optional readers.
class Args {
 public:
  Args(std::string command, const Json& object);

  Result<std::string> string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::int64_t> integer(std::string_view key) const;
  Result<std::uint32_t> u32(std::string_view key) const;
  Result<std::uint16_t> u16(std::string_view key) const;
  Result<Json> object(std::string_view key) const;
  Result<Json> array(std::string_view key) const;
  Result<std::vector<std::string>> string_array(std::string_view key) const;
  // Any JSON value, null included; only a missing key fails.
  Result<Json> any(std::string_view key) const;
  // Any JSON value; absent and null both give null.
  Json optional_any(std::string_view key) const;

  const std::string& command() const { return command_; }
  const Json& raw() const { return object_; }

 private:
  const Json* find(std::string_view key) const;
  Error missing(std::string_view key) const;
  Error wrong_type(std::string_view key, const Json& value, std::string_view expected) const;

  std::string command_;
  const Json& object_;
};

// Unwraps an argument (or any other result) into `var`, or returns its error
// from the handler.
#define TL_ARG(var, expr) \
  auto var = (expr);      \
  if (!var) return fail(var.error());

// The answer of a command that answers nothing but success.
Result<Json> done(const Result<void>& r);

using Handler = std::function<Result<Json>(const Args&)>;
// A handler that writes its answer as JSON text itself, for answers too large
// to build as a value tree first (list_files on a big workspace).
using TextHandler = std::function<Result<std::string>(const Args&)>;

// Answers a command once, possibly later (a window dialog waits for the user).
using Reply = std::function<void(Result<Json>)>;
using ReplyHandler = std::function<void(const Args&, Reply)>;
// A command's answer as JSON text.
using Answer = std::function<void(Result<std::string>)>;

struct Command {
  std::string name;
  RunsOn runs_on;
  Handler handler;        // set for ordinary commands
  TextHandler text;       // set for commands that write their own JSON text
  ReplyHandler reply;     // set for event-loop commands that answer later
};

class CommandRegistry {
 public:
  // Registering a name twice replaces the first handler.
  void add(std::string name, RunsOn runs_on, Handler handler);
  void add_text(std::string name, RunsOn runs_on, TextHandler handler);
  // An event-loop command that answers through its Reply, at once or later.
  void add_reply(std::string name, ReplyHandler handler);
  const Command* find(std::string_view name) const;
  std::vector<std::string> names() const;

  // Runs the command on the calling thread. Unknown names are refused without
  // calling anything; a handler that throws is turned into an error value.
  Result<Json> call(std::string_view name, const Json& args) const;
  // The same, answering the result as compact JSON text: what the front ends
  // send on, without building a value tree for text handlers.
  Result<std::string> call_text(std::string_view name, const Json& args) const;
  // Runs the command on the calling thread and hands its answer on as JSON
  // text: at once, or later for a command added with add_reply.
  void call_answer(std::string_view name, const Json& args, Answer answer) const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

Error unknown_command(std::string_view name);

}  // namespace tl
