/*
 * Implements the version text, the scan of the arguments for a help or version request, and its
 * answer on standard output.
 */
#include "ProgramHelp.h"

#include <cstdio>
#include <cstring>

// Two levels make the argument expand first: a major version defined as 6 becomes "6", not the
// macro's name.
#define VQ_HELP_STRINGIFY2(x) #x
#define VQ_HELP_STRINGIFY(x) VQ_HELP_STRINGIFY2(x)

namespace velquin {

QString ProgramVersionText() {
    return QStringLiteral(VQ_HELP_STRINGIFY(VELQUIN_VERSION_MAJOR) "." VQ_HELP_STRINGIFY(
        VELQUIN_VERSION_MINOR) "." VQ_HELP_STRINGIFY(VELQUIN_VERSION_PATCH));
}

QString VersionLine(const char* executableName) {
    return QString::fromUtf8(executableName) + u' ' + ProgramVersionText();
}

THelpRequest HelpRequestOf(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // Null entries are skipped, so every slot up to argc is still examined.
        if (!argv[i]) continue;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return THelpRequest::Help;
        if (std::strcmp(argv[i], "--version") == 0) return THelpRequest::Version;
    }
    return THelpRequest::None;
}

std::optional<int> AnswerHelpOrVersion(int argc, char** argv, const char* executableName,
                                       const char* helpText) {
    switch (HelpRequestOf(argc, argv)) {
        case THelpRequest::None:
            return std::nullopt;
        case THelpRequest::Help:
            // The help text is printed exactly as given; it must carry its own final line end.
            std::fputs(helpText, stdout);
            break;
        case THelpRequest::Version:
            // The line is converted to UTF-8 whatever the locale.
            std::printf("%s\n", VersionLine(executableName).toUtf8().constData());
            break;
    }
    // A closed or full standard output is an error the caller of a script should see.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace velquin
