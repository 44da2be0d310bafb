// tallyleaf-core: the command table without a window. One JSON request per
// input line, one answer per output line, events interleaved as their own
// lines. Event-loop commands answer in input order; worker commands may answer
// later. At end of input it waits for running commands and exits 0.
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "app/services.h"

namespace {

// Lines are written by one thread of their own, in the order they were
// handed over, so no command waits on a reader that is slow to read. A burst
// of events (a fast chat stream) leaves in a few large writes instead of one
// system call per line; a lone line still goes out at once.
class LineWriter {
 public:
  LineWriter() : thread_([this] { run(); }) {}
  ~LineWriter() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  void write(const tl::Json& line) { write(line.dump(-1, ' ', false, tl::Json::error_handler_t::replace)); }
  void write(std::string text) { write_parts({text}); }
  // One line made of several pieces, appended without joining them first
  // (an answer may be many megabytes).
  void write_parts(std::initializer_list<std::string_view> parts) { append(parts, true); }
  // Complete lines, each already ending in a line feed. A worker's burst is
  // written by the worker itself while nothing else waits or is being
  // written: handing it to the writer thread costs a wake-up each, and in a
  // fast reply the two threads then compete for the same two cores.
  void write_lines(std::string_view lines) {
    {
      std::unique_lock lock(mutex_);
      if (!pending_.empty() || writing_) {
        pending_.append(lines);
      } else {
        writing_ = true;
        lock.unlock();
        std::fwrite(lines.data(), 1, lines.size(), stdout);
        std::fflush(stdout);
        lock.lock();
        writing_ = false;
        // What arrived meanwhile, or a writer told to stop, waits for this.
        if (pending_.empty() && !stopping_) return;
      }
    }
    wake_.notify_one();
  }

 private:
  void append(std::initializer_list<std::string_view> parts, bool end_line) {
    bool was_empty;
    {
      std::lock_guard lock(mutex_);
      was_empty = pending_.empty();
      for (auto part : parts) pending_.append(part);
      if (end_line) pending_.push_back('\n');
    }
    // Lines already waiting have woken the writer; waking it again per line
    // is a system call each in a burst.
    if (was_empty) wake_.notify_one();
  }

  void run() {
    std::string batch;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return (stopping_ || !pending_.empty()) && !writing_; });
        if (pending_.empty()) return;  // stopping, all written
        batch.swap(pending_);
        writing_ = true;
      }
      std::fwrite(batch.data(), 1, batch.size(), stdout);
      std::fflush(stdout);
      batch.clear();
      std::lock_guard lock(mutex_);
      writing_ = false;
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::string pending_;
  bool writing_ = false;  // standard output is taken (the writer, or a worker's burst)
  bool stopping_ = false;
  std::thread thread_;
};

class StdoutEvents : public tl::EventSink {
 public:
  explicit StdoutEvents(LineWriter& out) : out_(out) {}
  // Written by hand: wrapping the payload in a new object would copy it (a
  // chat chunk, a terminal's output) once more per event.
  void emit(const std::string& event, const tl::Json& payload) override {
    auto dump = [](const tl::Json& v) { return v.dump(-1, ' ', false, tl::Json::error_handler_t::replace); };
    Burst& burst = this_thread_burst();
    if (burst.depth > 0) {
      burst.lines += "{\"event\":";
      burst.lines += dump(tl::Json(event));
      burst.lines += ",\"payload\":";
      burst.lines += dump(payload);
      burst.lines += "}\n";
      return;
    }
    out_.write_parts({"{\"event\":", dump(tl::Json(event)), ",\"payload\":", dump(payload), "}"});
  }

  // A burst's lines leave together: one write for a whole network read of
  // reply pieces.
  void begin_burst() override { ++this_thread_burst().depth; }
  void end_burst() override {
    Burst& burst = this_thread_burst();
    if (--burst.depth > 0 || burst.lines.empty()) return;
    out_.write_lines(burst.lines);
    burst.lines.clear();
  }

 private:
  struct Burst {
    int depth = 0;
    std::string lines;  // whole lines, each ending in a line feed
  };
  static Burst& this_thread_burst() {
    thread_local Burst burst;
    return burst;
  }

  LineWriter& out_;
};

// Written by hand so that "id" always comes first, as the protocol shows it.
void answer(LineWriter& out, const tl::Json& id, const tl::Result<std::string>& result) {
  auto dump = [](const tl::Json& v) { return v.dump(-1, ' ', false, tl::Json::error_handler_t::replace); };
  std::string head = "{\"id\":" + dump(id);
  if (result) {
    out.write_parts({head, ",\"ok\":", *result, "}"});
  } else {
    out.write_parts({head, ",\"err\":", dump(tl::Json(result.error())), "}"});
  }
}

void answer(LineWriter& out, const tl::Json& id, std::unexpected<tl::Error> error) {
  answer(out, id, tl::Result<std::string>(std::move(error)));
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  LineWriter out;
  StdoutEvents events(out);
  tl::Services services(events);
  services.startup();
  services.start_background();

  std::string line;
  while (std::getline(std::cin, line)) {
    tl::Json request = tl::Json::parse(line, nullptr, false);
    tl::Json id;  // null until one can be read
    if (request.is_object()) {
      auto it = request.find("id");
      if (it != request.end() && (it->is_number() || it->is_string())) id = *it;
    }
    if (!request.is_object()) {
      answer(out, id, tl::fail(request.is_discarded() ? "request is not valid JSON" : "request is not a JSON object"));
      continue;
    }
    // Copying the arguments below recurses once per level.
    if (!tl::json_depth_within(request)) {
      answer(out, id, tl::fail(tl::kTooDeep));
      continue;
    }
    if (id.is_null()) {
      answer(out, id, tl::fail("request has no \"id\" (a number or a string)"));
      continue;
    }
    auto cmd = request.find("cmd");
    if (cmd == request.end() || !cmd->is_string()) {
      answer(out, id, tl::fail("request has no \"cmd\" string"));
      continue;
    }
    tl::Json args = tl::Json::object();
    if (auto a = request.find("args"); a != request.end() && !a->is_null()) {
      if (!a->is_object()) {
        answer(out, id, tl::fail("\"args\" must be a JSON object"));
        continue;
      }
      args = std::move(*a);
    }
    // Answers are written under the writer's lock, from any thread.
    auto reply = [&out, id](const tl::Result<std::string>& result) { answer(out, id, result); };
    services.dispatch(cmd->get<std::string>(), std::move(args), reply, reply);
  }
  services.workers().wait_idle();
  return 0;
}
