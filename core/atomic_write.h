#pragma once
// The one way the core replaces a whole file: a temporary file in the same
// folder, flushed, then renamed over the target. A crash, a kill or a full
// disk leaves either the old content or the new, never a mix, and a reader
// never sees a half-written file. The target keeps its permission bits and,
// where the system allows, its owner; a file with several hard links is
// written in place instead, so every name keeps seeing the same file.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tl {

enum class Existing {
  Replace,  // an existing file is replaced
  Refuse,   // the name must be free; "File exists (os error 17)" otherwise
};

// Writes the whole content into a fresh, empty file descriptor.
using FillFile = std::function<Result<void>(int fd)>;

// `name` is a single entry of the open folder `dir_fd`; a link there is
// replaced, not followed (callers resolve links first).
Result<void> write_file_atomic_at(int dir_fd, const std::string& name, const FillFile& fill,
                                  Existing existing = Existing::Replace);
Result<void> write_file_atomic_at(int dir_fd, const std::string& name, std::string_view contents,
                                  Existing existing = Existing::Replace);

// The same for a path; a symbolic link there is kept and the file it points
// to is replaced.
Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view contents);

// Writes all of `data` at the file descriptor's position.
Result<void> write_fully(int fd, std::string_view data);

// Whether a name is one of the temporary files above.
bool is_atomic_temp_name(std::string_view name);
// Removes temporary files a crash left in a folder; answers how many.
std::size_t remove_stale_temps(int dir_fd);

}  // namespace tl
