#pragma once
// A disk that fills up, without root and without a disk: while a ScopedFileSizeLimit lives, no
// file this process writes may grow past `bytes`. The write that reaches the limit writes what
// fits and the next one fails with EFBIG ("File too large"); SIGXFSZ, which would end the process,
// is ignored meanwhile. The limit of 0 leaves room for nothing.

#include <csignal>

#include <sys/resource.h>

namespace tonrig::test {

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace tonrig::test
