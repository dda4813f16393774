#pragma once

#include <vector>

// What `tarnwell --help` and each `tarnwell COMMAND --help` print, kept as data: the command line
// prints them, and the manual page is made from the same texts, so the two always agree.
namespace tarnwell::cli
{
// The program's own help: a title, the usage lines of every command, and the exit codes.
extern const char* const mainHelp;

extern const char* const renderHelp;
extern const char* const paramsHelp;
extern const char* const plotHelp;
extern const char* const aliasHelp;
extern const char* const stateHelp;
extern const char* const demoHelp;
extern const char* const guideHelp;
extern const char* const manpageHelp;

struct CommandHelp
{
    const char* name;
    const char* text; // the command's --help text
};

// Every command with its help text, in the order the manual page gives them a section and an
// unknown command's message lists them.
const std::vector<CommandHelp>& commandHelps();
} // namespace tarnwell::cli
