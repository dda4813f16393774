// The POSIX half of ChildProgram.h; ChildProgramWindows.cpp is the other.
#ifndef _WIN32

 #include "support/ChildProgram.h"

 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
 #include <spawn.h>
 #include <sys/wait.h>
 #include <unistd.h>
 #include <vector>

extern char** environ;

namespace tarnwell::test
{
// pid stays -1 until a spawn succeeds; input and output are -1 once closed or never opened; status
// and exited keep waitpid's result so a second wait does not reap again.
struct ChildProgram::Impl
{
    pid_t pid = -1;
    int input = -1, output = -1;
    int status = 0;
    bool exited = false;
};

namespace
{
// Resetting to -1 makes a later close of the same descriptor, such as the destructor's after
// closeInput, do nothing.
void closeOnce (int& fd)
{
    if (fd >= 0)
        close (fd);

    fd = -1;
}
} // namespace

ChildProgram::ChildProgram (const juce::StringArray& commandLine, const juce::File& errorFile) : impl (std::make_unique<Impl>())
{
    // The tests write to pipes whose reader may have gone: a failed write, not the end of them.
    std::signal (SIGPIPE, SIG_IGN);

    // argv points into these strings, so storage must live until posix_spawnp has run.
    std::vector<std::string> storage;

    for (const auto& word : commandLine)
        storage.push_back (word.toStdString());

    std::vector<char*> argv;

    for (auto& word : storage)
        argv.push_back (word.data());

    argv.push_back (nullptr);

    int in[2], out[2];

    // Close-on-exec keeps the program from inheriting stray pipe ends; the dup2 onto 0 and 1 gives
    // it its own ends without the flag. On failure pid stays -1, so hasStarted is false.
    if (pipe2 (in, O_CLOEXEC) != 0)
        return;

    if (pipe2 (out, O_CLOEXEC) != 0)
    {
        close (in[0]);
        close (in[1]);
        return;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errorFile.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // The program starts with SIGPIPE as a shell would give it, not ignored as here.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t defaults;
    sigemptyset (&defaults);
    sigaddset (&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);

    // On failure pid is set back so that hasStarted reports false.
    if (posix_spawnp (&impl->pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
        impl->pid = -1;

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    // Closing the program's ends here lets each side see end of file once the other closes its
    // end.
    close (in[0]);
    close (out[1]);
    impl->input = in[1];
    impl->output = out[0];
}

ChildProgram::~ChildProgram()
{
    // Input closes first, so a program reading to its end can finish before the wait.
    closeInput();
    closeOutput();
    waitForExit();
}

bool ChildProgram::hasStarted() const { return impl->pid > 0; }

bool ChildProgram::write (const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();)
    {
        // A write may take only part of the bytes; the loop resumes at done. With SIGPIPE ignored,
        // a gone reader gives -1 and false.
        const auto written = ::write (impl->input, bytes.data() + done, bytes.size() - done);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        done += (size_t) written;
    }

    return true;
}

void ChildProgram::closeInput() { closeOnce (impl->input); }

std::string ChildProgram::read (size_t maxBytes)
{
    std::string result;
    char chunk[65536];

    while (result.size() < maxBytes && impl->output >= 0)
    {
        // With the default npos this reads to end of file in 64 KiB chunks; with maxBytes 10 it
        // asks for 10.
        const auto wanted = std::min (sizeof (chunk), maxBytes - result.size());
        const auto got = ::read (impl->output, chunk, wanted);

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            break;

        result.append (chunk, (size_t) got);
    }

    return result;
}

void ChildProgram::closeOutput() { closeOnce (impl->output); }

juce::String ChildProgram::whyStopIsUndeliverable (Stop) { return {}; }

bool ChildProgram::stop (Stop how)
{
    return hasStarted() && kill (impl->pid, how == Stop::interrupt ? SIGINT : SIGTERM) == 0;
}

int ChildProgram::waitForExit()
{
    if (! hasStarted())
        return -1;

    if (! impl->exited)
    {
        while (waitpid (impl->pid, &impl->status, 0) < 0 && errno == EINTR)
        {
        }

        impl->exited = true;
    }

    // A program ended by SIGINT is not WIFEXITED, so this gives -1.
    return WIFEXITED (impl->status) ? WEXITSTATUS (impl->status) : -1;
}
} // namespace tarnwell::test

#endif
