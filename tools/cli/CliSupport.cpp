#include <cstdio>

#include "Commands.h"

namespace velquin::cli {

int Fail(const QString& text) {
    std::fprintf(stderr, "velquin-cli: %s\n", text.toLocal8Bit().constData());
    return 1;
}

QString TakeOption(QStringList& args, const QString& name) {
    const auto at = args.indexOf(name);
    if (at < 0 || at + 1 >= args.size()) return {};
    const QString value = args.at(at + 1);
    args.remove(at, 2);
    return value;
}

bool TakeFlag(QStringList& args, const QString& name) {
    return args.removeAll(name) > 0;
}

}  // namespace velquin::cli
