#include "demo/DemoServer.h"

#include <QGuiApplication>

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

constexpr int kDefaultPort = 8731;

int usage(const char *program)
{
    std::cerr << "usage: " << program << " [--port N] [--update]   (N = 0 picks a free port; --update announces the signed demo update)\n";
    return 2;
}

bool readPort(const std::string &text, int &port)
{
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > 65535)
        return false;
    port = static_cast<int>(value);
    return true;
}

} // namespace

// Serves the sample content on 127.0.0.1 and prints its base address as one line, so that
// a script can point the program at it.
int main(int argc, char **argv)
{
    int port = kDefaultPort;
    bool publishUpdate = qEnvironmentVariable("VELKORIN_DEMO_UPDATE") == QLatin1String("1");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            if (!readPort(argv[++i], port))
                return usage(argv[0]);
        } else if (arg.starts_with("--port=")) {
            if (!readPort(arg.substr(7), port))
                return usage(argv[0]);
        } else if (arg == "--update") {
            publishUpdate = true;
        } else {
            return usage(argv[0]);
        }
    }

    // The pictures are drawn off screen; the service never opens a window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    demo::DemoServer server;
    server.setPublishUpdate(publishUpdate);
    if (!server.start(port)) {
        std::cerr << "velkorin-demo: cannot serve on 127.0.0.1:" << port << '\n';
        return 1;
    }
    std::cout << server.baseUrl() << std::endl;
    server.wait();
    return 0;
}
