// morvasso-leaderboard --web DIR: the browser game's files beside the API, with the right
// types, caching and compression, and never a byte from outside DIR.
#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "LoopbackServers.h"
#include "RawHttp.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Runs one service with --web over a folder built once for the whole suite, and compares its
// answers with the same bytes kept in memory. The suite setup writes the files, some symlinks and
// a secret file beside the folder, and then starts the service on it. Each request goes out on a
// fresh connection as raw text, and compressed bodies are unpacked with zlib or brotli before they
// are compared. The fixture's state is static and shared by the tests, so a test must not change
// the files or their expected bytes.
void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string gunzip(const std::string& in) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib accept a gzip wrapper only, so a bare zlib stream is
    // an error.
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        return {};
    // The output is unpacked in one call, so the buffer must hold all of it: 200 bytes in give
    // room for 122,400. If that were too small, inflate would not reach the stream's end and the
    // marker below would be returned.
    std::string out((in.size() + 1024) * 100, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string("<bad gzip>");
}

std::string unbrotli(const std::string& in) {
    std::string out((in.size() + 1024) * 100, '\0');
    // Goes in as the buffer's capacity and comes back as the decoded length.
    size_t size = out.size();
    if (BrotliDecoderDecompress(in.size(), reinterpret_cast<const uint8_t*>(in.data()), &size,
                                reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS)
        return "<bad brotli>";
    out.resize(size);
    return out;
}

// Compressible stand-ins for the page's files.
std::string textOf(const std::string& seed, size_t size) {
    // The running length modulo 97 makes the lines differ while the text stays the same on every
    // run: "packed 0", then "packed 9" after the first nine bytes. The last line may overshoot, so
    // the result is cut to the exact size.
    std::string s;
    while (s.size() < size)
        s += seed + " " + std::to_string(s.size() % 97) + "\n";
    return s.substr(0, size);
}

} // namespace

class StaticFiles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new TempDir();
        const std::string web = root_->file("web");
        // The wasm header is built with an explicit length of 8 because it contains zero bytes,
        // where a plain C string would end.
        files_ = {
            {"index.html", textOf("<p>Morvasso</p>", 3000)},
            {"game.3fa9c2d1.wasm", std::string("\0asm\1\0\0\0", 8) + textOf("code", 20000)},
            {"game.3fa9c2d1.js", textOf("var game = 1;", 9000)},
            {"game.data", textOf("packed", 12000)},
            {"style.css", textOf("body { margin: 0 }", 500)},
            {"pic.png", textOf("\x89PNG", 4000)},
            {"sub/index.html", "<p>sub</p>"},
            {"with space.txt", "spaced"},
        };
        for (const auto& [name, bytes] : files_)
            writeFile(web + "/" + name, bytes);
        // Sits in the parent of the web folder, exactly where "/../secret.txt" would lead.
        writeFile(root_->file("secret.txt"), "outside the web folder");
        // Three links: one stays inside the folder and must be served, one points at the secret,
        // and one leads to the parent folder.
        fs::create_symlink("index.html", web + "/link-inside");
        fs::create_symlink(root_->file("secret.txt"), web + "/link-out");
        fs::create_symlink("..", web + "/dir-link");
        service_ = new ServiceProcess();
        std::string error;
        ASSERT_TRUE(service_->start("sqlite:" + root_->file("board.sqlite"), error, {"--web", web})) << error;
    }
    static void TearDownTestSuite() {
        // The service goes first, since its database and web files live in the folder removed
        // next.
        delete service_;
        delete root_;
    }
    // Sends the target exactly as written, so dot segments and percent escapes reach the service
    // untouched. Each header passed in must end with its own CRLF, as only the closing blank line
    // is added here.
    static RawAnswer get(const std::string& target, const std::string& headers = "",
                         const std::string& method = "GET") {
        RawConnection c;
        if (!c.open(service_->port()))
            return {};
        c.send(method + " " + target + " HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n");
        // A HEAD answer gives the file's length but carries no body, so the reader is told not to
        // wait for one.
        return c.read(5000, method == "HEAD");
    }
    static TempDir* root_;
    static ServiceProcess* service_;
    static std::map<std::string, std::string> files_;
};
TempDir* StaticFiles::root_ = nullptr;
ServiceProcess* StaticFiles::service_ = nullptr;
std::map<std::string, std::string> StaticFiles::files_;

struct FileCase {
    const char* target;
    const char* file; // expected body's file, "" for a refusal
    const char* type;
    const char* cache;
};

TEST_F(StaticFiles, ServesEachFileWithItsTypeAndCachePolicy) {
    // Only the two names with the hex part in the middle get the long cache lifetime. "/sub" and
    // "/sub/" both give the folder's index.html, and link-inside is typed by its own name, which
    // has no extension, not by the file it points to.
    const FileCase cases[] = {
        {"/", "index.html", "text/html; charset=utf-8", "no-cache"},
        {"/index.html", "index.html", "text/html; charset=utf-8", "no-cache"},
        {"/game.3fa9c2d1.wasm", "game.3fa9c2d1.wasm", "application/wasm",
         "public, max-age=31536000, immutable"},
        {"/game.3fa9c2d1.js", "game.3fa9c2d1.js", "text/javascript; charset=utf-8",
         "public, max-age=31536000, immutable"},
        {"/game.data", "game.data", "application/octet-stream", "no-cache"},
        {"/style.css", "style.css", "text/css; charset=utf-8", "no-cache"},
        {"/pic.png", "pic.png", "image/png", "no-cache"},
        {"/sub/", "sub/index.html", "text/html; charset=utf-8", "no-cache"},
        {"/sub", "sub/index.html", "text/html; charset=utf-8", "no-cache"},
        {"/with%20space.txt", "with space.txt", "text/plain; charset=utf-8", "no-cache"},
        {"/link-inside", "index.html", "application/octet-stream", "no-cache"},
    };
    for (const FileCase& c : cases) {
        RawAnswer a = get(c.target);
        EXPECT_EQ(a.status, 200) << c.target;
        // Compared inside EXPECT_TRUE so that a mismatch prints a size and not thousands of bytes.
        // A name missing from files_ would be inserted empty by the index operator.
        EXPECT_TRUE(a.body == files_[c.file]) << c.target << ": " << a.body.size() << " bytes";
        EXPECT_EQ(a.header("Content-Type"), c.type) << c.target;
        EXPECT_EQ(a.header("Cache-Control"), c.cache) << c.target;
        EXPECT_EQ(a.header("X-Content-Type-Options"), "nosniff") << c.target;
        EXPECT_FALSE(a.header("ETag").empty()) << c.target;
    }
}

TEST_F(StaticFiles, NothingOutsideTheFolderIsReachable) {
    // Covers plain and encoded dots, encoded slashes, links that leave the folder, a zero byte and
    // broken escapes. "/dir-link/web/index.html" and "/sub/./index.html" would end at real files
    // inside the folder, yet are refused too.
    for (const char* target :
         {"/../secret.txt", "/%2e%2e/secret.txt", "/sub/../../secret.txt", "/sub/%2E%2E/%2e%2e/secret.txt",
          "/..%2fsecret.txt", "/%2e%2e%2fsecret.txt", "/link-out", "/dir-link/secret.txt",
          "/dir-link/web/index.html", "/index.html%00.png", "/%", "/%zz", "/missing.js", "//etc/passwd",
          "/sub/./index.html"}) {
        RawAnswer a = get(target);
        // The same 404 as for a missing file, so the answer does not reveal that something exists
        // outside.
        EXPECT_EQ(a.status, 404) << target;
        EXPECT_EQ(a.body.find("outside the web folder"), std::string::npos) << target;
        EXPECT_TRUE(json::parse(a.body, nullptr, false).contains("error")) << target << ": " << a.body;
    }
}

TEST_F(StaticFiles, CompressesWhatTheClientAcceptsAndOnlyWhereItHelps) {
    const std::string& wasm = files_["game.3fa9c2d1.wasm"];
    // gzip is listed first, yet brotli is expected: the order in the header does not decide.
    RawAnswer br = get("/game.3fa9c2d1.wasm", "Accept-Encoding: gzip, deflate, br\r\n");
    EXPECT_EQ(br.header("Content-Encoding"), "br");
    // The file is 20,008 bytes, so the brotli body must stay under 10,004.
    EXPECT_LT(br.body.size(), wasm.size() / 2);
    EXPECT_TRUE(unbrotli(br.body) == wasm);
    EXPECT_EQ(br.header("Vary"), "Accept-Encoding");
    EXPECT_EQ(br.header("Content-Type"), "application/wasm");

    RawAnswer gz = get("/game.3fa9c2d1.wasm", "Accept-Encoding: gzip\r\n");
    EXPECT_EQ(gz.header("Content-Encoding"), "gzip");
    EXPECT_TRUE(gunzip(gz.body) == wasm);

    // A quality of 0 means the encoding is not acceptable, so finding its name in the header is
    // not enough.
    RawAnswer refused = get("/game.3fa9c2d1.wasm", "Accept-Encoding: br;q=0, gzip;q=0\r\n");
    EXPECT_EQ(refused.header("Content-Encoding"), "");
    EXPECT_TRUE(refused.body == wasm);

    RawAnswer none = get("/index.html");
    EXPECT_EQ(none.header("Content-Encoding"), "");
    EXPECT_TRUE(none.body == files_["index.html"]);

    // This picture is really repetitive text that would shrink well, so leaving it alone must
    // follow from its type and not from its bytes.
    RawAnswer png = get("/pic.png", "Accept-Encoding: gzip, br\r\n");
    EXPECT_EQ(png.header("Content-Encoding"), "") << "images are compressed already";
    EXPECT_TRUE(png.body == files_["pic.png"]);
}

TEST_F(StaticFiles, HeadRevalidationMethodsAndTheApiBesideIt) {
    RawAnswer head = get("/game.3fa9c2d1.wasm", "", "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Length"), std::to_string(files_["game.3fa9c2d1.wasm"].size()));
    EXPECT_EQ(head.header("Content-Type"), "application/wasm");
    EXPECT_TRUE(head.body.empty());

    RawAnswer first = get("/index.html");
    const std::string tag = first.header("ETag");
    ASSERT_FALSE(tag.empty());
    // The tag goes back exactly as received, quotes included; a match saves sending the body
    // again.
    RawAnswer again = get("/index.html", "If-None-Match: " + tag + "\r\n");
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.body.empty());
    EXPECT_EQ(again.header("ETag"), tag);
    EXPECT_EQ(get("/index.html", "If-None-Match: \"other\"\r\n").status, 200);

    // The explicit zero length makes the request complete without a body.
    RawAnswer post = get("/index.html", "Content-Length: 0\r\n", "POST");
    EXPECT_EQ(post.status, 405);
    EXPECT_EQ(post.header("Allow"), "GET, HEAD");

    // With --web on, paths under /v1 must still reach the API: GET on /v1/players is a 405 there,
    // not the 404 of a missing file.
    EXPECT_EQ(get("/v1/health").status, 200);
    EXPECT_EQ(get("/v1/scores?mode=0&rank=1&count=5").status, 200);
    EXPECT_EQ(get("/v1/players").status, 405) << "API paths keep their own methods";
}
