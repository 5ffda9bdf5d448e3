#include "demo/DemoServer.h"

#include "demo/DemoContent.h"

#include <httplib.h>

#include <exception>
#include <iostream>

namespace demo {

DemoServer::DemoServer() = default;

DemoServer::~DemoServer()
{
    stop();
}

bool DemoServer::start(int port)
{
    if (m_server)
        return false;
    auto server = std::make_unique<httplib::Server>();
    // Without the library's default SO_REUSEPORT: a port that another service holds must
    // fail here instead of sharing its requests with it.
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    const int bound = port == 0 ? server->bind_to_any_port("127.0.0.1")
                                : (server->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0)
        return false;
    m_port = bound;

    try {
        m_content = std::make_unique<DemoContent>(baseUrl(), m_publishUpdate);
    } catch (const std::exception &error) {
        std::cerr << "velkorin-demo: " << error.what() << '\n';
        m_port = -1;
        return false;
    }

    server->Get(".*", [content = m_content.get()](const httplib::Request &request, httplib::Response &response) {
        if (const Resource *resource = content->find(request.path, request.params)) {
            response.set_content(resource->body, resource->contentType.c_str());
        } else {
            response.status = 404;
            response.set_content("Not Found", "text/plain; charset=utf-8");
        }
    });
    m_server = std::move(server);
    m_loopEnded = false;
    m_thread = std::thread([this] {
        m_server->listen_after_bind();
        m_loopEnded = true; // also when listening failed: nothing left to wait for
    });
    // A stop before the loop runs would be lost, so start returns once it runs.
    while (!m_server->is_running() && !m_loopEnded)
        std::this_thread::yield();
    return true;
}

void DemoServer::stop()
{
    if (m_server)
        m_server->stop();
    wait();
}

void DemoServer::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

std::string DemoServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

} // namespace demo
