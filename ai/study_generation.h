#pragma once
// Study sets written by Claude Code: one non-interactive run of
// "claude -p --output-format json" through the user's login shell, in the
// workspace folder, with the prompt on standard input.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/command_registry.h"
#include "core/config.h"

namespace tl {

namespace study {

inline constexpr const char* kClaudeCommand = "claude -p --output-format json";
inline constexpr const char* kStopped = "Claude Code was stopped";

struct GenerateOptions {
  // What is kept of each of standard output and standard error; the rest is
  // read and thrown away, and the run then fails.
  std::size_t max_output = std::size_t{64} << 20;
};

// Runs Claude Code once and answers the text of its answer, or the failure
// as one message for the user. Blocks until the child has ended.
Result<std::string> generate(const ConfigState& config, std::string_view prompt, const GenerateOptions& options = {});

// Ends every generation running now, from any thread, without waiting: each
// one's process group gets SIGTERM (SIGKILL a second later if it is still
// there), and its call fails with "Claude Code was stopped" within about
// 250 ms of the child's end. Generations started afterwards are not affected.
void stop_all_generations();

}  // namespace study

// study_generate, on a worker.
void register_study_commands(CommandRegistry& registry, const ConfigState& config);

}  // namespace tl
