// rtsp:// URLs as cameras are named, and control URLs resolved against a
// presentation's base.
#include "RtspUrl.h"

#include <gtest/gtest.h>

namespace {

struct UrlCase {
    const char* text;
    bool ok;
    const char* host;
    int port;
    const char* path;
    const char* user;
    const char* password;
    const char* without;  // WithoutCredentials, or the error's beginning
};

const UrlCase kUrlCases[] = {
    {"rtsp://cam", true, "cam", 554, "/", "", "", "rtsp://cam:554/"},
    {"RTSP://10.0.0.7:8554/live/ch0?subtype=1", true, "10.0.0.7", 8554, "/live/ch0?subtype=1", "", "",
     "rtsp://10.0.0.7:8554/live/ch0?subtype=1"},
    {"rtsp://cam?x=1#frag", true, "cam", 554, "/?x=1", "", "", "rtsp://cam:554/?x=1"},
    {"rtsp://admin:secret@cam:554/s", true, "cam", 554, "/s", "admin", "secret", "rtsp://cam:554/s"},
    // Passwords with an unencoded '@' or ':', and percent-encoded ones.
    {"rtsp://admin:p@ss:w@cam/s", true, "cam", 554, "/s", "admin", "p@ss:w", "rtsp://cam:554/s"},
    {"rtsp://ad%20min:p%2Fw%40d@cam/s", true, "cam", 554, "/s", "ad min", "p/w@d", "rtsp://cam:554/s"},
    {"rtsp://user@cam/", true, "cam", 554, "/", "user", "", "rtsp://cam:554/"},
    {"rtsp://[fe80::1%25eth0]:10554/x", true, "fe80::1%eth0", 10554, "/x", "", "", "rtsp://[fe80::1%25eth0]:10554/x"},
    {"rtsp://[::1]/x", true, "::1", 554, "/x", "", "", "rtsp://[::1]:554/x"},
    {"http://cam/", false, "", 0, "", "", "", "not an rtsp:// URL"},
    {"rtsp://", false, "", 0, "", "", "", "no host"},
    {"rtsp://admin:secret@/x", false, "", 0, "", "", "", "no host"},
    {"rtsp://cam:0/", false, "", 0, "", "", "", "the URL's port"},
    {"rtsp://cam:65536/", false, "", 0, "", "", "", "the URL's port"},
    {"rtsp://cam:/", false, "", 0, "", "", "", "the URL's port"},
    {"rtsp://cam:12ab/", false, "", 0, "", "", "", "the URL's port"},
    {"rtsp://[::1/", false, "", 0, "", "", "", "an IPv6 address"},
    {"rtsp://a:secret%4@cam/", false, "", 0, "", "", "", "bad percent-encoding"},
    {"rtsp://ca m/", false, "", 0, "", "", "", "the URL's host"},
    {"rtsp://cam/a b", false, "", 0, "", "", "", "a space"},
    {"rtsp://cam/a\r\nX: y", false, "", 0, "", "", "", "a space"},
};

TEST(RtspUrl, ParsesOrSaysWhy) {
    for (const UrlCase& c : kUrlCases) {
        SCOPED_TRACE(c.text);
        rtsp::RtspUrl url;
        std::string error;
        ASSERT_EQ(rtsp::ParseRtspUrl(c.text, url, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_EQ(error.compare(0, std::string(c.without).size(), c.without), 0) << error;
            EXPECT_EQ(error.find("secret"), std::string::npos);
            continue;
        }
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.path, c.path);
        EXPECT_EQ(url.user, c.user);
        EXPECT_EQ(url.password, c.password);
        EXPECT_EQ(url.hasCredentials, *c.user != 0);
        EXPECT_EQ(url.WithoutCredentials(), c.without);
        EXPECT_TRUE(rtsp::IsRtspUrl(c.text));
    }
}

struct ResolveCase {
    const char* base;
    const char* control;
    const char* resolved;
};

const ResolveCase kResolveCases[] = {
    {"rtsp://cam:554/live/", "*", "rtsp://cam:554/live/"},
    {"rtsp://cam:554/live/", "", "rtsp://cam:554/live/"},
    {"rtsp://cam:554/live/", "trackID=1", "rtsp://cam:554/live/trackID=1"},
    // RFC 3986 5.2.3: without a trailing '/' the last segment of the base is replaced.
    {"rtsp://cam:554/live/ch0", "trackID=1", "rtsp://cam:554/live/trackID=1"},
    {"rtsp://cam:554/live/ch0?sub=1", "trackID=1", "rtsp://cam:554/live/trackID=1"},
    {"rtsp://cam:554/live/ch0?sub=1", "?sub=2", "rtsp://cam:554/live/ch0?sub=2"},
    {"rtsp://cam:554/a/b/", "../c?x=1", "rtsp://cam:554/a/c?x=1"},
    {"rtsp://cam:554/a/b/", "./c/.", "rtsp://cam:554/a/b/c/"},
    {"rtsp://cam:554/a/b/", "/track1", "rtsp://cam:554/track1"},
    {"rtsp://cam:554", "track1", "rtsp://cam:554/track1"},
    {"rtsp://cam:554/live/", "RTSP://other:8554/t", "RTSP://other:8554/t"},
};

TEST(RtspUrl, ResolvesControlAgainstBase) {
    for (const ResolveCase& c : kResolveCases)
        EXPECT_EQ(rtsp::ResolveControl(c.base, c.control), c.resolved) << c.base << " + " << c.control;
}

}  // namespace
