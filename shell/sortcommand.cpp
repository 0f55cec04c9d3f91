// The array form of the command "sort".
#include "shell/sortcommand.h"

#include <vector>

#include "arrays/basearrayvalues.h"
#include "builtins/callframe.h"
#include "shell/interpreter.h"
#include "values/wordvalues.h"

namespace {

// The reserved-word numbers of the flag words of "sort".
constexpr int kNumberWord = 412;
constexpr int kUniqueWord = 413;
constexpr int kReverseWord = 414;
constexpr int kIcaseWord = 486;

bool isVariable(const Value* v) {
    return v->type() == VTLocalVariable || v->type() == VTGlobalVariable;
}

struct SortFlags {
    int number = 0;
    int unique = 0;
    int reverse = 0;
    int icase = 0;
};

// Sets the flag a word names; false for any other word.
bool takeFlagWord(const Value* v, SortFlags& flags) {
    if (v->type() != VTRword) return false;
    switch (static_cast<const RWordValue*>(v)->id) {
    case kNumberWord: flags.number = 1; return true;
    case kUniqueWord: flags.unique = 1; return true;
    case kReverseWord: flags.reverse = 1; return true;
    case kIcaseWord: flags.icase = 1; return true;
    default: return false;
    }
}

}  // namespace

Value* cmdSort(int n, Value** arguments, Interpreter* I) {
    if (n == 0) {
        I->vun_wrer("wrong argument in command sort\n");
        return nullptr;
    }
    Value* compare = geoptar("compare", I);
    if (compare != nullptr && compare->type() != VTFunction) compare = nullptr;

    SortFlags flags;
    BaseArrayValue* first = nullptr;
    Value* firstArgument = nullptr;
    std::vector<Value*> companions;
    for (int k = 0; k < n; ++k) {
        Value* argument = arguments[k];
        if (argument == nullptr || argument->type() == VTUnknown) continue;
        if (takeFlagWord(argument, flags)) continue;
        if (isVariable(argument)) argument->Unlink(I);
        Value* v = argument->getValue(I);
        if (v == nullptr || !v->isArray() || v->OfTable() != nullptr) {
            I->vun_wrer("wrong argument in command sort\n");
            return nullptr;
        }
        if (first == nullptr) {
            first = static_cast<BaseArrayValue*>(v);
            firstArgument = argument;
        } else {
            companions.push_back(argument);
        }
    }
    if (first == nullptr) return wrarer("");
    companions.push_back(nullptr);
    Value** list = companions.size() > 1 ? companions.data() : nullptr;
    first->Sort(flags.reverse, flags.number, flags.icase, list, I, compare, nullptr, nullptr);
    if (flags.unique) {
        if (list == nullptr && isVariable(firstArgument)) {
            ValueRef distinct(first->Unique(I));
            if (distinct) firstArgument->setValue(distinct.get(), I);
        } else {
            first->Unique(1, 0, list, I);
        }
    }
    return I->noValue;
}
