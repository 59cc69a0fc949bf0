/*
 * Tests the server's command line at two levels. Most tests hand an argument vector to
 * lb::ServerOptions::parse and look either at the filled fields or, for bad input, at a false
 * result with a message. The last test starts the real program as a child process and checks its
 * exit code, which also covers failures that come after parsing, such as a store that cannot be
 * opened. Parsing tests need no server, store or network.
 */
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

// Each browser verifier is an argument vector split at the commas, never a shell line.
TEST(ServerOptions, ReadsBrowserVerifiersAsArgumentVectors) {
    lb::ServerOptions o;
    std::string error;
    // The option may be repeated, and each use adds one more vector, in order. Only commas split:
    // the space in "/srv/a b" stays inside its argument, and "/opt/other; rm -rf /" remains a
    // single program name that no shell would take apart.
    ASSERT_TRUE(lb::ServerOptions::parse(
        {"--browser-verifier", "/usr/bin/node,/srv/v.js,--resources,/srv/a b", "--browser-verifier",
         "/opt/other; rm -rf /", "--browser-verify-memory-mib", "256"},
        o, error))
        << error;
    EXPECT_EQ(o.browserVerifiers,
              (std::vector<std::vector<std::string>>{
                  {"/usr/bin/node", "/srv/v.js", "--resources", "/srv/a b"}, {"/opt/other; rm -rf /"}}));
    EXPECT_EQ(o.browserVerifyMemoryMiB, 256);
}

TEST(ServerOptions, RefusesWhatItCannotUse) {
    // A listen address needs both a host and a port: "9123" and ":80" lack the host, "host:" lacks
    // the port. 70000 is above 65535, the highest TCP port. A bare "--listen" or "--store" at the
    // end of the vector must be refused, not read past the end.
    const std::vector<std::vector<std::string>> bad = {{"--bogus"},
                                                       {"--listen"},
                                                       {"--listen", "9123"},
                                                       {"--listen", "host:"},
                                                       {"--listen", "host:70000"},
                                                       {"--listen", "host:-1"},
                                                       {"--listen", ":80"},
                                                       {"--store"}};
    for (const auto& args : bad) {
        // A new object and message for each row, so an error left by one row cannot satisfy the
        // check for the next.
        lb::ServerOptions o;
        std::string error;
        EXPECT_FALSE(lb::ServerOptions::parse(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(ServerOptions, ReadsTheLimitsTimeoutsAndRates) {
    lb::ServerOptions o;
    std::string error;
    // Gives the options in one call with values that differ from each other, so a value stored in
    // the wrong field shows up. The bracketed listen address separates the colons of an IPv6 host
    // from the one before the port: "[::1]:0" gives host "::1", without brackets, and port 0.
    ASSERT_TRUE(lb::ServerOptions::parse({"--head-timeout",
                                          "0.25",
                                          "--body-timeout",
                                          "3",
                                          "--idle-timeout",
                                          "60",
                                          "--drain-timeout",
                                          "2",
                                          "--max-connections",
                                          "100",
                                          "--max-per-address",
                                          "300",
                                          "--max-header-bytes",
                                          "8192",
                                          "--max-headers",
                                          "20",
                                          "--max-url-bytes",
                                          "1000",
                                          "--threads",
                                          "3",
                                          "--workers",
                                          "5",
                                          "--max-queued",
                                          "7",
                                          "--register-rate",
                                          "0",
                                          "--submit-rate",
                                          "12",
                                          "--durability",
                                          "relaxed",
                                          "--web",
                                          "/srv/game",
                                          "--listen",
                                          "[::1]:0"},
                                         o, error))
        << error;
    const lb::HttpLimits& l = o.http.limits;
    // Timeouts may be fractions, so 0.25 has to survive as a double and not be cut to 0.
    EXPECT_DOUBLE_EQ(l.headTimeout, 0.25);
    EXPECT_DOUBLE_EQ(l.bodyTimeout, 3);
    EXPECT_DOUBLE_EQ(l.idleTimeout, 60);
    EXPECT_DOUBLE_EQ(l.drainTimeout, 2);
    EXPECT_EQ(l.maxConnections, 100u);
    EXPECT_EQ(l.maxPerAddress, 300u);
    EXPECT_EQ(l.maxHeaderBytes, 8192u);
    EXPECT_EQ(l.maxHeaderCount, 20u);
    EXPECT_EQ(l.maxUrlBytes, 1000u);
    EXPECT_EQ(o.http.ioThreads, 3);
    EXPECT_EQ(o.http.workers, 5);
    EXPECT_EQ(o.http.maxQueuedRequests, 7u);
    // Zero is a valid rate, unlike a zero head timeout, which RefusesBadLimits expects to be
    // refused.
    EXPECT_DOUBLE_EQ(o.service.registrationsPerMinute, 0);
    EXPECT_DOUBLE_EQ(o.service.submissionsPerMinute, 12);
    EXPECT_TRUE(o.relaxedDurability);
    EXPECT_EQ(o.webDir, "/srv/game");
    EXPECT_EQ(o.host, "::1");
    EXPECT_EQ(o.port, 0);
    // The defaults keep room for many players behind one address.
    EXPECT_GE(lb::ServerOptions().http.limits.maxPerAddress, 256u);
}

TEST(ServerOptions, RefusesBadLimits) {
    // Each row is a known option with a value it must not take. "nan" needs care because the
    // standard number parsers accept it and it slips past simple range comparisons; "1e9" is a
    // proper number but too large for a drain timeout. "1.5" fails because a submit rate has to be
    // whole, and ",x" because the program name before the comma is empty. Every row has two
    // entries, which the failure message relies on when it prints args[1].
    const std::vector<std::vector<std::string>> bad = {
        {"--head-timeout", "0"},      {"--head-timeout", "-1"},
        {"--idle-timeout", "soon"},   {"--body-timeout", "nan"},
        {"--drain-timeout", "1e9"},   {"--max-per-address", "0"},
        {"--max-connections", "-5"},  {"--max-headers", "0"},
        {"--max-header-bytes", "10"}, {"--max-url-bytes", "20000"},
        {"--threads", "0"},           {"--workers", "x"},
        {"--register-rate", "-1"},    {"--submit-rate", "1.5"},
        {"--durability", "none"},     {"--web", ""},
        {"--max-queued", "0"},        {"--browser-verifier", ""},
        {"--browser-verifier", ",x"}, {"--browser-verify-memory-mib", "1"}};
    for (const auto& args : bad) {
        lb::ServerOptions o;
        std::string error;
        EXPECT_FALSE(lb::ServerOptions::parse(args, o, error)) << args[0] << " " << args[1];
        EXPECT_FALSE(error.empty());
    }
}

// Code 2 means the command line itself was refused. Code 1 means the options were read but the
// server could not start with them: an unknown kind of store, a database in a folder that does not
// exist, or a missing web folder.
TEST(ServerBinary, HelpExitsZeroAndBadOptionsExitTwo) {
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    // Gives the cases paths in a private folder. "no/such" and "no-such-folder" are not created by
    // the test, and that absence is what makes those cases fail.
    TempDir dir;
    for (const Case& c :
         {Case{{"--help"}, 0}, Case{{"--nope"}, 2}, Case{{"--listen", "x"}, 2},
          Case{{"--store", "ftp://x"}, 1}, Case{{"--store", "sqlite:" + dir.file("no/such/dir.sqlite")}, 1},
          Case{{"--unverified-scores", "--store", "sqlite:" + dir.file("b.sqlite"), "--web",
                dir.file("no-such-folder")},
               1}}) {
        // The program path comes from a macro set by the build and goes first, as argv[0]; the
        // arguments of the case follow it.
        std::vector<std::string> argv = {MORVASSO_LEADERBOARD_BIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess child;
        std::string error;
        ASSERT_TRUE(child.start(argv, error)) << error;
        // The limit on the wait matters because a server that wrongly accepted its options would
        // go on running instead of exiting.
        EXPECT_EQ(child.waitExit(10000), c.code) << c.args[0];
    }
}
