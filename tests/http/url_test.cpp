#include "http/url.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvex::http {
namespace {

TEST(UrlTest, PartsOfAFullUrl) {
    const auto url = parseUrl("HTTP://user:secret@example.org:8080/search/beta2?a=1&b=2#top");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "http");
    EXPECT_EQ(url->user, "user");
    EXPECT_EQ(url->password, "secret");
    EXPECT_EQ(url->host, "example.org");
    EXPECT_EQ(url->port, 8080);
    EXPECT_EQ(url->path, "/search/beta2");
    EXPECT_EQ(url->extra, "?a=1&b=2");
    EXPECT_EQ(toText(*url), "http://user:secret@example.org:8080/search/beta2?a=1&b=2");
}

TEST(UrlTest, DefaultsAndTextForm) {
    const auto url = parseUrl("http://example.org");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->port, 0);
    EXPECT_EQ(url->path, "");
    EXPECT_EQ(toText(*parseUrl("http://example.org:80/x")), "http://example.org/x")
        << "the default port is not written";
}

TEST(UrlTest, RefusedUrls) {
    for (const std::string text :
         {"example.org/x", "://x", "http://", "http://:80/", "http://h:0/", "http://h:65536/",
          "http://h:8a/", "http://:pw@h/", "http://h/a b", "http://h/\r\nX: y"}) {
        EXPECT_FALSE(parseUrl(text)) << text;
    }
    EXPECT_FALSE(parseUrl("http://" + std::string(257, 'h') + "/"));
    EXPECT_TRUE(parseUrl("http://" + std::string(256, 'h') + "/"));
    EXPECT_FALSE(parseUrl("http://h/" + std::string(2048, 'p')));
    EXPECT_TRUE(parseUrl("http://h/" + std::string(2047, 'p')));
    EXPECT_FALSE(parseUrl("http://" + std::string(129, 'u') + "@h/"));
}

TEST(UrlTest, RedirectTargets) {
    const Url current = *parseUrl("http://example.org:8080/search/beta2?q=1");
    EXPECT_EQ(toText(*resolveLocation(current, "http://other.net")), "http://other.net/");
    EXPECT_EQ(toText(*resolveLocation(current, "new")), "http://example.org:8080/search/new");
    EXPECT_EQ(toText(*resolveLocation(current, "/top?x=2")), "http://example.org:8080/top?x=2");
    EXPECT_EQ(toText(*resolveLocation(current, "//mirror.org/a")), "http://mirror.org/a");
    EXPECT_EQ(resolveLocation(current, "https://secure.org/")->scheme, "https");
}

} // namespace
} // namespace tarvex::http
