#pragma once
// Study sets written by Claude Code: one non-interactive run of
// kClaudeCommand through the user's login shell, in a fresh empty folder,
// with the prompt on standard input. The workspace is only added as a folder
// to read: a workspace can hold anyone's files (a shared class folder, an
// unzipped download), so its own Claude Code settings, hooks and MCP servers
// must never load.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/command_registry.h"
#include "core/config.h"

namespace tl {

namespace study {

// Only the user's own settings, no MCP servers, reading tools only; in print
// mode any other tool is refused since nobody can be asked. The workspace
// comes from the environment, so the command line stays constant.
inline constexpr const char* kFolderVariable = "TALLYLEAF_STUDY_FOLDER";
inline constexpr const char* kClaudeCommand =
    "claude -p --output-format json --setting-sources user --strict-mcp-config --permission-mode default"
    " --allowedTools Read,Glob,Grep"
    " --disallowedTools Bash,Edit,MultiEdit,Write,NotebookEdit,WebFetch,WebSearch,Task"
    " --add-dir \"$TALLYLEAF_STUDY_FOLDER\"";
inline constexpr const char* kStopped = "Claude Code was stopped";

// `text` as one line: control characters (line breaks included) dropped, so
// a file or folder name cannot add lines of its own to a prompt.
std::string one_line(std::string_view text);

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
