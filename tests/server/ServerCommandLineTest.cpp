#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "ServerOptions.h"
#include "TempDir.h"

TEST(ServerOptions, ReadsListenAndStore) {
    lb::ServerOptions o;
    std::string error;
    ASSERT_TRUE(lb::ServerOptions::parse({"--listen", "127.0.0.1:9123", "--store", "redis://h:1"}, o, error))
        << error;
    EXPECT_EQ(o.host, "127.0.0.1");
    EXPECT_EQ(o.port, 9123);
    EXPECT_EQ(o.store, "redis://h:1");
}

TEST(ServerOptions, RefusesWhatItCannotUse) {
    const std::vector<std::vector<std::string>> bad = {{"--bogus"},
                                                       {"--listen"},
                                                       {"--listen", "9123"},
                                                       {"--listen", "host:"},
                                                       {"--listen", "host:70000"},
                                                       {"--listen", "host:-1"},
                                                       {"--listen", ":80"},
                                                       {"--store"}};
    for (const auto& args : bad) {
        lb::ServerOptions o;
        std::string error;
        EXPECT_FALSE(lb::ServerOptions::parse(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(ServerBinary, HelpExitsZeroAndBadOptionsExitTwo) {
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    TempDir dir;
    for (const Case& c : {Case{{"--help"}, 0}, Case{{"--nope"}, 2}, Case{{"--listen", "x"}, 2},
                          Case{{"--store", "ftp://x"}, 1},
                          Case{{"--store", "sqlite:" + dir.file("no/such/dir.sqlite")}, 1}}) {
        std::vector<std::string> argv = {MORVASSO_LEADERBOARD_BIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess child;
        std::string error;
        ASSERT_TRUE(child.start(argv, error)) << error;
        EXPECT_EQ(child.waitExit(10000), c.code) << c.args[0];
    }
}
