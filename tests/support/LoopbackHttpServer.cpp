/*
 * Answers HTTP requests on a loopback socket, with one thread accepting and one more for each
 * connection. A connection thread reads the request head, records it, asks the handler for a
 * response description and writes that out. Recorded requests and the list of connection threads
 * are shared under one mutex. Waits on a socket also poll the read end of a pipe, so a single byte
 * written at shutdown ends them and lets the threads be joined.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velmora::test {

namespace {

// Checked before each further read, so a head can grow to at most 65536 + 4096 = 69632 bytes.
constexpr std::size_t MaxRequestHeadBytes = 64 * 1024;

// The casts are needed because tolower is undefined for negative values, which a plain char can
// hold.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

std::runtime_error SocketError(const char* what) {
    return std::runtime_error(std::string("LoopbackHttpServer: ") + what + ": " + std::strerror(errno));
}

}  // namespace

// Scans every entry because the map orders its keys by case. If a request carried two spellings of
// one name, the first in map order wins.
std::optional<std::string> HttpRequestSeen::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (EqualsIgnoringCase(key, name)) return value;
    }
    return std::nullopt;
}

// Once broken_ is set it stays set, so later calls return false without touching the socket. The
// result is also false if the server began stopping after the last byte was sent.
bool ResponseWriter::Write(std::string_view bytes) {
    while (!broken_ && !bytes.empty()) {
        if (stopping_.load()) {
            broken_ = true;
            break;
        }
        // Wait for room in the socket buffer, but wake when the server stops so a reader that
        // never reads cannot hold the server up.
        pollfd fds[2] = {{socket_, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            broken_ = true;
            break;
        }
        if (fds[1].revents != 0) {
            broken_ = true;
            break;
        }
        if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            broken_ = true;
            break;
        }
        // MSG_NOSIGNAL turns a departed peer into an error instead of a SIGPIPE that would end the
        // test process. MSG_DONTWAIT keeps a large send from blocking where the wake pipe cannot
        // reach it.
        const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            broken_ = true;
            break;
        }
        // A send may take only part: if 60000 of 100000 bytes go out, the loop goes on with the
        // last 40000.
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return !broken_ && !stopping_.load();
}

// Statuses other than 301 and 307 get the phrase Found.
HttpResponseSpec HttpResponseSpec::Redirect(std::string location, int status) {
    HttpResponseSpec spec;
    spec.status = status;
    spec.reason = status == 301 ? "Moved Permanently" : status == 307 ? "Temporary Redirect" : "Found";
    spec.headers.emplace_back("Location", std::move(location));
    return spec;
}

LoopbackHttpServer::LoopbackHttpServer(std::function<HttpResponseSpec(const HttpRequestSeen&)> handler)
    : handler_(std::move(handler)) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw SocketError("pipe");
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];

    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        Stop();
        throw SocketError("socket");
    }
    const int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below writes the chosen one back into
    // address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 64) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Built before Stop, whose own system calls may overwrite errno. Stop is called here
        // because the destructor does not run when a constructor throws.
        auto error = SocketError("bind/listen");
        Stop();
        throw error;
    }
    port_ = ntohs(address.sin_port);
    // Started last, since the thread uses the listening socket and the pipe at once.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() { Stop(); }

int LoopbackHttpServer::Port() const { return port_; }

std::string LoopbackHttpServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

int LoopbackHttpServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(requests_.size());
}

std::vector<HttpRequestSeen> LoopbackHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Holds stopMutex_ throughout, so a second caller waits for the first to finish and then returns.
// It must not be called from the handler or a stream callback, as it would join the thread it runs
// on.
void LoopbackHttpServer::Stop() {
    std::lock_guard stopLock(stopMutex_);
    if (stopped_) return;
    stopped_ = true;
    stopping_.store(true);
    // One byte that nobody reads keeps the pipe readable, so every poll in every thread returns.
    if (wakeWrite_ >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeWrite_, &byte, 1);
    }
    // Joined first, so no connection thread can be added after the list is taken below.
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but joined without it: a connection thread needs the same mutex
        // to record its request, so joining under the lock could deadlock.
        threads.swap(connectionThreads_);
    }
    for (auto& thread : threads) thread.join();
    // Closed only after the joins, so no thread still polls a descriptor whose number could be
    // reused.
    for (int* fd : {&listenFd_, &wakeRead_, &wakeWrite_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

// Blocks without a time limit. The wake pipe wins even if the socket has data too; a hang-up
// counts as readable, and the caller's recv then reports it.
bool LoopbackHttpServer::WaitReadable(int socket) {
    for (;;) {
        pollfd fds[2] = {{socket, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[1].revents != 0) return false;
        return fds[0].revents != 0;
    }
}

void LoopbackHttpServer::AcceptLoop() {
    while (WaitReadable(listenFd_)) {
        const int socket = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept, such as for a client that has already gone, does not end the loop.
        if (socket < 0) continue;
        std::lock_guard lock(mutex_);
        if (stopping_.load()) {
            ::close(socket);
            break;
        }
        // The thread owns the socket and closes it however Serve returns. Finished threads stay in
        // the list until Stop joins them.
        connectionThreads_.emplace_back([this, socket] {
            Serve(socket);
            ::close(socket);
        });
    }
}

// Gives nothing if the client leaves, the head is too long, the server stops or the request line
// lacks two spaces.
std::optional<HttpRequestSeen> LoopbackHttpServer::ReadRequest(int socket) {
    std::string head;
    std::size_t end = std::string::npos;
    while ((end = head.find("\r\n\r\n")) == std::string::npos) {
        if (head.size() > MaxRequestHeadBytes || !WaitReadable(socket)) return std::nullopt;
        char buffer[4096];
        const ssize_t received = ::recv(socket, buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR) continue;
        if (received <= 0) return std::nullopt;
        head.append(buffer, static_cast<std::size_t>(received));
    }
    // Drops the blank line and any body bytes that came with it. The last header line is then left
    // without a line ending, hence the npos cases below.
    head.resize(end);

    HttpRequestSeen request;
    std::string_view rest = head;
    const auto lineEnd = rest.find("\r\n");
    const std::string_view requestLine = rest.substr(0, lineEnd);
    rest = lineEnd == std::string_view::npos ? std::string_view{} : rest.substr(lineEnd + 2);
    const auto firstSpace = requestLine.find(' ');
    // For GET /a HTTP/1.1 the spaces are at 3 and 6, so the target is the 2 characters from
    // position 4.
    const auto secondSpace = requestLine.find(' ', firstSpace == std::string_view::npos ? 0 : firstSpace + 1);
    if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) return std::nullopt;
    request.method = std::string(requestLine.substr(0, firstSpace));
    request.target = std::string(requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1));
    while (!rest.empty()) {
        const auto next = rest.find("\r\n");
        const std::string_view line = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 2);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        // Splitting at the first colon keeps a port inside a Host value. A name repeated in the
        // same spelling keeps its last value.
        request.headers[std::string(Trim(line.substr(0, colon)))] = std::string(Trim(line.substr(colon + 1)));
    }
    return request;
}

void LoopbackHttpServer::Serve(int socket) {
    const std::optional<HttpRequestSeen> request = ReadRequest(socket);
    if (!request) return;
    {
        // Recorded before the handler runs, so a request counts even if the handler throws. The
        // lock is released first, which lets the handler call Requests itself.
        std::lock_guard lock(mutex_);
        requests_.push_back(*request);
    }

    HttpResponseSpec spec;
    try {
        spec = handler_(*request);
    } catch (const std::exception& error) {
        // An exception leaving the thread would terminate the process, so the client gets its text
        // in a 500 answer instead.
        spec = HttpResponseSpec{};
        spec.status = 500;
        spec.reason = "Internal Server Error";
        spec.body = std::string("handler threw: ") + error.what();
    }

    if (spec.neverAnswer) {
        // Hold the connection open in silence; leave when the server stops or the client hangs up.
        char buffer[512];
        // Incoming bytes are read and discarded, since unread data would keep the socket readable
        // and hide the hang-up.
        while (WaitReadable(socket)) {
            const ssize_t received = ::recv(socket, buffer, sizeof buffer, 0);
            if (received == 0 || (received < 0 && errno != EINTR)) break;
        }
        return;
    }

    std::string head = "HTTP/1.1 " + std::to_string(spec.status) + " " + spec.reason + "\r\n";
    for (const auto& [name, value] : spec.headers) head += name + ": " + value + "\r\n";
    const bool streaming = static_cast<bool>(spec.stream);
    // A body of hello gives Content-Length: 5, also for HEAD, which gets the headers without the
    // body.
    if (!streaming && spec.sendLength) head += "Content-Length: " + std::to_string(spec.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";

    ResponseWriter writer(socket, wakeRead_, stopping_);
    if (!writer.Write(head)) return;
    if (streaming) {
        spec.stream(writer);
    } else if (request->method != "HEAD") {
        writer.Write(spec.body);
    }
    // A clean end of stream tells a client without Content-Length that the body is complete.
    ::shutdown(socket, SHUT_WR);
}

}  // namespace velmora::test
