// The help command's manual reader and HTML-to-terminal conversion.
#include "shell/vunhelp.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/vunmessages.h"
#include "shell/vunio.h"

VunString helpBuf;

namespace {

constexpr const char* kQuickHelp[] = {
    "--- QUICK HELP ------------------\n",
    "\tUse: TAB for prompting, Up and Down arrows for previous commands\n",
    "--- VUN-Interrupt and quit ---------------\n",
    "\tCtrl\\         # (control-backslash) interrupts long loops\n",
    "\tquit (or Ctrl-D)         # quit VUN\n",
    "--- Scripts ---------------------\n",
    "\tcall _script  # invoke _script file containing VUN-commands.\n",
    "--- Unix> Commands from pipe  ---\n",
    "\tvun -n somefile.vun  # execute somefile\n",
    "\tcat _script | vun -n > script.ou & # execute _script\n",
    ("\techo \"aaa=1\\n bbb=2.\" | cat - _script | vun -n # enter parameters aaa and bbb used "
     "in _script\n"),
};

constexpr int kWrapColumn = 80;

// Reads the whole file at `path` into `text`; false when it cannot be read.
bool readWholeFile(const char* path, VunString& text) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    VunString read("");
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        read.quickAdd(chunk, static_cast<int>(got));
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    if (ok) text = read;
    return ok;
}

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The conversion's state while it walks the text.
class HtmlToTerminal {
public:
    explicit HtmlToTerminal(int sizeHint) : result_(VunString::reserved(sizeHint)) {}

    // Handles the tag at `p` ("<" first); the position after its ">", or
    // null when it is not closed.
    const char* tag(const char* p) {
        if (startsWith(p, "<br>")) {
            result_.append('\n');
            column_ = 0;
            lineStart_ = result_.length();
        } else if (startsWith(p, "<pre>")) {
            pre_ = true;
        } else if (startsWith(p, "</pre>")) {
            pre_ = false;
        } else if (startsWith(p, "<b>")) {
            bold_ = true;
        } else if (startsWith(p, "<a href")) {
            underline_ = true;
        } else if (startsWith(p, "</b>") || startsWith(p, "</a>")) {
            bold_ = underline_ = false;
            resetPending_ = true;
        }
        const char* close = std::strchr(p, '>');
        return close != nullptr ? close + 1 : nullptr;
    }

    void newline() {
        if (pre_) {
            result_.append('\n');
            column_ = 0;
            lineStart_ = result_.length();
        } else {
            result_.append(' ');
            ++column_;
            markBreak();
        }
        wrap();
    }

    void character(char c) {
        if (bold_) result_ += "\033[1m";
        if (underline_) result_ += "\033[4m";
        if (resetPending_) {
            result_ += "\033[m";
            resetPending_ = false;
        }
        result_.append(c);
        ++column_;
        if (c == ' ') markBreak();
        wrap();
    }

    VunString finish() {
        result_.append('\n');
        return result_;
    }

private:
    void markBreak() {
        lastBreak_ = result_.length();
        columnAtBreak_ = column_;
    }

    // Past 80 columns the line is broken at its last blank; a line without
    // one since its start stays as it is.
    void wrap() {
        if (column_ <= kWrapColumn || lastBreak_ <= lineStart_) return;
        const int tail = result_.length() - lastBreak_;
        result_.append('\n');
        char* bytes = result_.chars();
        std::memmove(bytes + lastBreak_ + 1, bytes + lastBreak_, static_cast<size_t>(tail));
        bytes[lastBreak_] = '\n';
        column_ -= columnAtBreak_;
        lineStart_ = lastBreak_ + 1;
    }

    VunString result_;
    bool bold_ = false;
    bool underline_ = false;
    bool resetPending_ = false;
    bool pre_ = false;
    int column_ = 0;
    int lastBreak_ = 0;
    int columnAtBreak_ = 0;
    int lineStart_ = 0;
};

}  // namespace

VunString outHtml(const char* text) {
    const int length = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
    HtmlToTerminal converter(length + length / 4 + 16);
    const char* p = text != nullptr ? text : "";
    while (*p != '\0') {
        if (*p == '<') {
            p = converter.tag(p);
            if (p == nullptr) break;
        } else if (*p == '\n') {
            converter.newline();
            ++p;
        } else {
            converter.character(*p++);
        }
    }
    return converter.finish();
}

bool vunHelp(const char* topic, const char* helpFile) {
    if (topic == nullptr) topic = "";
    if (topic[0] == '\0' || std::strcmp(topic, "*") == 0 ||
        std::isspace(static_cast<unsigned char>(topic[0])) != 0) {
        for (const char* line : kQuickHelp) vun_wrou("%s", line);
    }
    if (helpBuf.isNull() && !readWholeFile(helpFile, helpBuf)) {
        vun_wrer("can not open help file\n");
        return false;
    }
    if (topic[0] == '\0') return true;

    VunString pattern("name=\"");
    pattern += topic;
    pattern += "\"";
    const char* start = std::strstr(helpBuf.cs(), pattern.cs());
    if (start == nullptr) {
        vun_wrer("not found\n");
        return false;
    }
    const char* end = std::strstr(start, "<hr>");
    const VunString section =
        end != nullptr ? VunString(start, static_cast<int>(end - start)) : VunString(start);
    const VunString converted = outHtml(section.cs());
    // The pattern and the ">" closing the anchor are dropped, never more
    // than the converted text holds.
    const int skip = pattern.length() + 1;
    if (converted.length() > skip) vunout.write(converted.cs() + skip, converted.length() - skip);
    vunout.flushRoutine(vunout.fd);
    return true;
}
