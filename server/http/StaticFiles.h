// The files of one directory served at / beside the API (the browser build of the game).
//
// - Paths are percent-decoded and resolved beneath the directory only: "..", NUL and
//   encoded slashes are refused, and a symbolic link that leads out of the directory is
//   not followed (the kernel resolves the path with RESOLVE_BENEATH).
// - A directory answers its index.html.
// - Content types by extension, application/wasm included; X-Content-Type-Options nosniff.
// - Cache-Control: a file whose name carries a content hash (a run of at least eight hex
//   digits between dots or after a dash, "game.3fa9c2d1.wasm") is immutable for a year;
//   everything else, index.html first of all, is "no-cache" and revalidated by its ETag
//   (If-None-Match answers 304).
// - Text, scripts, JSON, SVG, wasm and packed data are sent compressed when the client
//   accepts it: brotli, else gzip. Each variant is made once and kept in memory while the
//   file stays the same (same inode, size and modification time).
// - GET and HEAD; any other method is 405 with Allow.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Router.h"

namespace lb {

class StaticFiles {
  public:
    // Null with a message when dir is not a readable directory.
    static std::unique_ptr<StaticFiles> open(const std::string& dir, std::string& error);
    ~StaticFiles();

    // The catch-all GET route; add after every API route.
    void addRoutes(Router& router);
    HttpResponse serve(const HttpRequest& req);

  private:
    StaticFiles() = default;
    struct Cached {
        unsigned long long device = 0, inode = 0, size = 0;
        long long mtimeNs = 0;
        std::string identity, gzip, brotli;
        bool gzipTried = false, brotliTried = false;
    };
    // Opens rel beneath the directory; -1 with errno set otherwise.
    int openBeneath(const std::string& rel) const;

    int dirFd_ = -1;
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<Cached>> cache_;
    size_t cachedBytes_ = 0;
};

} // namespace lb
