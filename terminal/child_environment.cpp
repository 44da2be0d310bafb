/*
 * Builds NAME=value lists for programs about to be started: one copies this process's environment
 * minus two name prefixes, the other takes that copy and replaces its colour settings.
 */
#include "terminal/child_environment.h"

#include <string_view>

extern char** environ;

namespace tl {
namespace {

std::string_view variable_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

std::vector<std::string> child_environment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view name = variable_name(*e);
    if (name.starts_with("CLAUDE") || name.starts_with("ANTHROPIC")) continue;
    env.emplace_back(*e);
  }
  return env;
}

std::vector<std::string> terminal_environment() {
  std::vector<std::string> env = child_environment();
  // Inherited values go first, or a name could appear twice and a lookup that stops at the first
  // match would miss the new one.
  std::erase_if(env, [](const std::string& entry) {
    std::string_view name = variable_name(entry);
    return name == "COLORTERM" || name == "TERM" || name == "FORCE_COLOR";
  });
  env.emplace_back("COLORTERM=truecolor");
  env.emplace_back("TERM=xterm-256color");
  env.emplace_back("FORCE_COLOR=3");
  return env;
}

}  // namespace tl
