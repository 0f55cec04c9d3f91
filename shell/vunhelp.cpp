// The help command's manual reader and HTML-to-terminal conversion.
#include "shell/vunhelp.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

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
    HtmlToTerminal(int sizeHint, bool escapes)
        : result_(VunString::reserved(sizeHint)), escapes_(escapes) {}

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
        if (escapes_) {
            if (bold_) result_ += "\033[1m";
            if (underline_) result_ += "\033[4m";
            if (resetPending_) result_ += "\033[m";
        }
        resetPending_ = false;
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
    bool escapes_;
    bool bold_ = false;
    bool underline_ = false;
    bool resetPending_ = false;
    bool pre_ = false;
    int column_ = 0;
    int lastBreak_ = 0;
    int columnAtBreak_ = 0;
    int lineStart_ = 0;
};

// Reads the first of `manuals` that can be read into helpBuf; false after
// one line naming every file tried and how to point at the manual.
bool readFirstManual(const std::vector<std::string>& manuals) {
    for (const std::string& path : manuals)
        if (readWholeFile(path.c_str(), helpBuf)) return true;
    std::string tried;
    for (const std::string& path : manuals) tried += (tried.empty() ? "" : ", ") + path;
    vun_wrer("can not open help file (tried %s); give the program home with -p or VUNHOME\n",
             tried.c_str());
    return false;
}

std::string lowered(const std::string& text) {
    std::string low = text;
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return low;
}

// The anchor names of the manual, in its order.
std::vector<std::string> sectionNames() {
    std::vector<std::string> names;
    static const char kAnchor[] = "<a name=\"";
    for (const char* p = std::strstr(helpBuf.cs(), kAnchor); p != nullptr;
         p = std::strstr(p, kAnchor)) {
        p += sizeof kAnchor - 1;
        const char* close = std::strchr(p, '"');
        if (close == nullptr) break;
        names.emplace_back(p, static_cast<size_t>(close - p));
    }
    return names;
}

// The section that the table of other tools' names (topic othernames)
// gives for `topic`: its lines list such names, then vun's name last.
std::string otherToolsName(const std::string& topic) {
    const char* start = std::strstr(helpBuf.cs(), "name=\"othernames\"");
    if (start == nullptr) return std::string();
    const char* end = std::strstr(start, "</pre>");
    const std::string text(start,
                           end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start));
    const std::string wanted = lowered(topic);
    size_t from = 0;
    while (from < text.size()) {
        size_t stop = text.find('\n', from);
        if (stop == std::string::npos) stop = text.size();
        const std::string line = text.substr(from, stop - from);
        from = stop + 1;
        if (line.rfind("    ", 0) != 0) continue;
        std::vector<std::string> words;
        for (size_t i = 0; i < line.size();) {
            while (i < line.size() && (line[i] == ' ' || line[i] == ',')) ++i;
            size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != ',') ++j;
            if (j > i) words.push_back(line.substr(i, j - i));
            i = j;
        }
        for (size_t k = 0; k + 1 < words.size(); ++k)
            if (lowered(words[k]) == wanted) return words.back();
    }
    return std::string();
}

// The section for `topic`: its own anchor; else the one whose name differs
// only in case; else the one the table of other tools' names gives. Empty
// when there is none.
std::string sectionName(const char* topic) {
    const std::string wanted(topic);
    const std::vector<std::string> names = sectionNames();
    for (const std::string& name : names)
        if (name == wanted) return name;
    const std::string low = lowered(wanted);
    for (const std::string& name : names)
        if (lowered(name) == low) return name;
    const std::string other = otherToolsName(wanted);
    for (const std::string& name : names)
        if (!other.empty() && name == other) return name;
    return std::string();
}

// How many single-character edits turn `a` into `b`.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "not found", with the closest section names when there are any: those
// that begin with the topic or lie within an edit of it (two for a topic of
// more than four characters), case aside.
void reportNotFound(const char* topic) {
    constexpr size_t kMostSuggestions = 5;
    const std::string low = lowered(topic);
    const size_t kMostEdits = low.size() > 4 ? 2 : 1;
    std::vector<std::pair<size_t, std::string>> close;
    for (const std::string& name : sectionNames()) {
        const std::string other = lowered(name);
        const size_t edits = editDistance(low, other);
        if (other.rfind(low, 0) == 0 || edits <= kMostEdits) close.emplace_back(edits, name);
    }
    std::stable_sort(close.begin(), close.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string list;
    for (size_t i = 0; i < close.size() && i < kMostSuggestions; ++i)
        list += (i == 0 ? "" : ", ") + close[i].second;
    if (list.empty())
        vun_wrer("not found\n");
    else
        vun_wrer("not found; did you mean: %s\n", list.c_str());
}

}  // namespace

VunString outHtml(const char* text, bool escapes) {
    const int length = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
    HtmlToTerminal converter(length + length / 4 + 16, escapes);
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

std::vector<std::string> manualCandidates(const VunString& home) {
    std::vector<std::string> candidates;
    std::string folder = home.isEmpty() ? std::string() : std::string(home.cs());
    // A home given without its closing "/" (VUNHOME=/opt/vun) names the
    // same folder.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    candidates.push_back(folder + "man/vun.htm");
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return candidates;
    const std::string program(exe, static_cast<size_t>(n));
    const std::string bin = program.substr(0, program.find_last_of('/'));
#if defined(VUN_BUILD_DIR) && defined(VUN_SOURCE_DIR)
    if (bin == VUN_BUILD_DIR) candidates.push_back(std::string(VUN_SOURCE_DIR) + "/man/vun.htm");
#endif
    const std::string::size_type up = bin.find_last_of('/');
    if (up != std::string::npos) candidates.push_back(bin.substr(0, up) + "/share/vun/man/vun.htm");
    return candidates;
}

bool vunHelp(const char* topic, const std::vector<std::string>& manuals) {
    if (topic == nullptr) topic = "";
    if (topic[0] == '\0' || std::strcmp(topic, "*") == 0 ||
        std::isspace(static_cast<unsigned char>(topic[0])) != 0) {
        for (const char* line : kQuickHelp) vun_wrou("%s", line);
    }
    if (helpBuf.isNull() && !readFirstManual(manuals)) return false;
    if (topic[0] == '\0') return true;
    const std::string found = sectionName(topic);
    if (found.empty()) {
        reportNotFound(topic);
        return false;
    }
    VunString pattern("name=\"");
    pattern += found.c_str();
    pattern += "\"";
    const char* start = std::strstr(helpBuf.cs(), pattern.cs());
    const char* end = std::strstr(start, "<hr>");
    const VunString section =
        end != nullptr ? VunString(start, static_cast<int>(end - start)) : VunString(start);
    const VunString converted = outHtml(section.cs(), isatty(vunout.fd) != 0);
    // The pattern and the ">" closing the anchor are dropped, never more
    // than the converted text holds.
    const int skip = pattern.length() + 1;
    if (converted.length() > skip) vunout.write(converted.cs() + skip, converted.length() - skip);
    vunout.flushRoutine(vunout.fd);
    return true;
}
