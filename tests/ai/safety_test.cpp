// The key goes to the provider in its authorization header and nowhere else:
// not into files, not into anything the program prints.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "tests/ai/ai_fixture.h"
#include "tests/support/core_host.h"
#include "tests/support/temp_dir.h"

namespace tl::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> files_containing(const fs::path& root, const std::string& needle) {
  std::vector<std::string> hits;
  std::error_code ec;
  if (!fs::exists(root, ec)) return hits;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec) && read_file(it->path()).find(needle) != std::string::npos)
      hits.push_back(it->path().string());
  }
  return hits;
}

using AiKeySafety = AiTest;

TEST_F(AiKeySafety, KeyAppearsOnlyInTheAuthorizationHeader) {
  const std::string key = "gsk_SAFETY_probe_7f3a9c21e4";
  TempDir home, output;
  const fs::path stderr_path = output / "stderr.txt";

  // Everything tallyleaf-core writes to standard error lands in a file.
  int saved = dup(2);
  int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(err, 0);
  dup2(err, 2);
  auto host = std::make_unique<CoreHost>(std::map<std::string, std::string>{
      {"HOME", home.path().string()},
      {"XDG_CONFIG_HOME", (home / ".config").string()},
      {"TALLYLEAF_TEST_PROVIDER_BASE", standin_->base()}});
  dup2(saved, 2);
  close(saved);
  close(err);

  // A real workspace and configuration file to search afterwards.
  Json workspace = host->call("set_workspace", Json{{"path", (home / "Tallyleaf").string()}});
  ASSERT_TRUE(workspace.contains("ok")) << workspace.dump();

  Json saved_key = host->call("ai_set_key", Json{{"providerId", "groq"}, {"key", " " + key + "\n"}});
  EXPECT_EQ(saved_key["ok"], nullptr) << saved_key.dump();
  EXPECT_EQ(host->call("ai_key_status", Json{{"providerId", "groq"}})["ok"], true);

  Json chat = host->call("ai_chat", chat_args({"groq"}, Json::array({user("hi")})), std::chrono::seconds(60));
  EXPECT_TRUE(chat.contains("ok")) << chat.dump();

  // A provider that repeats the key back, and a refused new key.
  standin_->script("groq", "chat",
                   Json::array({{{"kind", "status"}, {"status", 401}, {"json", {{"message", "bad key " + key}}}}}));
  Json refused = host->call("ai_chat", chat_args({"groq"}, Json::array({user("hi")}), "", "req-2"));
  EXPECT_EQ(refused["err"], "Groq rejected your API key. (bad key [key hidden])");
  standin_->script("groq", "models", Json::array({{{"kind", "status"}, {"status", 401}}}));
  Json rejected = host->call("ai_set_key", Json{{"providerId", "groq"}, {"key", key + "X"}});
  EXPECT_EQ(rejected["err"], "Groq rejected that key. Check you copied all of it.");
  EXPECT_EQ(host->finish(), 0);

  EXPECT_EQ(host->transcript().find(key), std::string::npos);
  EXPECT_EQ(read_file(stderr_path).find(key), std::string::npos);
  // The configuration folder and the workspace are both below this home.
  ASSERT_TRUE(fs::exists(home / ".config" / "app.tallyleaf.desktop" / "config.json"));
  ASSERT_TRUE(fs::exists(home / "Tallyleaf" / ".tallyleaf"));
  EXPECT_EQ(files_containing(home.path(), key), std::vector<std::string>{});
  // The secret store's own files hold it encrypted, if at all.
  if (const char* data = std::getenv("XDG_DATA_HOME")) {
    EXPECT_EQ(files_containing(fs::path(data) / "keyrings", key), std::vector<std::string>{});
  }

  // The provider saw it in the header of each request and nowhere else.
  Json log = standin_->log();
  ASSERT_GE(log.size(), 4u);
  for (const auto& r : log) {
    std::string header = r["headers"]["authorization"];
    EXPECT_TRUE(header == "Bearer " + key || header == "Bearer " + key + "X") << header;
    Json rest = r;
    rest["headers"].erase("authorization");
    EXPECT_EQ(rest.dump().find(key), std::string::npos) << rest.dump();
  }
  EXPECT_EQ(stored_key("groq"), key);
}

}  // namespace
}  // namespace tl::testing
