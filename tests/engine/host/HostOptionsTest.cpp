// Command-line flags of the desktop host: values, defaults, the launch link and clear errors.
#include "engine/host/HostOptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace engine {
namespace {

// Parse knows nothing of --data-dir, so the flag and its value both land in rest, in their order,
// while flags it knows are taken out together with their values.
TEST(HostOptionsTest, ReadsFlagsAndLeavesTheRest) {
    std::vector<std::string> rest;
    HostOptions o =
        HostOptions::Parse({"--data-dir", "/tmp/d", "--offscreen", "--size", "720x1600", "--safe-area",
                            "60,40", "--ui-script", "flow.txt", "velunora://chat?scenario=cafe"},
                           &rest);
    EXPECT_TRUE(o.offscreen);
    EXPECT_EQ(o.width, 720);
    EXPECT_EQ(o.height, 1600);
    // The value is TOP,BOTTOM, so "60,40" gives 60 above and 40 below; two different numbers let a
    // swap show up.
    EXPECT_EQ(o.safeTop, 60);
    EXPECT_EQ(o.safeBottom, 40);
    EXPECT_EQ(o.uiScript, "flow.txt");
    EXPECT_EQ(o.launchUrl, "velunora://chat?scenario=cafe");
    EXPECT_EQ(rest, (std::vector<std::string>{"--data-dir", "/tmp/d"}));

    HostOptions defaults = HostOptions::Parse({});
    EXPECT_FALSE(defaults.offscreen);
    EXPECT_EQ(defaults.width, 405);
    EXPECT_EQ(defaults.height, 900);
    EXPECT_EQ(defaults.safeTop + defaults.safeBottom, 0);
    EXPECT_TRUE(defaults.launchUrl.empty());

    // A link that is not the last argument is not the launch link.
    HostOptions notLast = HostOptions::Parse({"velunora://home", "--offscreen"}, &rest);
    EXPECT_TRUE(notLast.launchUrl.empty());
    // rest still held two entries from the first call, so this equality also shows that Parse
    // replaces its contents instead of appending.
    EXPECT_EQ(rest, std::vector<std::string>{"velunora://home"});
}

TEST(HostOptionsTest, RejectsMalformedValues) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Each message is the part of the error text that must appear. The "500,400" case is well
    // formed, but without --size the height is 900 and 500 + 400 uses all of it.
    std::vector<Case> cases = {
        {{"--size"}, "--size needs a value"},
        {{"--size", "405"}, "--size wants WIDTHxHEIGHT"},
        {{"--size", "0x900"}, "--size wants WIDTHxHEIGHT"},
        {{"--size", "-5x900"}, "--size wants WIDTHxHEIGHT"},
        {{"--size", "405x900x2"}, "--size wants WIDTHxHEIGHT"},
        {{"--size", "99999x900"}, "--size wants WIDTHxHEIGHT"},
        {{"--safe-area", "10"}, "--safe-area wants TOP,BOTTOM"},
        {{"--safe-area", "a,b"}, "--safe-area wants TOP,BOTTOM"},
        {{"--safe-area", "-1,0"}, "--safe-area wants TOP,BOTTOM"},
        {{"--safe-area", "500,400"}, "--safe-area leaves no room"},
        {{"--ui-script"}, "--ui-script needs a value"},
        {{"velunora://chat x"}, "the launch link is not a valid velunora link"},
    };
    for (const Case& c : cases) {
        try {
            HostOptions::Parse(c.args);
            // Reached only when Parse returned without throwing. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.args.back();
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace engine
