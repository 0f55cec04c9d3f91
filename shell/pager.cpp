// The output pager of the console stream: screen-sized pieces of terminal
// output with the pager's prompt between them, line search with highlight.
#include "shell/pager.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "base/vunregex.h"
#include "shell/lineeditor.h"
#include "shell/vunio.h"
#include "shell/vunsh.h"

ScreenSizeRoutine get_scr_size = get_scr_size_console;

const char helpmore[] =
    " \n"
    "-------------------------------------------------------------------------------\n"
    "<space>                 Display next lines of text [current screen size]\n"
    "<return>                Display next line of text\n"
    "q or Q                  Exit from more\n"
    "/<regular expression>   Search for occurrence of regular expression\n"
    "n or N                  Search for next occurrence\n"
    "h                       Show the text\n"
    "-------------------------------------------------------------------------------\n"
    "\n";

namespace {

constexpr char kReverseOn[] = "\x1b[7m";
constexpr char kReverseOff[] = "\x1b[m";
constexpr char kCutMark[] = " ...";
// Columns kept free at the right of every shown line.
constexpr int kRightMargin = 5;
constexpr int kDefaultColumns = 80;
constexpr int kDefaultRows = 24;

// Empties `s`, keeping its buffer when it is the only holder.
void emptyText(VunString& s) {
    if (s.isUnlinked())
        s.resize(0);
    else
        s = "";
}

// The text gathered by one paged write, reused from call to call. Pager
// questions switch paging off before they write, so no paged write runs
// while another one holds it.
VunString& shownText() {
    static VunString text("");
    return text;
}

void appendBytes(VunString& s, const char* bytes, int n) {
    for (int i = 0; i < n; ++i) s.append(bytes[i]);
}

void passOn(VunOut& out, VunString& shown) {
    if (!shown.isEmpty()) out.writeRoutine(out.fd, shown.cs(), shown.length());
    emptyText(shown);
}

// Whether `line` matches the search; `start` and `length` are the span to
// highlight.
bool searchMatches(const VunOut& out, const VunString& line, int& start, int& length) {
    if (out.searchPattern == nullptr) return false;
    int matchStart = 0, matchLength = 0, err = 0;
    const bool found = out.searchPattern->match(line.cs(), start, length, matchStart, matchLength,
                                                err, line.length());
    return found && err == 0;
}

// A match ends the search: the matching line is the last before the prompt.
void endSearch(VunOut& out, int rows) {
    out.searching = false;
    out.oneLine = true;
    out.pageLines = rows;
}

// The end of a shown line (a line end, or a wrap before the next byte).
void endLine(VunOut& out, VunString& shown, int rows) {
    out.column = 0;
    if (out.oneLine) out.pageLines = rows;
    int start = 0, length = 0;
    if (!out.searching) {
        shown.append('\n');
        ++out.pageLines;
    } else if (searchMatches(out, out.lineText, start, length)) {
        ++out.pageLines;
        addWithBold(shown, out.lineText.cs(), start, length);
        shown.append('\n');
        endSearch(out, rows);
    }
    emptyText(out.lineText);
}

// The end of a line cut at `width` characters.
void endCutLine(VunOut& out, VunString& shown, int width, int rows) {
    out.column = 0;
    if (out.oneLine) out.pageLines = rows;
    int start = 0, length = 0;
    if (!out.searching) {
        ++out.pageLines;
        shown += kCutMark;
        shown.append('\n');
    } else if (searchMatches(out, out.lineText, start, length)) {
        const VunString cut =
            out.lineText.length() > width ? out.lineText.at(0, width) : out.lineText;
        if (start + length < width) {
            addWithBold(shown, cut.cs(), start, length);
            shown += kCutMark;
        } else {
            // The match lies beyond the cut: the dots stand for it.
            shown += cut;
            addWithBold(shown, kCutMark, 1, 3);
        }
        shown.append('\n');
        endSearch(out, rows);
    }
    emptyText(out.lineText);
}

// The prompt at the end of a page; false when the user left the pager.
bool askAtPageEnd(VunOut& out) {
    for (;;) {
        const VunString answer = ask_and_clear(out, VunString("---more---"), "*");
        if (answer == "h" || answer == "H") {
            out.writeRoutine(out.fd, helpmore, static_cast<int>(sizeof helpmore - 1));
            continue;
        }
        if (answer == "q" || answer == "Q") {
            out.pagerQuit = 1;
            return false;
        }
        if (answer.isEmpty() || answer == "[A" || answer == "[B") {
            out.oneLine = true;
        } else if (answer == "/") {
            const VunString pattern = ask_and_clear(out, VunString("Search: "), nullptr);
            if (!pattern.isEmpty()) {
                delete out.searchPattern;
                out.searchPattern = new VunRegex(pattern);
                if (out.searchPattern->compile(0) != 0) {
                    delete out.searchPattern;
                    out.searchPattern = nullptr;
                } else {
                    out.searching = true;
                }
            }
        } else if (answer[0] == 'n' || answer[0] == 'N') {
            if (out.searchPattern != nullptr) out.searching = true;
        }
        return true;
    }
}

}  // namespace

void get_scr_size_console(int& columns, int& rows) {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        columns = kDefaultColumns;
        rows = kDefaultRows;
        return;
    }
    columns = size.ws_col;
    rows = size.ws_row;
}

void addWithBold(VunString& s, const char* text, int start, int length) {
    const int total = static_cast<int>(std::strlen(text));
    if (start > total) start = total;
    if (start + length > total) length = total - start;
    appendBytes(s, text, start);
    s += kReverseOn;
    appendBytes(s, text + start, length);
    s += kReverseOff;
    appendBytes(s, text + start + length, total - start - length);
}

VunString ask_and_clear(VunOut& out, const VunString& prompt, const char* okChars) {
    out.stopMore();
    const VunString answer =
        readline(prompt.cs(), 0, VunString(""), okChars, false, nullptr, false, false, true);
    const int shown = prompt.length() + answer.length();
    bc(shown);
    putdtse("", shown);
    bc(shown);
    vunout.flushRoutine(vunout.fd);
    out.startMore();
    return answer;
}

// ---- VunOut: the pager -------------------------------------------------------------------

bool VunOut::mayPage() const {
    constexpr unsigned kQuietModes =
        VUNShell::kOptionSilent | VUNShell::kOptionWeb | VUNShell::kOptionNoPager;
    if (Current_Shell != nullptr && (Current_Shell->options & kQuietModes) != 0) return false;
    return writeRoutine == stub_write && ::isatty(fd) == 1;
}

void VunOut::startMore() {
    if (!mayPage()) return;
    paging = 1;
    pagerQuit = 0;
    oneLine = false;
    searching = false;
    column = 0;
    pageLines = 0;
    emptyText(lineText);
}

void VunOut::stopMore() {
    if (!mayPage()) return;
    paging = 0;
    pagerQuit = 0;
    oneLine = false;
    column = 0;
    pageLines = 0;
    if (searching) {
        searching = false;
        static constexpr char kNotFound[] = "Pattern not found\n";
        writeThrough(kNotFound, static_cast<int>(sizeof kNotFound - 1));
    }
}

int VunOut::pagedWrite(const char* bytes, int count) {
    if (pagerQuit != 0) return 0;
    int columns = kDefaultColumns, rows = kDefaultRows;
    get_scr_size(columns, rows);
    const int width = columns - kRightMargin;
    VunString& shown = shownText();
    emptyText(shown);
    for (int i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (cutLongLines && column >= width) {
            if (c == '\n')
                endCutLine(*this, shown, width, rows);
            else if (searching)
                lineText.append(c);
            continue;
        }
        if (c == '\n' || column >= width) {
            endLine(*this, shown, rows);
            if (pageLines >= rows - 1) {
                passOn(*this, shown);
                if (!askAtPageEnd(*this)) return count;
            }
        }
        if (c != '\n') {
            (searching ? lineText : shown).append(c);
            ++column;
        }
    }
    passOn(*this, shown);
    return count;
}
