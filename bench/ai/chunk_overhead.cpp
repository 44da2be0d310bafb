// Per-chunk overhead of streamed chat: the provider stand-in sends 10,000
// small deltas as fast as it can, each carrying its send time (CLOCK_MONOTONIC,
// nanoseconds). We time their arrival as ai-chunk events on tallyleaf-core's
// standard output, and, in the same run, their arrival at a minimal libcurl
// client reading the same kind of stream. Rounds alternate between the two.
//
// The flood mostly measures a backlog (the deltas arrive faster than any
// model writes), so the same is then done with the stand-in paced at a fast
// model's rate (1,000 deltas a second): there the delay of each chunk is the
// latency of the path, and core minus minimal is what our path adds.
//
// Run it through bench/ai/run-chunk-bench.sh (it needs a secret store).
// A flood round takes a tenth of a second and varies by half on a shared
// machine, so it gets more rounds than the paced runs (two seconds each).
// Usage: ai_chunk_bench [flood rounds=15] [chunks=10000] [paced chunks=2000] [per second=1000]
//                       [paced rounds=5]
// TALLYLEAF_CORE_HOST=<path> times another build's tallyleaf-core.
#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/json.h"
#include "bench/lib/report.h"
#include "platform/secret_store.h"
#include "tests/support/provider_standin.h"

extern char** environ;

namespace {

using tl::Json;

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Sample {
  std::vector<std::int64_t> delays;  // arrival minus send time, per chunk
  double seconds = 0;                // first chunk sent .. last chunk arrived
};

Sample make_sample(const std::vector<std::pair<std::int64_t, std::int64_t>>& sent_arrived) {
  Sample s;
  if (sent_arrived.empty()) return s;
  for (const auto& [sent, arrived] : sent_arrived) s.delays.push_back(arrived - sent);
  s.seconds = double(sent_arrived.back().second - sent_arrived.front().first) / 1e9;
  return s;
}

// ---- tallyleaf-core over its pipes, timing each output line as it arrives ----

class Core {
 public:
  explicit Core(const std::vector<std::string>& extra_env) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC)) std::abort();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const auto& e : extra_env) env.push_back(e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    // TALLYLEAF_CORE_HOST runs another build's host (before and after a change).
    const char* other = std::getenv("TALLYLEAF_CORE_HOST");
    std::string bin = other && *other ? other : TALLYLEAF_CORE_HOST_PATH;
    char* argv[] = {bin.data(), nullptr};
    if (posix_spawn(&pid_, bin.c_str(), &fa, nullptr, argv, envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Core() {
    close(in_);
    int status;
    waitpid(pid_, &status, 0);
    close(out_);
  }

  // Sends one chat and returns (send stamp, arrival) per ai-chunk, plus the answer.
  std::vector<std::pair<std::int64_t, std::int64_t>> chat(int id, Json* answer) {
    Json req{{"id", id},
             {"cmd", "ai_chat"},
             {"args",
              {{"providerIds", {"mistral"}},
               {"requestId", "bench-" + std::to_string(id)},
               {"messages", Json::array({{{"role", "user"}, {"content", "go"}}})},
               {"context", ""}}}};
    std::string line = req.dump() + "\n";
    if (write(in_, line.data(), line.size()) != ssize_t(line.size())) std::abort();

    // While the reply streams, only the bytes and the time of each read are
    // kept (the minimal client, too, does no more than find each line): the
    // reading must not take the CPU the path under test needs.
    std::string bytes;
    std::vector<std::pair<std::size_t, std::int64_t>> reads;  // end offset, arrival
    bytes.reserve(4 << 20);
    std::size_t scanned = 0, line_start = 0;
    char chunk[65536];
    for (bool done = false; !done;) {
      ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) std::abort();
      std::int64_t t = now_ns();
      bytes.append(chunk, std::size_t(n));
      reads.emplace_back(bytes.size(), t);
      // The answer line (it starts with "id") ends the exchange.
      std::size_t nl;
      while ((nl = bytes.find('\n', scanned)) != std::string::npos) {
        done = done || std::string_view(bytes).substr(line_start, nl - line_start).starts_with("{\"id\"");
        line_start = scanned = nl + 1;
      }
      scanned = bytes.size();
    }
    std::vector<std::pair<std::int64_t, std::string>> lines;
    std::size_t start = 0, read_index = 0, nl;
    while ((nl = bytes.find('\n', start)) != std::string::npos) {
      while (reads[read_index].first <= nl) ++read_index;
      lines.emplace_back(reads[read_index].second, bytes.substr(start, nl - start));
      start = nl + 1;
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const auto& [t, text] : lines) {
      Json j = Json::parse(text);
      if (j.contains("id")) *answer = j;
      else if (j["event"] == "ai-chunk") out.emplace_back(std::stoll(j["payload"]["delta"].get<std::string>()), t);
    }
    return out;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
};

// ---- the minimal client: libcurl, split lines, pick out the delta ----

struct MinimalClient {
  std::string partial;
  std::vector<std::pair<std::int64_t, std::int64_t>> seen;

  void line(std::string_view l, std::int64_t t) {
    static constexpr std::string_view marker = "\"content\": \"";
    auto at = l.find(marker);
    if (!l.starts_with("data:") || at == std::string_view::npos) return;
    seen.emplace_back(std::strtoll(l.data() + at + marker.size(), nullptr, 10), t);
  }

  static std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<MinimalClient*>(user);
    std::int64_t t = now_ns();
    std::string_view in(data, size * count);
    std::size_t nl;
    while ((nl = in.find('\n')) != std::string_view::npos) {
      if (self->partial.empty()) {
        self->line(in.substr(0, nl), t);
      } else {
        self->partial.append(in.substr(0, nl));
        self->line(self->partial, t);
        self->partial.clear();
      }
      in.remove_prefix(nl + 1);
    }
    self->partial.append(in);
    return size * count;
  }
};

std::vector<std::pair<std::int64_t, std::int64_t>> minimal_chat(const std::string& url, const std::string& key) {
  MinimalClient client;
  CURL* c = curl_easy_init();
  curl_slist* h = curl_slist_append(nullptr, ("authorization: Bearer " + key).c_str());
  h = curl_slist_append(h, "content-type: application/json");
  std::string body = R"({"model":"m","stream":true,"messages":[{"role":"user","content":"go"}]})";
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, MinimalClient::on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &client);
  if (curl_easy_perform(c) != CURLE_OK) std::abort();
  curl_slist_free_all(h);
  curl_easy_cleanup(c);
  return client.seen;
}

double percentile(std::vector<std::int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
  return double(v[i]) / 1e6;  // milliseconds
}

std::vector<std::int64_t> all_delays(const std::vector<Sample>& samples) {
  std::vector<std::int64_t> delays;
  for (const auto& s : samples) delays.insert(delays.end(), s.delays.begin(), s.delays.end());
  return delays;
}

// The first three figures of /proc/loadavg.
std::string load_average() {
  double l[3] = {0, 0, 0};
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf %lf %lf", &l[0], &l[1], &l[2]) != 3) l[0] = l[1] = l[2] = 0;
    std::fclose(f);
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f %.2f %.2f", l[0], l[1], l[2]);
  return buf;
}

void report(const char* name, const std::vector<Sample>& samples, std::size_t chunks, double* median_rate) {
  std::vector<double> rates;
  std::vector<std::int64_t> delays;
  for (const auto& s : samples) {
    rates.push_back(double(chunks) / s.seconds);
    delays.insert(delays.end(), s.delays.begin(), s.delays.end());
  }
  std::sort(rates.begin(), rates.end());
  *median_rate = rates[rates.size() / 2];
  std::printf("%-18s %12.0f %10.3f %10.3f %10.3f\n", name, *median_rate, percentile(delays, 0.5),
              percentile(delays, 0.99), percentile(delays, 1.0));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  const std::size_t chunks = argc > 2 ? std::size_t(std::atol(argv[2])) : 10000;
  const std::size_t paced_chunks = argc > 3 ? std::size_t(std::atol(argv[3])) : 2000;
  const int per_second = argc > 4 ? std::atoi(argv[4]) : 1000;
  const int paced_rounds = argc > 5 ? std::atoi(argv[5]) : 5;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  signal(SIGPIPE, SIG_IGN);

  tl::testing::ProviderStandin standin;
  const std::string key = "bench-key-000000000000000001";
  if (!tl::platform::secret_store("app.tallyleaf.mistral", "api-key", "bench", key)) {
    std::fprintf(stderr, "no secret store: run this through bench/ai/run-chunk-bench.sh\n");
    return 2;
  }
  const Json stamped = Json::array({{{"kind", "stamped"}, {"count", chunks}}});

  const Json paced = Json::array({{{"kind", "stamped"}, {"count", paced_chunks}, {"per_second", per_second}}});

  std::vector<Sample> core_samples, curl_samples, core_paced, curl_paced;
  const std::string load_before = load_average();
  {
    Core core({"TALLYLEAF_TEST_PROVIDER_BASE=" + standin.base()});
    int next_id = 1;
    // The first round of each warms up.
    auto run = [&](const Json& script, std::size_t count, int rounds, std::vector<Sample>& core_out,
                   std::vector<Sample>& curl_out) {
      for (int r = 0; r < rounds + 1; ++r) {
        standin.script("mistral", "chat", script);
        Json answer;
        auto core_run = core.chat(next_id++, &answer);
        if (!answer.contains("ok") || core_run.size() != count) {
          std::fprintf(stderr, "core run failed: %s (%zu chunks)\n", answer.dump().c_str(), core_run.size());
          return false;
        }
        standin.script("mistral", "chat", script);
        auto curl_run = minimal_chat(standin.base() + "/mistral/v1/chat/completions", key);
        if (curl_run.size() != count) return false;
        if (r == 0) continue;
        core_out.push_back(make_sample(core_run));
        curl_out.push_back(make_sample(curl_run));
      }
      return true;
    };
    if (!run(stamped, chunks, rounds, core_samples, curl_samples)) return 1;
    if (paced_chunks > 0 && !run(paced, paced_chunks, paced_rounds, core_paced, curl_paced)) return 1;
  }
  (void)tl::platform::secret_clear("app.tallyleaf.mistral", "api-key");

  std::printf("machine: load average %s before, %s after (2 cores shared: compare ratios)\n", load_before.c_str(),
              load_average().c_str());
  std::printf("flood: %zu deltas per run, %d rounds each, alternating\n", chunks, rounds);
  std::printf("%-18s %12s %10s %10s %10s\n", "", "chunks/s", "p50 ms", "p99 ms", "max ms");
  double core_rate = 0, curl_rate = 0;
  report("tallyleaf-core", core_samples, chunks, &core_rate);
  report("minimal libcurl", curl_samples, chunks, &curl_rate);
  std::printf("rate ratio core/minimal: %.2f (target >= 0.80)\n", core_rate / curl_rate);
  bench_report("chat chunks through tallyleaf-core, flood", core_rate, "chunks/s", curl_rate, "minimal libcurl",
               "ratio >= 0.80");
  if (paced_chunks > 0) {
    std::printf("paced: %zu deltas per run at %d a second, %d rounds each, alternating\n", paced_chunks, per_second,
                paced_rounds);
    std::printf("%-18s %12s %10s %10s %10s\n", "", "chunks/s", "p50 ms", "p99 ms", "max ms");
    report("tallyleaf-core", core_paced, paced_chunks, &core_rate);
    report("minimal libcurl", curl_paced, paced_chunks, &curl_rate);
    auto core_d = all_delays(core_paced), curl_d = all_delays(curl_paced);
    std::printf("added by tallyleaf-core, socket to ai-chunk line on stdout: p50 %.3f ms, p99 %.3f ms\n",
                percentile(core_d, 0.5) - percentile(curl_d, 0.5), percentile(core_d, 0.99) - percentile(curl_d, 0.99));
  }
  return 0;
}
