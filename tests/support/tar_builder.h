#pragma once
// Writes gzip'd tar archives entry by entry, so tests can make the odd
// archives (names leaving the folder, links, devices) no packer would.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace tl::testing {

struct TarEntry {
  std::string name;
  char type = '0';  // '0' file, '5' folder, '2' symbolic link, '1' hard link, '6' fifo
  std::string data;
  unsigned mode = 0644;
  std::string link;
};

inline std::string tar_header(const std::string& name, char type, std::size_t size, unsigned mode,
                              const std::string& link) {
  std::string h(512, '\0');
  std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 100));
  std::snprintf(h.data() + 100, 8, "%07o", mode);
  std::snprintf(h.data() + 108, 8, "%07o", 0);
  std::snprintf(h.data() + 116, 8, "%07o", 0);
  std::snprintf(h.data() + 124, 12, "%011zo", size);
  std::snprintf(h.data() + 136, 12, "%011o", 0);
  h[156] = type;
  std::memcpy(h.data() + 157, link.data(), std::min<std::size_t>(link.size(), 100));
  std::memcpy(h.data() + 257, "ustar\0" "00", 8);
  std::memset(h.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  std::snprintf(h.data() + 148, 8, "%06o", sum);
  return h;
}

inline void tar_pad(std::string& out) { out.append((512 - out.size() % 512) % 512, '\0'); }

// Names longer than 100 bytes go in a GNU long-name entry first, as GNU tar does.
inline std::string tar_bytes(const std::vector<TarEntry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    if (e.name.size() > 100) {
      out += tar_header("././@LongLink", 'L', e.name.size() + 1, 0644, "");
      out += e.name;
      out.push_back('\0');
      tar_pad(out);
    }
    out += tar_header(e.name, e.type, e.data.size(), e.mode, e.link);
    out += e.data;
    tar_pad(out);
  }
  out.append(1024, '\0');
  return out;
}

inline std::string gzip_bytes(const std::string& raw) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&z, raw.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = uInt(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::string tar_gz(const std::vector<TarEntry>& entries) { return gzip_bytes(tar_bytes(entries)); }

// The layout scripts/package.sh makes, with `program` as bin/tallyleaf.
// The version a package names as its own is the one in its top folder's
// name ("tallyleaf-0.5.0-linux-x86_64"), unless `version` says otherwise.
inline std::vector<TarEntry> package_entries(const std::string& top, const std::string& program,
                                             std::string version = "") {
  if (version.empty()) {
    const auto start = top.find('-') + 1;
    version = top.substr(start, top.find("-linux") - start);
  }
  return {
      {top + "/", '5', "", 0755, ""},
      {top + "/app/", '5', "", 0755, ""},
      {top + "/app/bin/", '5', "", 0755, ""},
      {top + "/app/bin/tallyleaf", '0', program, 0755, ""},
      {top + "/app/bin/tallyleaf-core", '0', "core " + program, 0755, ""},
      {top + "/app/share/icons/hicolor/scalable/apps/app.tallyleaf.desktop.svg", '0', "<svg/>", 0644, ""},
      {top + "/app/share/tallyleaf/version", '0', version + "\n", 0644, ""},
      {top + "/install.sh", '0', "#!/bin/sh\n", 0755, ""},
  };
}

}  // namespace tl::testing
