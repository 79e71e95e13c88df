// trevalo: the load-planning optimization server.
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void PrintHelp() {
    std::printf(
        "Usage: trevalo [options]\n"
        "  -ini FILE, -inifile FILE   settings file (default: the executable's name with .ini)\n"
        "  --version                  print the version and exit\n"
        "  --help                     print this help and exit\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::string iniName;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--version") == 0) {
            std::printf("trevalo %s\n", TRV_VERSION);
            return 0;
        }
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            PrintHelp();
            return 0;
        }
        if ((std::strcmp(a, "-ini") == 0 || std::strcmp(a, "-inifile") == 0 || std::strcmp(a, "/ini") == 0 ||
             std::strcmp(a, "/inifile") == 0) &&
            i + 1 < argc) {
            iniName = argv[++i];
            continue;
        }
        std::fprintf(stderr, "trevalo: unknown option '%s' (see --help)\n", a);
        return 2;
    }
    std::printf("trevalo %s: settings %s\n", TRV_VERSION, iniName.empty() ? "(default)" : iniName.c_str());
    std::printf("The optimization server is not built yet; nothing to run.\n");
    return 0;
}
