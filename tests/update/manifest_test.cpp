/*
 * Pins down the update check from request to download: the address that is asked, the ordering of
 * versions, which answers are accepted and which package sizes pass. The refusal tests compare
 * whole error messages, so rewording one in the update code means changing it here too. Offered
 * versions are judged against a running version of 0.4.1 throughout.
 */
#include <gtest/gtest.h>

#include "update/manifest.h"

namespace tl::update {
namespace {

TEST(UpdateEndpoint, FillsThePathAndIsEmptyWithoutAHost) {
  EXPECT_EQ(endpoint_url("updates.example.test:8443", "linux", "x86_64", "0.4.1"),
            "https://updates.example.test:8443/updates/linux/x86_64/0.4.1");
  // An empty host yields an empty address rather than one with a missing host part.
  EXPECT_EQ(endpoint_url("", "linux", "x86_64", "0.4.1"), "");
}

TEST(UpdateVersions, OrderFollowsSemanticVersioning) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // Numbers compare as numbers, so 0.10.0 is above 0.9.9 and beta.2 below beta.10. A pre-release
  // ranks below its release, a numeric identifier below a word, and a longer identifier list above
  // its own prefix. A leading v and build metadata do not affect the order.
  const Case cases[] = {
      {"0.4.1", "0.4.1", 0},       {"0.4.2", "0.4.1", 1},        {"0.10.0", "0.9.9", 1},
      {"1.0.0", "0.99.99", 1},     {"v0.5.0", "0.4.1", 1},       {"0.5.0-beta.1", "0.5.0", -1},
      {"0.5.0-beta.2", "0.5.0-beta.10", -1}, {"0.5.0-alpha", "0.5.0-alpha.1", -1},
      {"0.5.0-1", "0.5.0-alpha", -1},        {"0.5.0+build.7", "0.5.0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    auto r = compare_versions(c.a, c.b);
    ASSERT_TRUE(r) << r.error();
    // Only the sign of the result is fixed, so it is reduced to 1, 0 or -1 before comparing.
    EXPECT_EQ(*r > 0 ? 1 : *r < 0 ? -1 : 0, c.order);
  }
  // Each entry breaks one rule of the format: too few or too many parts, a leading zero, a
  // non-number, or an empty pre-release identifier. The second argument is valid, so the failure
  // must come from the first.
  for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-a..b", "1.2.3-01"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(compare_versions(bad, "0.4.1"));
  }
}

TEST(UpdateManifest, AcceptsANewerSignedHttpsPackage) {
  auto m = parse_manifest(
      R"({"version":"0.5.0","notes":"Faster calendar","pub_date":"2026-12-01T00:00:00Z",)"
      R"("url":"https://updates.example.test/tallyleaf-0.5.0.tar.gz","signature":"c2ln"})",
      "0.4.1");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->version, "0.5.0");
  EXPECT_EQ(m->notes, "Faster calendar");
  EXPECT_EQ(m->url, "https://updates.example.test/tallyleaf-0.5.0.tar.gz");
  EXPECT_EQ(m->signature, "c2ln");
}

TEST(UpdateManifest, RefusesBadAnswers) {
  // Valid fields shared by the cases below, so that each body is wrong in one respect.
  const std::string url = R"("url":"https://h.test/p.tar.gz")";
  const std::string sig = R"("signature":"c2ln")";
  struct Case {
    std::string body;
    std::string error;
  };
  // An equal version is refused like an older one, and 0.4.1-rc.1 counts as older than 0.4.1. In
  // the last case the notes alone fill kMaxManifestBytes, so the surrounding JSON pushes the body
  // over the limit.
  const Case cases[] = {
      {"<html>busy</html>", "the update service's answer is not a JSON object"},
      {"[1,2]", "the update service's answer is not a JSON object"},
      {R"({"version":"0.4.0",)" + url + "," + sig + "}",
       "the offered version 0.4.0 is not newer than the running 0.4.1"},
      {R"({"version":"0.4.1",)" + url + "," + sig + "}",
       "the offered version 0.4.1 is not newer than the running 0.4.1"},
      {R"({"version":"0.4.1-rc.1",)" + url + "," + sig + "}",
       "the offered version 0.4.1-rc.1 is not newer than the running 0.4.1"},
      {R"({"version":"next",)" + url + "," + sig + "}", "\"next\" is not a version number"},
      {R"({"version":5,)" + url + "," + sig + "}", "the update service's answer has no \"version\""},
      {R"({"version":"0.5.0","url":"http://h.test/p.tar.gz",)" + sig + "}",
       "the update package's address is not an https address"},
      {R"({"version":"0.5.0","url":"file:///tmp/p.tar.gz",)" + sig + "}",
       "the update package's address is not an https address"},
      {R"({"version":"0.5.0",)" + sig + "}", "the update service's answer has no \"url\""},
      {R"({"version":"0.5.0",)" + url + "}", "the update service's answer has no \"signature\""},
      {R"({"version":"0.5.0",)" + url + "," + sig + R"(,"notes":7})", "the update service's \"notes\" is not text"},
      {R"({"version":"0.5.0",)" + url + "," + sig + R"(,"notes":")" + std::string(kMaxManifestBytes, 'n') + "\"}",
       "the update service's answer is too large"},
  };
  for (const auto& c : cases) {
    // Cut to 80 characters because the oversized body would otherwise flood the failure message.
    SCOPED_TRACE(c.body.substr(0, 80));
    auto r = parse_manifest(c.body, "0.4.1");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(UpdatePackage, SizeCapAndTruncation) {
  EXPECT_TRUE(check_package_size(1000, 1000));
  // An expected size of -1 means there is none to compare with; the upper limit still applies, as
  // the last check shows.
  EXPECT_TRUE(check_package_size(1000, -1));
  EXPECT_EQ(check_package_size(999, 1000).error(), "the update package download is incomplete");
  EXPECT_EQ(check_package_size(kMaxPackageBytes + 1, -1).error(),
            "the update package is larger than the allowed size");
}

}  // namespace
}  // namespace tl::update
