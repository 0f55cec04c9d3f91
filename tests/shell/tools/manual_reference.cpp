// Writes the reference part of the manual man/vun.htm from the catalogue that
// a started shell registers (the full program's modules included), or checks
// the committed manual against it.
//
// Regenerate after changing the catalogue or man/descriptions.txt:
//     build-asan/tests/manual_reference --write man/vun.htm man/descriptions.txt
// (any build folder does). The check the tests run:
//     manual_reference --check man/vun.htm man/descriptions.txt
//
// The reference sits between the two marker lines of kBegin and kEnd. Each
// function, command, reserved word and class of the global table, each
// class option, each folder and each object of a folder gets a section
// whose anchor is its script name (dotted for the objects of a folder and
// the options of a class: real.options.format), so `help NAME` finds it. A section gives the
// templates as registered, the options with their defaults and, for a
// class, its members; the one-line descriptions are hand-written and come
// from the descriptions file ("NAME text", "#" starts a comment line).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "programs/fullmodules.h"
#include "shell/vuninit.h"
#include "shell/vunsh.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/functionvalues.h"
#include "values/userclassvalues.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

namespace {

constexpr const char* kBegin = "<!-- BEGIN GENERATED REFERENCE -->\n";
constexpr const char* kEnd = "<!-- END GENERATED REFERENCE -->\n";
// The width of the terminal text that help shows.
constexpr size_t kWidth = 80;
constexpr const char* kRegenerate =
    "regenerate it with: BUILD/tests/manual_reference --write man/vun.htm man/descriptions.txt\n"
    "(BUILD is a build folder, e.g. build-asan; a new name also needs its line in "
    "man/descriptions.txt)\n";

const VunBuild kBuild = {"vun", "mysql,oracle,int64,fast_alloc", nullptr, initFullProgramModules,
                         selfTestHandler};

// The help reader takes every "<" for the start of a tag, so the manual
// spells it out.
std::string htmlSafe(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<')
            out += "(less-than)";
        else
            out += c;
    }
    return out;
}

std::string str(const VunString& s) { return s.isNull() ? std::string() : std::string(s.cs()); }

// One section: its anchor name and its text.
struct Section {
    std::string name;
    std::string text;
};

// The sections of the catalogue, in name order within each table (a
// folder's objects follow the folder).
class ReferenceWriter {
public:
    ReferenceWriter(const std::map<std::string, std::string>& descriptions, ClassValue** classes)
        : descriptions_(descriptions), classes_(classes) {}

    void walkTable(IndexedVunObjects* table, const std::string& prefix) {
        table->complete();
        std::vector<VunObjectValue*> objects;
        for (int i = 0; i < table->count; ++i) {
            VunObjectValue* object = table->atObj(i);
            // A class's plural is a second name for it, not an object.
            if (object != nullptr && dynamic_cast<PluralValue*>(object) == nullptr)
                objects.push_back(object);
        }
        std::stable_sort(objects.begin(), objects.end(), [](VunObjectValue* a, VunObjectValue* b) {
            return std::strcmp(a->name.cs(), b->name.cs()) < 0;
        });
        for (VunObjectValue* object : objects) addObject(object, prefix);
    }

    const std::vector<Section>& sections() const { return sections_; }
    // The names without a description line.
    const std::vector<std::string>& undescribed() const { return undescribed_; }

private:
    void addObject(VunObjectValue* object, const std::string& prefix) {
        const std::string name = prefix + str(object->name);
        if (auto* folder = dynamic_cast<FolderValue*>(object)) {
            addFolder(folder, name);
        } else if (auto* cls = dynamic_cast<ClassValue*>(object)) {
            addClass(cls, name);
        } else if (auto* command = dynamic_cast<CommandValue*>(object)) {
            addCallable(command, name, "command");
        } else if (auto* function = dynamic_cast<BuildFunctionValue*>(object)) {
            addCallable(function, name, "function");
        } else if (object->type() == VTRword) {
            add(name, "reserved word", {});
        } else {
            addVariable(object, name);
        }
    }

    void add(const std::string& name, const std::string& kind,
             const std::vector<std::string>& lines) {
        // A name registered twice (a reserved word and a class) has one
        // section; the sort keeps the two together.
        if (!sections_.empty() && sections_.back().name == name) {
            std::string& text = sections_.back().text;
            text.erase(text.size() - std::strlen("</pre><hr>\n"));
            text += "Also a " + kind + "\n";
            for (const std::string& line : lines) text += htmlSafe(line) + "\n";
            text += "</pre><hr>\n";
            return;
        }
        std::string text =
            "<a name=\"" + name + "\"><pre><b>" + htmlSafe(name) + "</b> - " + kind + "\n";
        auto found = descriptions_.find(name);
        if (found == descriptions_.end()) {
            undescribed_.push_back(name);
        } else {
            text += htmlSafe(found->second) + "\n";
        }
        for (const std::string& line : lines) text += htmlSafe(line) + "\n";
        text += "</pre><hr>\n";
        sections_.push_back({name, text});
    }

    std::string className(Value* value) const {
        if (value == nullptr) return "null";
        ClassValue* cls = classes_[value->type()];
        return cls != nullptr ? str(cls->name) : "type " + std::to_string(value->type());
    }

    // A template line: the head, then the registered text; the empty text
    // (no parameters: the built-in checks what it is given) as "()".
    static std::string templateLine(const std::string& head, const FuncTemplate& t) {
        return "  " + head + "  " + (t.text.length() > 0 ? str(t.text) : std::string("()"));
    }

    // The registered template texts (an expanded text is kept on its first
    // record only).
    static void addTemplates(std::vector<std::string>& lines, BuildFunctionValue* f,
                             const std::string& head) {
        bool any = false;
        for (int r = 0; r < f->overloads().count; ++r) {
            const FuncTemplate* t = f->overloads().record(r);
            if (t->text.isNull()) continue;
            if (!any) lines.push_back("Templates:");
            any = true;
            lines.push_back(templateLine(head, *t));
        }
    }

    static void addOptions(std::vector<std::string>& lines, Value* options, const char* label) {
        auto* opts = dynamic_cast<CollectionValue*>(options);
        const int n = opts != nullptr ? opts->size(0, 0) : 0;
        if (n <= 0) return;
        // One line of options while they fit 80 columns, then more lines.
        std::string line = label;
        for (int k = 1; k <= n; ++k) {
            ValueRef item = ValueRef::adopt(opts->at(k, nullptr));
            std::string option = str(opts->nameAt(k - 1)) + "=";
            if (item) option += str(item->asShortString(nullptr));
            if (line.size() + 1 + option.size() > kWidth && line.size() > 2) {
                lines.push_back(line);
                line = " ";
            }
            line += " " + option;
        }
        lines.push_back(line);
    }

    void addCallable(BuildFunctionValue* f, const std::string& name, const char* kind) {
        std::vector<std::string> lines;
        addTemplates(lines, f, name);
        if (lines.empty()) lines.push_back("Templates: none; every call fails");
        addOptions(lines, f->options, "Options:");
        add(name, kind, lines);
    }

    void addMembers(std::vector<std::string>& lines, ClassValue* cls, Value* constructor) {
        CollectionValue* members = cls->members();
        const int n = members != nullptr ? members->size(0, 0) : 0;
        bool any = false;
        for (int k = 1; k <= n; ++k) {
            ValueRef member = ValueRef::adopt(members->at(k, nullptr));
            auto* method = dynamic_cast<BuildFunctionValue*>(member.get());
            if (method == nullptr || member.get() == constructor) continue;
            if (!any) lines.push_back("Methods:");
            any = true;
            std::string head(".");
            head += str(members->nameAt(k - 1));
            const size_t before = lines.size();
            addTemplates(lines, method, head);
            if (lines.size() > before) lines.erase(lines.begin() + static_cast<long>(before));
            if (lines.size() == before) lines.push_back("  " + head);
        }
    }

    void addClass(ClassValue* cls, const std::string& name) {
        std::vector<std::string> lines;
        // A template names a class by its type-code letter or its short name.
        std::string names;
        if (cls->typeCode > 0 && cls->typeCode < 128)
            names = std::string(1, static_cast<char>(cls->typeCode)) + "_";
        if (std::strlen(cls->shortName) > 1)
            names += (names.empty() ? "" : " or ") + std::string(cls->shortName) + "_";
        if (!names.empty()) lines.push_back("In templates: " + names);
        Value* constructor = cls->getConstructor();
        if (auto* f = dynamic_cast<BuildFunctionValue*>(constructor)) addTemplates(lines, f, name);
        addOptions(lines, cls->options, "Class options:");
        if (auto* user = dynamic_cast<UserClassValue*>(cls)) {
            std::string fields;
            for (int i = 0; i < user->fieldCount(); ++i)
                fields += std::string(" ") + user->fieldName(i);
            if (!fields.empty()) lines.push_back("Fields:" + fields);
        }
        addMembers(lines, cls, constructor);
        add(name, "class", lines);
        addClassOptions(cls, name);
    }

    // Each class option is a setting of its own: NAME.options.OPTION.
    void addClassOptions(ClassValue* cls, const std::string& name) {
        auto* opts = dynamic_cast<CollectionValue*>(cls->options);
        const int n = opts != nullptr ? opts->size(0, 0) : 0;
        for (int k = 1; k <= n; ++k) {
            ValueRef item = ValueRef::adopt(opts->at(k, nullptr));
            std::vector<std::string> lines;
            lines.push_back("Class: " + className(item.get()));
            if (item) lines.push_back("Default: " + str(item->asShortString(nullptr)));
            add(name + ".options." + str(opts->nameAt(k - 1)), "class option", lines);
        }
    }

    void addFolder(FolderValue* folder, const std::string& name) {
        std::vector<std::string> lines;
        std::vector<std::string> members;
        folder->table->complete();
        for (int i = 0; i < folder->table->count; ++i) {
            VunObjectValue* object = folder->table->atObj(i);
            if (object != nullptr) members.push_back(name + "." + str(object->name));
        }
        std::sort(members.begin(), members.end());
        if (!members.empty()) lines.push_back("Holds:");
        for (const std::string& member : members) lines.push_back("  " + member);
        add(name, "folder", lines);
        walkTable(folder->table, name + ".");
    }

    void addVariable(VunObjectValue* object, const std::string& name) {
        Value* value = object->getValue(nullptr);
        std::vector<std::string> lines;
        lines.push_back("Class: " + className(value));
        if (value != nullptr) lines.push_back("Default: " + str(value->asShortString(nullptr)));
        add(name, "variable", lines);
    }

    const std::map<std::string, std::string>& descriptions_;
    ClassValue** classes_;
    std::vector<Section> sections_;
    std::vector<std::string> undescribed_;
};

bool readFile(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

// "NAME text" lines; blank lines and lines starting with "#" are skipped.
bool readDescriptions(const char* path, std::map<std::string, std::string>& descriptions) {
    std::string text;
    if (!readFile(path, text)) return false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        const size_t start = line.find_first_not_of(' ', blank);
        descriptions[line.substr(0, blank)] = start != std::string::npos ? line.substr(start) : "";
    }
    return true;
}

// The sections of a generated block, by anchor name.
std::map<std::string, std::string> splitSections(const std::string& block) {
    std::map<std::string, std::string> sections;
    const std::string anchor = "<a name=\"";
    size_t at = block.find(anchor);
    while (at != std::string::npos) {
        const size_t next = block.find(anchor, at + 1);
        const size_t nameEnd = block.find('"', at + anchor.size());
        const std::string name = block.substr(at + anchor.size(), nameEnd - at - anchor.size());
        sections[name] =
            block.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next;
    }
    return sections;
}

// Lists how the committed block differs from the generated one; true when
// they are the same.
bool compare(const std::string& committed, const std::string& generated) {
    if (committed == generated) return true;
    const auto have = splitSections(committed);
    const auto want = splitSections(generated);
    bool listed = false;
    for (const auto& [name, text] : want) {
        auto found = have.find(name);
        if (found == have.end()) {
            std::fprintf(stderr, "no section for the registered name '%s'\n", name.c_str());
            listed = true;
        } else if (found->second != text) {
            std::fprintf(stderr, "the section '%s' differs; the catalogue gives:\n%s", name.c_str(),
                         text.c_str());
            listed = true;
        }
    }
    for (const auto& [name, text] : have) {
        if (want.count(name) != 0) continue;
        std::fprintf(stderr, "a section for '%s', which the catalogue does not register\n",
                     name.c_str());
        listed = true;
    }
    if (!listed) std::fprintf(stderr, "the sections are in another order, or text between them\n");
    return false;
}

int usage() {
    std::fprintf(stderr, "usage: manual_reference --write|--check MANUAL DESCRIPTIONS\n");
    return 2;
}

// Reports the names without a description, the descriptions too wide and
// those of names the catalogue lacks; true when there is none.
bool descriptionsFit(const std::map<std::string, std::string>& descriptions,
                     const std::vector<Section>& sections,
                     const std::vector<std::string>& undescribed, const char* path) {
    bool fit = true;
    for (const std::string& name : undescribed) {
        std::fprintf(stderr, "'%s' has no line in %s\n", name.c_str(), path);
        fit = false;
    }
    std::map<std::string, bool> registered;
    for (const Section& s : sections) registered[s.name] = true;
    for (const auto& [name, text] : descriptions) {
        if (text.size() > kWidth) {
            std::fprintf(stderr, "the line of '%s' in %s is longer than %zu columns\n",
                         name.c_str(), path, kWidth);
            fit = false;
        }
        if (registered.count(name) == 0) {
            std::fprintf(stderr, "%s describes '%s', which the catalogue does not register\n", path,
                         name.c_str());
            fit = false;
        }
    }
    return fit;
}

bool writeFile(const char* path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) std::fprintf(stderr, "can not write %s\n", path);
    return static_cast<bool>(out);
}

// The reference of the catalogue that the full program registers; `fit`
// tells whether the descriptions fit it (descriptionsFit).
std::string generate(const std::map<std::string, std::string>& descriptions,
                     const char* descriptionPath, bool& fit) {
    VunInit();
    Current_Build = &kBuild;
    char program[] = "vun";
    char* args[] = {program, nullptr};
    auto* shell = new VUNShell(1, args, true, false);
    ReferenceWriter writer(descriptions, shell->classes);
    writer.walkTable(shell->objects, "");
    fit = descriptionsFit(descriptions, writer.sections(), writer.undescribed(), descriptionPath);
    std::string generated;
    for (const Section& s : writer.sections()) generated += s.text;
    return generated;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return usage();
    const bool write = std::strcmp(argv[1], "--write") == 0;
    if (!write && std::strcmp(argv[1], "--check") != 0) return usage();
    std::map<std::string, std::string> descriptions;
    if (!readDescriptions(argv[3], descriptions)) {
        std::fprintf(stderr, "can not read %s\n", argv[3]);
        return 1;
    }
    std::string manual;
    if (!readFile(argv[2], manual)) {
        std::fprintf(stderr, "can not read %s\n", argv[2]);
        return 1;
    }
    const size_t begin = manual.find(kBegin);
    const size_t end = manual.find(kEnd);
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        std::fprintf(stderr, "%s has no marker lines %s and %s", argv[2], kBegin, kEnd);
        return 1;
    }
    bool fit = false;
    const std::string generated = generate(descriptions, argv[3], fit);
    const size_t from = begin + std::strlen(kBegin);
    if (write) {
        if (!fit) return 1;
        manual.replace(from, end - from, generated);
        return writeFile(argv[2], manual) ? 0 : 1;
    }
    if (!compare(manual.substr(from, end - from), generated)) {
        std::fprintf(stderr, "%s does not match the catalogue; %s", argv[2], kRegenerate);
        return 1;
    }
    return fit ? 0 : 1;
}
