// The program under test started by the test itself, without a shell, so
// that the test sets up its console and reads it while the program runs.
// POSIX only; the test target defines BMPTABLE_PATH, as for program_run.h.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

// The program started on one base name, its console a pipe, the signal for
// writes to a pipe without a reader at its default, which ends a process;
// throws when it cannot be started. A program still running when this goes
// is killed and waited for, so that no test leaves a process behind.
class RunningProgram {
public:
    // Who reads the console: the test, through read_console() and finish(),
    // or nobody, its reading end closed before the program starts, as when
    // its reader has quit.
    enum class Console { read_by_test, reader_gone };

    explicit RunningProgram(std::string base_name, Console reader = Console::read_by_test)
    {
        int ends[2];
        if (pipe(ends) != 0)
            throw std::runtime_error("no pipe for the console");
        if (reader == Console::reader_gone) {
            close(ends[0]);
            ends[0] = -1;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        if (ends[0] >= 0)
            posix_spawn_file_actions_addclose(&actions, ends[0]);
        posix_spawn_file_actions_addclose(&actions, ends[1]);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

        std::string program = BMPTABLE_PATH;
        char* arguments[] = {program.data(), base_name.data(), nullptr};
        const int spawned = posix_spawn(&child_, program.c_str(), &actions, &attributes, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(ends[1]);
        console_pipe_ = ends[0];
        console_ended_ = console_pipe_ < 0;
        if (spawned != 0)
            throw std::runtime_error("the program did not start");
    }

    ~RunningProgram()
    {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (console_pipe_ >= 0)
            close(console_pipe_);
    }

    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Reads the console until it holds size bytes or ends; gives false when
    // the time runs out first.
    bool read_console(std::size_t size, std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (console.size() < size && !console_ended_) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd ready = {console_pipe_, POLLIN, 0};
            const int ready_count = poll(&ready, 1, static_cast<int>(left.count()));
            if (ready_count < 0 && errno == EINTR)
                continue;
            if (ready_count <= 0)
                return false;
            char block[4096];
            const ssize_t got = read(console_pipe_, block, sizeof block);
            if (got <= 0)
                console_ended_ = true;
            else
                console.append(block, static_cast<std::size_t>(got));
        }
        return true;
    }

    // Reads the console to its end, when the test reads it, and waits for the
    // program to exit; gives its exit status, or -1 when it did not exit by
    // itself in time (end_signal then names a signal that ended it).
    int finish(std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        if (!read_console(std::string::npos, timeout))
            return -1;
        int result = 0;
        while (waitpid(child_, &result, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        child_ = 0;
        if (WIFSIGNALED(result))
            end_signal = WTERMSIG(result);
        return WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    }

    std::string console;
    int end_signal = 0;

private:
    pid_t child_ = 0;
    int console_pipe_ = -1;
    bool console_ended_ = false;
};
