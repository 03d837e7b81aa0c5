#pragma once
// What each of our executables says about itself: "--help" (or "-h") prints its usage on
// standard output and "--version" its name and version, and the executable ends with status 0
// before it starts anything, opens a window or creates a file. The manual pages are made from
// the same texts, so they cannot drift apart.

#include <QString>
#include <optional>

namespace velquin {

/// The version of the program files, as the project declares it ("6.0.2").
QString ProgramVersionText();

/// "NAME VERSION", the answer to --version.
QString VersionLine(const char* executableName);

enum class THelpRequest { None, Help, Version };

/// What the arguments (argv[1..]) ask for: help or the version when any argument is "--help",
/// "-h" or "--version" (the first of them decides); None otherwise.
THelpRequest HelpRequestOf(int argc, char** argv);

/// Answers a help or version request on standard output; the exit status, or nullopt when
/// the arguments asked for neither and the executable goes on.
std::optional<int> AnswerHelpOrVersion(int argc, char** argv, const char* executableName,
                                       const char* helpText);

}  // namespace velquin
