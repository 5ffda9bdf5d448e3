#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace demo {

class DemoContent;

// The demo service on the loopback interface: answers every request of the program's
// web-service client with sample content. Serving runs on threads of its own.
class DemoServer {
public:
    DemoServer();
    ~DemoServer();
    DemoServer(const DemoServer &) = delete;
    DemoServer &operator=(const DemoServer &) = delete;

    // Binds 127.0.0.1 on the port (0: a free one), builds the content for that address and
    // starts serving. False when the port cannot be bound or the content cannot be built.
    // Call on the thread that owns the QGuiApplication: the pictures are drawn here.
    bool start(int port);
    void stop();
    // Before start: the version file announces the signed demo update.
    void setPublishUpdate(bool publish) { m_publishUpdate = publish; }
    // Blocks until the server has stopped.
    void wait();

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>", without a closing "/".
    std::string baseUrl() const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::unique_ptr<DemoContent> m_content;
    std::thread m_thread;
    int m_port = -1;
    std::atomic<bool> m_loopEnded{false};
    bool m_publishUpdate = false;
};

} // namespace demo
