#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What the test hosts do differently on Windows and on POSIX systems, and only that: loading a
// plug-in's library, starting a program and waiting for it, the command line, the environment.
// Written without the framework, which the CLAP host must not bring into its process (the plug-in
// brings its own). Text is UTF-8 throughout; paths become native through std::filesystem.
namespace tarnwell::testhost::platform
{
// The program's arguments in UTF-8. (Windows hands main() its arguments in the ANSI code page;
// the wide command line has them as typed.)
std::vector<std::string> commandLineArguments (int argc, char* argv[]);

// A path from UTF-8 text, and back.
std::filesystem::path pathFromUtf8 (const std::string& text);
std::string utf8FromPath (const std::filesystem::path& path);

void setEnvironmentVariable (const char* name, const std::string& value);

// A shared library (.so, .dll, .clap), loaded until destroyed.
class SharedLibrary
{
public:
    SharedLibrary() = default;
    ~SharedLibrary();

    SharedLibrary (const SharedLibrary&) = delete;
    SharedLibrary& operator= (const SharedLibrary&) = delete;

    // False with a reason in error when it cannot be loaded.
    bool open (const std::string& path, std::string& error);
    void* symbol (const char* name) const;

private:
    void* handle = nullptr;
};

// Starts the program (the first word, a path or a name found on the search path) with the other
// words as its arguments, and waits for it to end: its exit code, or -1 when it could not start or
// did not end by itself.
int runAndWait (const std::vector<std::string>& command);
} // namespace tarnwell::testhost::platform
