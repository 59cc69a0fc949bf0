/*
 * Serves files below one directory over GET, with validators and optional compression. A request
 * path is decoded and checked, opened relative to the directory's descriptor, and described by
 * fstat on the open file, so the checks and the read concern the same file. A matching ETag ends
 * the request before any read. Otherwise the body comes from an in-memory cache, refreshed when
 * the file's identity, size or time changes, and its compressed forms are made on first demand.
 * One mutex guards the cache and its entries' compressed forms, and is released during file reads
 * and compression.
 */
#include "StaticFiles.h"

#include <brotli/encode.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace lb {

namespace {

// Files larger than this are not served (the page's files are a few megabytes).
constexpr unsigned long long kMaxFileBytes = 256ull << 20;
// The cache of file bodies and their compressed forms is emptied past this.
constexpr size_t kMaxCachedBytes = 512u << 20;

// The compress flag decides both whether a compressed form is offered and whether the answer
// carries Vary. It is false for formats that are already compressed, such as PNG or WOFF2.
struct TypeInfo {
    const char* extension;
    const char* type;
    bool compress;
};

const TypeInfo kTypes[] = {
    {"html", "text/html; charset=utf-8", true},
    {"htm", "text/html; charset=utf-8", true},
    {"js", "text/javascript; charset=utf-8", true},
    {"mjs", "text/javascript; charset=utf-8", true},
    {"css", "text/css; charset=utf-8", true},
    {"json", "application/json", true},
    {"map", "application/json", true},
    {"txt", "text/plain; charset=utf-8", true},
    {"wasm", "application/wasm", true},
    {"data", "application/octet-stream", true},
    {"svg", "image/svg+xml", true},
    {"xml", "application/xml", true},
    {"webmanifest", "application/manifest+json", true},
    {"ico", "image/vnd.microsoft.icon", true},
    {"png", "image/png", false},
    {"jpg", "image/jpeg", false},
    {"jpeg", "image/jpeg", false},
    {"gif", "image/gif", false},
    {"webp", "image/webp", false},
    {"woff", "font/woff", false},
    {"woff2", "font/woff2", false},
    {"ttf", "font/ttf", true},
    {"otf", "font/otf", true},
    {"mp3", "audio/mpeg", false},
    {"ogg", "audio/ogg", false},
    {"wav", "audio/wav", true},
};

const TypeInfo kUnknownType = {"", "application/octet-stream", false};

const TypeInfo& typeOf(const std::string& name) {
    size_t dot = name.rfind('.');
    size_t slash = name.rfind('/');
    // A dot in a directory name is no extension: "v1.2/readme" has its last dot before the last
    // slash.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return kUnknownType;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const TypeInfo& t : kTypes)
        if (ext == t.extension)
            return t;
    return kUnknownType;
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "app.3fa9c2d1.js", "app-3fa9c2d1.wasm": a run of 8+ hex digits after '.' or '-' and
// before a '.', in the file's own name.
bool carriesHash(const std::string& rel) {
    size_t slash = rel.rfind('/');
    std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '.' && name[i] != '-')
            continue;
        size_t j = i + 1;
        while (j < name.size() && isHex(name[j]))
            ++j;
        // The run must end at a dot: "app-3fa9c2d1.js" passes with 8 digits, "app-3fa9c2d.js"
        // fails with 7, and "app-3fa9c2d1" fails because no dot follows.
        if (j - i - 1 >= 8 && j < name.size() && name[j] == '.')
            return true;
    }
    return false;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path below the root, decoded and checked: segments only, none of them "." or "..",
// no NUL, no encoded '/'. False for a path that could mean anything else.
bool relativePath(const std::string& raw, std::string& out) {
    std::string decoded;
    std::vector<std::string> parts;
    std::string part;
    // Runs on decoded text, so "%2e%2e" is refused just like "..". Empty segments are dropped:
    // "/a//b/" becomes "a/b", and "/" becomes an empty path, which serve() maps to the index page.
    auto endPart = [&]() {
        if (part == "." || part == "..")
            return false;
        if (!part.empty())
            parts.push_back(part);
        part.clear();
        return true;
    };
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '/') {
            if (!endPart())
                return false;
            continue;
        }
        if (c == '%') {
            if (i + 2 >= raw.size())
                return false;
            int hi = hexValue(raw[i + 1]), lo = hexValue(raw[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
            // A decoded slash would otherwise be added to the segment as plain text and slip past
            // the split and the dot checks. Decoding happens once, so "%252e" stays the literal
            // text "%2e".
            if (c == '/' || c == '\\')
                return false;
        }
        if (c == '\0')
            return false;
        part += c;
    }
    if (!endPart())
        return false;
    out.clear();
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return true;
}

std::string gzipOf(const std::string& in) {
    z_stream z{};
    // 15 is the largest window, and adding 16 asks zlib for a gzip header and trailer instead of
    // the zlib ones.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // With room for the worst case, a single deflate call with Z_FINISH can complete the stream.
    // The input length must fit zlib's 32-bit counter, which the file size limit ensures.
    std::string out(deflateBound(&z, in.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}

std::string brotliOf(const std::string& in) {
    // This variable is the buffer's capacity going into the encoder and the compressed length
    // coming out. An empty result means failure, as in gzipOf.
    size_t size = BrotliEncoderMaxCompressedSize(in.size());
    if (size == 0)
        return {};
    std::string out(size, '\0');
    // Quality 9 of 11: most of the gain, a fraction of the time of the top levels.
    if (!BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                               reinterpret_cast<const uint8_t*>(in.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        return {};
    out.resize(size);
    return out;
}

// The q-value the client gives the coding in Accept-Encoding (0 when absent or refused).
double acceptsCoding(const std::string& header, const std::string& coding) {
    // -1 marks a coding that was not named, so an explicit refusal beats the wildcard: for
    // "br;q=0, *;q=0.5", br gives 0 and gzip gives 0.5. A coding without a q counts as 1.
    double star = 0, exact = -1;
    size_t start = 0;
    while (start < header.size()) {
        size_t end = header.find(',', start);
        if (end == std::string::npos)
            end = header.size();
        std::string item = header.substr(start, end - start);
        start = end + 1;
        size_t semi = item.find(';');
        std::string name = item.substr(0, semi);
        auto trim = [](std::string& s) {
            while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
                s.erase(0, 1);
            while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
                s.pop_back();
        };
        trim(name);
        double q = 1;
        if (semi != std::string::npos) {
            std::string param = item.substr(semi + 1);
            trim(param);
            if (param.size() > 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=')
                q = std::atof(param.c_str() + 2);
        }
        if (equalsIgnoreCase(name, coding))
            exact = q;
        else if (name == "*")
            star = q;
    }
    return exact >= 0 ? exact : star;
}

bool readAll(int fd, size_t size, std::string& out) {
    out.resize(size);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, out.data() + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file before size bytes also fails: the file shrank after fstat, and a partial
        // body must not be cached as complete.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::unique_ptr<StaticFiles> StaticFiles::open(const std::string& dir, std::string& error) {
    // Holding the directory open fixes the root: renaming it later, or changing the working
    // directory, does not alter what is served.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = dir + ": cannot serve this directory: " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<StaticFiles> files(new StaticFiles());
    files->dirFd_ = fd;
    return files;
}

StaticFiles::~StaticFiles() {
    if (dirFd_ >= 0)
        ::close(dirFd_);
}

void StaticFiles::addRoutes(Router& router) {
    // The lambda keeps this pointer, so the object must outlive the router's use of the route. As
    // a catch-all it yields to routes without a wildcard. The body limit of 0 refuses any request
    // body.
    router.add({"GET", "/*", [this](const HttpRequest& q, HttpResponse& r) { r = serve(q); },
                RouteWork::Blocking, 0});
}

int StaticFiles::openBeneath(const std::string& rel) const {
    open_how how{};
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; serve() then rejects it
    // as not a regular file.
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // The kernel refuses a lookup that leaves the directory, through ".." or a symbolic link.
    // Links that stay inside it still work here, unlike in the fallback below.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = syscall(SYS_openat2, dirFd_, rel.c_str(), &how, sizeof how);
    // Only a missing system call leads to the fallback; other failures, such as a file that does
    // not exist, are final.
    if (fd >= 0 || errno != ENOSYS)
        return static_cast<int>(fd);
    // Kernels before 5.6: follow no symbolic link at all, one component at a time.
    int at = dirFd_;
    size_t start = 0;
    while (true) {
        size_t slash = rel.find('/', start);
        std::string part = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        bool last = slash == std::string::npos;
        int next = ::openat(at, part.c_str(),
                            O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (last ? 0 : O_DIRECTORY));
        int saved = errno;
        // Intermediate directories are closed as the walk goes on, but dirFd_ belongs to the
        // object and must stay open. errno is saved first because close may overwrite it.
        if (at != dirFd_)
            ::close(at);
        if (next < 0) {
            errno = saved;
            return -1;
        }
        if (last)
            return next;
        at = next;
        start = slash + 1;
    }
}

HttpResponse StaticFiles::serve(const HttpRequest& req) {
    std::string rel;
    if (!relativePath(req.path, rel))
        return jsonError(404, "no such file");
    if (rel.empty())
        rel = "index.html";
    int fd = openBeneath(rel);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        // The longer name stays in rel, so the type, the hash check and the cache key refer to the
        // index file, not the directory.
        rel += "/index.html";
        fd = openBeneath(rel);
    }
    if (fd < 0)
        return jsonError(404, "no such file");
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<unsigned long long>(st.st_size) > kMaxFileBytes) {
        ::close(fd);
        return jsonError(404, "no such file");
    }
    // Nanoseconds let the tag tell apart two same-sized versions written within one second, as far
    // as the file system records it.
    const long long mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    char tag[64];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx\"", static_cast<unsigned long long>(st.st_size),
                  static_cast<unsigned long long>(mtimeNs));
    const TypeInfo& type = typeOf(rel);

    HttpResponse res;
    res.contentType = type.type;
    res.setHeader("ETag", tag);
    // A name with a hash may be kept for a year without asking again. With "no-cache" the browser
    // may store the file but must revalidate it, which the ETag makes cheap.
    res.setHeader("Cache-Control", carriesHash(rel) ? "public, max-age=31536000, immutable" : "no-cache");
    res.setHeader("X-Content-Type-Options", "nosniff");
    if (type.compress)
        res.setHeader("Vary", "Accept-Encoding");
    const std::string ifNoneMatch = req.header("If-None-Match");
    // The tag includes its quotes, so the substring search finds it in a list or behind a weak
    // "W/" prefix without matching part of a longer tag.
    if (!ifNoneMatch.empty() &&
        (ifNoneMatch == tag || ifNoneMatch == "*" || ifNoneMatch.find(tag) != std::string::npos)) {
        ::close(fd);
        res.status = 304;
        return res;
    }

    std::shared_ptr<Cached> entry;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = cache_.find(rel);
        // All four values must agree. A file replaced by a rename usually has another inode, even
        // if its size and time are the same.
        if (it != cache_.end() && it->second->device == st.st_dev && it->second->inode == st.st_ino &&
            it->second->size == static_cast<unsigned long long>(st.st_size) && it->second->mtimeNs == mtimeNs)
            entry = it->second;
    }
    if (!entry) {
        auto fresh = std::make_shared<Cached>();
        fresh->device = st.st_dev;
        fresh->inode = st.st_ino;
        fresh->size = static_cast<unsigned long long>(st.st_size);
        fresh->mtimeNs = mtimeNs;
        if (!readAll(fd, static_cast<size_t>(st.st_size), fresh->identity)) {
            ::close(fd);
            return jsonError(500, "cannot read the file");
        }
        entry = fresh;
    }
    ::close(fd);

    const std::string accept = req.header("Accept-Encoding");
    const bool wantBrotli = type.compress && acceptsCoding(accept, "br") > 0;
    const bool wantGzip = type.compress && acceptsCoding(accept, "gzip") > 0;
    std::string encoding;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = cache_.find(rel);
        // The lock was released since the lookup, so another request may have replaced or emptied
        // the entry. The old entry's three bodies are subtracted before it is overwritten, to keep
        // the total right.
        if (it == cache_.end() || it->second != entry) {
            if (it != cache_.end())
                cachedBytes_ -=
                    it->second->identity.size() + it->second->gzip.size() + it->second->brotli.size();
            // With 500 MiB cached, a new 20 MiB file passes the 512 MiB limit, so everything goes
            // and the count restarts from that file. Requests still using a dropped entry keep it
            // alive through their shared_ptr.
            if (cachedBytes_ + entry->identity.size() > kMaxCachedBytes) {
                cache_.clear();
                cachedBytes_ = 0;
            }
            cache_[rel] = entry;
            cachedBytes_ += entry->identity.size() + entry->gzip.size() + entry->brotli.size();
        }
    }
    // Compressed once per file version; two requests racing for the first may both do it.
    auto variant = [&](std::string Cached::*field, bool Cached::*tried,
                       std::string (*make)(const std::string&)) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // An empty form that was already tried means compression failed or did not help, so it
            // is not attempted again for this entry.
            if (entry.get()->*tried)
                return !(entry.get()->*field).empty();
        }
        // Runs without the lock so that slow compression does not hold up other requests. This is
        // sound because identity does not change once the entry is in the cache.
        std::string made = make(entry->identity);
        // A form that saves nothing is discarded: 100 bytes that compress to 104 are sent as they
        // are.
        if (made.size() >= entry->identity.size())
            made.clear();
        std::lock_guard<std::mutex> lock(mutex_);
        // The loser of a race drops its own result, so the stored form is not replaced and its
        // size is counted once.
        if (!(entry.get()->*tried)) {
            entry.get()->*field = std::move(made);
            entry.get()->*tried = true;
            cachedBytes_ += (entry.get()->*field).size();
        }
        return !(entry.get()->*field).empty();
    };
    // Brotli goes first whenever its q-value is above 0. If it yields no smaller form, gzip gets
    // its turn, and after that the plain body is sent without Content-Encoding.
    if (wantBrotli && variant(&Cached::brotli, &Cached::brotliTried, brotliOf))
        encoding = "br";
    else if (wantGzip && variant(&Cached::gzip, &Cached::gzipTried, gzipOf))
        encoding = "gzip";
    std::lock_guard<std::mutex> lock(mutex_);
    res.body = encoding == "br" ? entry->brotli : encoding == "gzip" ? entry->gzip : entry->identity;
    if (!encoding.empty())
        res.setHeader("Content-Encoding", encoding);
    return res;
}

} // namespace lb
