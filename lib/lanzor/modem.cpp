// Lanzor's modem for DOS Modem Play: the far end of DOSBox's emulated serial
// port, which DOSBox's null-modem reaches on 127.0.0.1, and the line to the
// other player over TCP. DOSBox's own modem dials a phone number as an IPv4
// address and cannot reach LANZOR_HOST; this one answers the Hayes commands
// SERSETUP sends and connects to the host LANZOR_HOST names.
//   modem answer|dial|direct COM CONF LOG -- PROGRAM [ARG...]
// answer waits for a call on the com port's TCP port (2341 + COM) and rings;
// dial connects to LANZOR_HOST on ATD; direct is a null-modem cable: it
// connects to LANZOR_HOST when that is set, else waits on the port. CONF
// gets DOSBox's serial line, LOG what PROGRAM (DOSBox) prints; then PROGRAM
// runs, and this ends when it does, or ends it when the line drops.
// Exit status: PROGRAM's; 1 when the call failed, 2 for a LANZOR_HOST that
// cannot be used, 3 when the other player hung up.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kFirstPort = 2341;  // COM1 is 2342, as in the network game
constexpr long kDialMs = 60000;   // how long a call or a cable end keeps trying
constexpr long kRetryMs = 500;
constexpr long kRingMs = 2000;
constexpr size_t kMostBuffered = 1 << 16;

int signal_pipe[2] = {-1, -1};
void on_signal(int sig) {
    const int saved = errno;
    const unsigned char c = static_cast<unsigned char>(sig);
    [[maybe_unused]] ssize_t n = ::write(signal_pipe[1], &c, 1);
    errno = saved;
}

long now_ms() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

[[noreturn]] void fail(int status, const std::string& line) {
    std::fprintf(stderr, "sersetup: %s\n", line.c_str());
    std::exit(status);
}

int listener(in_addr_t address, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

// LANZOR_HOST as the network game takes it: a host name or IPv4 address,
// with an optional :PORT; false, with the reason, for anything else.
struct Host {
    std::string name;
    int port = 0;
};
bool parse_host(const std::string& text, int default_port, Host& host, std::string& why) {
    const size_t colons = static_cast<size_t>(std::count(text.begin(), text.end(), ':'));
    if (!text.empty() && (text[0] == '[' || colons > 1)) {
        why = "LANZOR_HOST cannot be an IPv6 address: the modem's line takes IPv4 only";
        return false;
    }
    why = "LANZOR_HOST must be a host name or address, with an optional :PORT";
    const size_t colon = text.find(':');
    host.name = text.substr(0, colon);
    host.port = default_port;
    if (host.name.empty() || host.name[0] == '-') return false;
    for (const char c : host.name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
    if (colon != std::string::npos) {
        const std::string p = text.substr(colon + 1);
        if (p.empty() || p.size() > 5 || p[0] == '0') return false;
        for (const char c : p)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        host.port = std::atoi(p.c_str());
        if (host.port > 65535) return false;
    }
    return true;
}

bool resolve(const Host& host, sockaddr_in& out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.name.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    std::memcpy(&out, found->ai_addr, sizeof out);
    out.sin_port = htons(static_cast<uint16_t>(host.port));
    ::freeaddrinfo(found);
    return true;
}

enum class Mode { answer, dial, direct };

struct Line {
    Mode mode;
    bool has_host = false;
    sockaddr_in host_address{};
    Host host;
    int port = 0;
    pid_t child = -1;
    int dos = -1;          // DOSBox's null-modem
    int peer = -1;         // the other player
    int peer_listen = -1;  // waiting for a call
    int connecting = -1;   // a connect under way
    long dial_until = 0;   // a call being tried, until then; 0 when none
    long next_try = 0;
    bool data = false;  // bytes go through; else the modem reads commands
    bool ringing = false;
    int rings = 0;
    long next_ring = 0;
    bool echo = true;
    int s0 = 0;
    std::string command;
    std::string to_dos, to_peer;
};

void reply(Line& l, const char* text) {
    l.to_dos += "\r\n";
    l.to_dos += text;
    l.to_dos += "\r\n";
}

void start_call(Line& l) {
    l.dial_until = now_ms() + kDialMs;
    l.next_try = 0;
}

void connected(Line& l, int fd) {
    l.peer = fd;
    l.dial_until = 0;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (l.mode != Mode::direct) reply(l, "CONNECT 9600");
    l.data = true;
}

// One command line from SERSETUP: AT and its commands.
void command_line(Line& l, std::string line) {
    for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const size_t at = line.find("AT");
    if (at == std::string::npos) return;
    const char* p = line.c_str() + at + 2;
    while (*p) {
        const char c = *p++;
        switch (c) {
            case 'D':
                // Any number: the number cannot name a host.
                if (!l.has_host) {
                    reply(l, "NO CARRIER");
                } else {
                    start_call(l);
                }
                return;
            case 'A':
                if (l.ringing && l.peer >= 0) {
                    l.ringing = false;
                    connected(l, l.peer);
                } else {
                    reply(l, "NO CARRIER");
                }
                return;
            case 'Z':
                l.echo = true;
                l.s0 = 0;
                break;
            case 'E': l.echo = *p != '0'; break;
            case 'H':
                if (l.peer >= 0 && !l.data) {
                    ::close(l.peer);
                    l.peer = -1;
                    l.ringing = false;
                }
                break;
            case 'S': {
                char* end = nullptr;
                const long reg = std::strtol(p, &end, 10);
                p = end;
                if (*p == '=') {
                    const long value = std::strtol(p + 1, &end, 10);
                    p = end;
                    if (reg == 0) l.s0 = static_cast<int>(value);
                }
                break;
            }
            default: break;
        }
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    }
    reply(l, "OK");
}

void from_dos(Line& l, const char* bytes, size_t n) {
    if (l.data) {
        if (l.to_peer.size() + n <= kMostBuffered) l.to_peer.append(bytes, n);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (l.echo) l.to_dos += c;
        if (c == '\r') {
            command_line(l, l.command);
            l.command.clear();
            if (l.data) {
                // What follows the command that connected is the game's.
                if (i + 1 < n) from_dos(l, bytes + i + 1, n - i - 1);
                return;
            }
        } else if (c == 8 || c == 127) {
            if (!l.command.empty()) l.command.pop_back();
        } else if (c != '\n' && l.command.size() < 256) {
            l.command += c;
        }
    }
}

// Writes what is waiting; false when the other end is gone.
bool flush(int fd, std::string& out) {
    while (!out.empty()) {
        const ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        out.erase(0, static_cast<size_t>(n));
    }
    return true;
}

int status_of(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

// Ends the program this runs: asked first, then killed.
int end_child(Line& l, int sig) {
    if (l.child < 0) return 0;
    ::kill(l.child, sig);
    int raw = 0;
    for (long until = now_ms() + 3000; now_ms() < until;) {
        if (::waitpid(l.child, &raw, WNOHANG) == l.child) return status_of(raw);
        ::usleep(20000);
    }
    ::kill(l.child, SIGKILL);
    ::waitpid(l.child, &raw, 0);
    return status_of(raw);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7 || std::strcmp(argv[5], "--") != 0) {
        std::fprintf(stderr, "usage: modem answer|dial|direct COM CONF LOG -- PROGRAM [ARG...]\n");
        return 2;
    }
    Line l{};
    const std::string mode = argv[1];
    l.mode = mode == "answer" ? Mode::answer : mode == "dial" ? Mode::dial : Mode::direct;
    const int com = std::atoi(argv[2]);
    if (com < 1 || com > 4) fail(2, "no such com port");
    l.port = kFirstPort + com;

    const char* host_text = std::getenv("LANZOR_HOST");
    if (host_text && *host_text && l.mode != Mode::answer) {
        std::string why;
        if (!parse_host(host_text, l.port, l.host, why)) fail(2, why);
        if (!resolve(l.host, l.host_address)) fail(1, "cannot find LANZOR_HOST " + l.host.name);
        l.has_host = true;
    }
    if (l.mode == Mode::dial && !l.has_host) fail(2, "set LANZOR_HOST to the other player's address to Dial");

    // Waiting for the other player on every address; DOSBox on loopback alone.
    if (l.mode == Mode::answer || (l.mode == Mode::direct && !l.has_host)) {
        l.peer_listen = listener(htonl(INADDR_ANY), l.port);
        if (l.peer_listen < 0)
            fail(1, "cannot wait for the other player on TCP port " + std::to_string(l.port) + ": " +
                        std::strerror(errno));
    }
    const int local = listener(htonl(INADDR_LOOPBACK), 0);
    if (local < 0) fail(1, std::string("cannot listen for DOSBox on 127.0.0.1: ") + std::strerror(errno));
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    ::getsockname(local, reinterpret_cast<sockaddr*>(&bound), &len);
    if (FILE* conf = std::fopen(argv[3], "w")) {
        std::fprintf(conf, "[serial]\nserial%d=nullmodem server:127.0.0.1 port:%d transparent:1\n", com,
                     ntohs(bound.sin_port));
        std::fclose(conf);
    } else {
        fail(1, std::string("cannot write ") + argv[3]);
    }

    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) fail(1, "no pipe");
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGCHLD, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    // Ctrl-C reaches DOSBox too, which ends, and so does this.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGQUIT, SIG_IGN);

    const pid_t parent = ::getpid();
    l.child = ::fork();
    if (l.child < 0) fail(1, "cannot start DOSBox");
    if (l.child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        const int log = ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (log >= 0) {
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
        }
        for (const int sig : {SIGCHLD, SIGTERM, SIGHUP, SIGINT, SIGQUIT}) ::signal(sig, SIG_DFL);
        ::execv(argv[6], argv + 6);
        std::fprintf(stderr, "sersetup: cannot run %s: %s\n", argv[6], std::strerror(errno));
        ::_exit(127);
    }
    // A cable has no commands: what the game sends waits for the other end.
    if (l.mode == Mode::direct) {
        l.data = true;
        if (l.has_host) start_call(l);
    }

    int ended = -1;
    bool done = false;
    std::string reason;
    int reason_status = 0;
    char buf[4096];
    int local_fd = local;
    while (ended < 0 && !done) {
        const long t = now_ms();
        // A call: a connect tried again and again until it is answered.
        if (l.dial_until && l.connecting < 0 && l.peer < 0 && t >= l.next_try) {
            if (t >= l.dial_until) {
                l.dial_until = 0;
                reply(l, "NO CARRIER");
                reason = "no answer from " + l.host.name + " on TCP port " + std::to_string(l.host.port) +
                         (l.mode == Mode::direct
                              ? ": is the other player on All Ready Connected, without LANZOR_HOST?"
                              : ": is the other player on Wait For Call?");
                reason_status = 1;
                done = true;
                continue;
            }
            l.connecting = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (l.connecting >= 0 &&
                ::connect(l.connecting, reinterpret_cast<sockaddr*>(&l.host_address),
                          sizeof l.host_address) != 0 &&
                errno != EINPROGRESS) {
                ::close(l.connecting);
                l.connecting = -1;
            }
            l.next_try = t + kRetryMs;
        }
        if (l.ringing && t >= l.next_ring) {
            ++l.rings;
            reply(l, "RING");
            l.next_ring = t + kRingMs;
            if (l.s0 > 0 && l.rings >= l.s0) {
                l.ringing = false;
                connected(l, l.peer);
            }
        }

        std::vector<pollfd> fds;
        fds.push_back({signal_pipe[0], POLLIN, 0});
        if (l.dos >= 0)
            fds.push_back({l.dos, static_cast<short>(POLLIN | (l.to_dos.empty() ? 0 : POLLOUT)), 0});
        else if (local_fd >= 0) fds.push_back({local_fd, POLLIN, 0});
        if (l.peer_listen >= 0) fds.push_back({l.peer_listen, POLLIN, 0});
        if (l.connecting >= 0) fds.push_back({l.connecting, POLLOUT, 0});
        // A caller's bytes wait until the call is answered; its hang-up does not.
        if (l.peer >= 0)
            fds.push_back({l.peer,
                           static_cast<short>((l.data ? POLLIN : POLLRDHUP) |
                                              (l.data && !l.to_peer.empty() ? POLLOUT : 0)),
                           0});
        long wait = 1000;
        if (l.dial_until) wait = std::max(0L, std::min(wait, l.next_try - t));
        if (l.ringing) wait = std::max(0L, std::min(wait, l.next_ring - t));
        if (::poll(fds.data(), fds.size(), static_cast<int>(wait)) < 0 && errno != EINTR) break;

        for (const pollfd& p : fds) {
            if (!p.revents) continue;
            if (p.fd == signal_pipe[0]) {
                unsigned char sig;
                while (::read(signal_pipe[0], &sig, 1) == 1) {
                    if (sig == SIGCHLD) {
                        int raw = 0;
                        if (::waitpid(l.child, &raw, WNOHANG) == l.child) {
                            l.child = -1;
                            ended = status_of(raw);
                        }
                    } else {
                        ended = end_child(l, sig);
                        l.child = -1;
                    }
                }
            } else if (p.fd == local_fd && l.dos < 0) {
                l.dos = ::accept4(local_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (l.dos >= 0) {
                    ::close(local_fd);
                    local_fd = -1;
                }
            } else if (p.fd == l.dos) {
                if (p.revents & POLLOUT) flush(l.dos, l.to_dos);
                if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t n = ::recv(l.dos, buf, sizeof buf, 0);
                    if (n > 0) {
                        from_dos(l, buf, static_cast<size_t>(n));
                    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                        ::close(l.dos);
                        l.dos = -1;  // DOSBox is going; its end is waited for
                    }
                }
            } else if (p.fd == l.peer_listen) {
                const int fd = ::accept4(l.peer_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) continue;
                if (l.peer >= 0) {
                    ::close(fd);  // the line is busy
                } else if (l.mode == Mode::direct) {
                    connected(l, fd);
                } else {
                    l.peer = fd;
                    l.ringing = true;
                    l.rings = 0;
                    l.next_ring = 0;
                }
            } else if (p.fd == l.connecting) {
                int err = 0;
                socklen_t elen = sizeof err;
                ::getsockopt(l.connecting, SOL_SOCKET, SO_ERROR, &err, &elen);
                const int fd = l.connecting;
                l.connecting = -1;
                if (err == 0) {
                    connected(l, fd);
                } else {
                    ::close(fd);
                }
            } else if (p.fd == l.peer) {
                bool gone = false;
                if (!l.data) {
                    gone = (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
                } else {
                    if (p.revents & POLLOUT) gone = !flush(l.peer, l.to_peer);
                    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                        const ssize_t n = ::recv(l.peer, buf, sizeof buf, 0);
                        if (n > 0) {
                            l.to_dos.append(buf, static_cast<size_t>(n));
                        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                            gone = true;
                        }
                    }
                }
                if (gone) {
                    ::close(l.peer);
                    l.peer = -1;
                    if (l.data) {
                        // DOS DOOM would not notice: the line is cut here.
                        reply(l, "NO CARRIER");
                        if (l.dos >= 0) flush(l.dos, l.to_dos);
                        reason = "the other player hung up";
                        reason_status = 3;
                        done = true;
                        break;
                    }
                    l.ringing = false;  // the caller gave up
                }
            }
        }
        if (l.dos >= 0 && !l.to_dos.empty()) flush(l.dos, l.to_dos);
        if (l.peer >= 0 && l.data && !l.to_peer.empty() && !flush(l.peer, l.to_peer)) {
            ::close(l.peer);
            l.peer = -1;
            reason = "the other player hung up";
            reason_status = 3;
            done = true;
        }
    }
    if (ended < 0) {
        end_child(l, SIGTERM);
        ended = reason_status;
    }
    if (!reason.empty()) std::fprintf(stderr, "sersetup: %s\n", reason.c_str());
    return ended;
}
