#include "ServerOptions.h"

#include "InputRules.h"

namespace lb {

const char* ServerOptions::usage() {
    return "usage: morvasso-leaderboard [--listen HOST:PORT] [--store sqlite:PATH | "
           "redis://HOST:PORT]\n"
           "  --listen HOST:PORT  address to serve on (default 127.0.0.1:8080; port 0 picks one)\n"
           "  --store ADDRESS     where scores live (default sqlite:leaderboard.sqlite)\n"
           "  --help              this text\n";
}

bool ServerOptions::parse(const std::vector<std::string>& args, ServerOptions& out, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            out.help = true;
            continue;
        }
        if (arg != "--listen" && arg != "--store") {
            error = "unknown option '" + arg + "'";
            return false;
        }
        if (i + 1 >= args.size()) {
            error = "option " + arg + " needs a value";
            return false;
        }
        const std::string& value = args[++i];
        if (arg == "--store") {
            out.store = value;
            continue;
        }
        size_t colon = value.rfind(':');
        long long port = -1;
        if (colon == std::string::npos || colon == 0 ||
            !InputRules::parseInteger(value.substr(colon + 1), port) || port < 0 || port > 65535) {
            error = "--listen wants HOST:PORT, got '" + value + "'";
            return false;
        }
        out.host = value.substr(0, colon);
        out.port = static_cast<int>(port);
    }
    return true;
}

} // namespace lb
