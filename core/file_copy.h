#pragma once
// Copying outside files and folders into an open workspace folder. A copy
// either completes or leaves nothing behind.
#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"

namespace tl {

inline constexpr const char* kNotRegular =
    "the source path is neither a regular file nor a symlink to a regular file";

inline constexpr const char* kCopyStopped = "the copy was stopped";

// Told the bytes copied since its last call, every few megabytes and after
// each file; answering false stops the copy (which then fails with
// kCopyStopped and leaves nothing behind).
using CopyProgress = std::function<bool(std::uint64_t bytes)>;

// Copies the regular file open at `src_fd` as the new entry `name` of
// `dest_dir`, with the source's permission bits. Fails when the name is taken.
Result<void> copy_file_into(int src_fd, int dest_dir, const std::string& name, const CopyProgress* progress = nullptr);

// Copies the folder open at `src_dir` as the new folder `name` of `dest_dir`.
// Links inside are copied as links, never followed; a link leading back to a
// folder being copied is refused as a cycle.
Result<void> copy_folder_into(int src_dir, int dest_dir, const std::string& name,
                              const CopyProgress* progress = nullptr);

// The n-th alternative for a taken name: "report (1).pdf", ".env (1)".
std::string numbered_name(const std::string& name, unsigned n);

// Removes an entry and, for a folder, everything in it, following no link.
void remove_tree_at(int dir_fd, const std::string& name);

}  // namespace tl
