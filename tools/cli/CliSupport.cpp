#include <cstdio>

#include "CliPractice.h"
#include "Commands.h"

namespace velquin::cli {

std::unique_ptr<TPractice> OpenPractice(const QString& dir, bool readOnly, int& status) {
    auto p = std::make_unique<TPractice>(dir);
    if (readOnly) {
        QString error;
        if (p->Db.OpenReadOnly(&error)) return p;
        status = Fail(error);
        return nullptr;
    }
    if (!p->Db.DataModuleCreate()) {
        const QString& text = p->Boxes.LastText;
        // A server's refusal carries its reason already; its connection string is not
        // repeated, as it may hold what the settings file should not.
        status = Fail(text.contains(p->Db.DatabasePath()) || !p->Db.Db().IsOneFile()
                          ? text
                          : text + QStringLiteral(" (") + p->Db.DatabasePath() + u')');
        return nullptr;
    }
    return p;
}

QString EscapeControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
            case u'\n':
                out += QStringLiteral("\\n");
                continue;
            case u'\r':
                out += QStringLiteral("\\r");
                continue;
            case u'\t':
                out += QStringLiteral("\\t");
                continue;
            default:
                break;
        }
        // C0 and C1 controls and DEL start terminal sequences or break lines; the line and
        // paragraph separators break lines too, and the direction marks and overrides
        // reorder what follows them on the screen.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            out += QString::asprintf("\\x%02x", unsigned(u));
        else if (u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x2028 && u <= 0x202E) ||
                 (u >= 0x2066 && u <= 0x2069))
            out += QString::asprintf("\\u%04x", unsigned(u));
        else
            out += c;
    }
    return out;
}

int Fail(const QString& text) {
    std::fprintf(stderr, "velquin-cli: %s\n", EscapeControls(text).toLocal8Bit().constData());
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
