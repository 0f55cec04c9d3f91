// Match, Find on strings and Replace over the regular-expression engine.
#include "builtins/patternbuiltins.h"

#include <cstring>
#include <memory>

#include "arrays/arrayhelpers.h"
#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/indexvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/vunmessages.h"
#include "base/vunregex.h"
#include "values/callframe.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/regexpstringvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "values/values.h"

namespace {

bool isVariableValue(const Value* v) {
    return v->type() == VTLocalVariable || v->type() == VTGlobalVariable;
}

// The arguments of Match and Find on one text.
struct TextMatch {
    Value* target = nullptr;  // what the selections select from
    VunString text;
    Value* pattern = nullptr;
    int field = 0;
    const Array<int>* fields = nullptr;  // the field array, when given
    int offset = 1;
};

bool readTextMatch(int n, Value** arguments, Interpreter* I, TextMatch& call) {
    Value* fieldList = nullptr;
    if (!gefuar(0, arguments, n, I, "s_ii", &call.text, &call.pattern, &call.field, &call.offset) &&
        !gefuar(0, arguments, n, I, "s_Ii", &call.text, &call.pattern, &fieldList, &call.offset))
        return false;
    if (call.pattern->type() != VTString) return false;
    if (fieldList != nullptr) call.fields = &static_cast<IarrayValue*>(fieldList)->storage();
    // A variable that does not hold a selection is the target itself, so
    // that assigning through a selection changes the variable.
    Value* passed = arguments[0];
    if (isVariableValue(passed)) {
        Value* held = passed->getValue(I);
        if (held != nullptr && held->type() != VTSelection) {
            call.target = passed;
            return true;
        }
    }
    return gefuar(0, arguments, n, I, "_?", &call.target);
}

// The 1-based positions of a search from `skip` bytes into the text count
// from the start of the whole text.
void shiftPositions(Array<int>& spans, Array<int>& subs, int skip) {
    if (skip == 0) return;
    for (int i = 0; i < spans.size; ++i) spans.data[i] += skip;
    for (int i = 0; i < subs.size; i += 2) subs.data[i] += skip;
}

// A new selection of `target` from `from` to `to` (1-based, inclusive).
Value* selectionOf(Value* target, int from, int to, Interpreter* I) {
    ValueRef range(new RangeValue(from, to));
    return new SelectionValue(target, SelectionValue::SliceIndex, range.get(), kOrdinaryFlags, I);
}

// Appends `v` (count 0) to the collection `list`, which takes it over.
void appendItem(CollectionValue* list, Value* v) {
    ValueRef held(v);
    list->Insert(v, "", -1, false);
}

// The bytes from `from` to `to` (1-based, inclusive) of `text`.
VunString piece(const VunString& text, int from, int to) {
    return to < from ? VunString("") : text.at(from - 1, to - from + 1);
}

// The matches of one search and the groups of each.
struct MatchList {
    Array<int> spans{0};
    Array<int> subs{0};
    int groups = 0;

    int count() const { return spans.size / 2; }
    int from(int m) const { return spans.data[2 * m]; }
    int to(int m) const { return spans.data[2 * m + 1]; }
    // Group `g` (1-based) of match `m`: start and length.
    int subStart(int m, int g) const { return subs.data[2 * (m * groups + g - 1)]; }
    int subLength(int m, int g) const { return subs.data[2 * (m * groups + g - 1) + 1]; }
    bool hasGroup(int g) const { return g >= 1 && g <= groups; }
};

// "out.match": one selection per group record of every match.
bool storeGroupSelections(const MatchList& found, Value* target, Interpreter* I) {
    auto* list = new CollectionValue(0, nullptr);
    ValueRef held(list);
    for (int m = 0; m < found.count(); ++m)
        for (int g = 1; g <= found.groups; ++g) {
            const int start = found.subStart(m, g);
            appendItem(list, selectionOf(target, start, start + found.subLength(m, g) - 1, I));
        }
    return storeOutResult("match", list, I);
}

// The selections (Match) or texts (Find) of the groups `fields` names in
// match `m`, numbers outside the groups skipped.
void appendNamedGroups(const MatchList& found, int m, const Array<int>& fields,
                       const TextMatch& call, CollectionValue* selections, StringArray* texts,
                       Interpreter* I) {
    for (int k = 0; k < fields.size; ++k) {
        const int g = fields.data[k];
        if (!found.hasGroup(g)) continue;
        const int start = found.subStart(m, g);
        const int end = start + found.subLength(m, g) - 1;
        if (selections != nullptr) appendItem(selections, selectionOf(call.target, start, end, I));
        if (texts != nullptr) texts->insertAt(texts->size, piece(call.text, start, end));
    }
}

// Find, global, with a field array: one string column per number, one row
// per match.
Value* groupTable(const MatchList& found, const TextMatch& call) {
    auto* table = new TableValue();
    ValueRef held(table);
    for (int k = 0; k < call.fields->size; ++k) {
        const int g = call.fields->data[k];
        auto* column = new StringArray(0);
        for (int m = 0; m < found.count(); ++m) {
            if (!found.hasGroup(g)) {
                column->insertAt(column->size, VunString(""));
                continue;
            }
            const int start = found.subStart(m, g);
            column->insertAt(column->size,
                             piece(call.text, start, start + found.subLength(m, g) - 1));
        }
        ValueRef array(new SarrayValue(column));
        const VunString name = table->getDefColumnName(k + 1, true);
        if (!table->addColumn(static_cast<BaseArrayValue*>(array.get()), name.cs(), -1))
            return nullptr;
    }
    return handOver(held);
}

// The results of a global search.
Value* globalResult(const MatchList& found, const TextMatch& call, bool asSelections,
                    Interpreter* I) {
    if (call.fields != nullptr && !asSelections) return groupTable(found, call);
    if (!asSelections) {
        auto* texts = new StringArray(0);
        for (int m = 0; m < found.count(); ++m)
            texts->insertAt(texts->size, piece(call.text, found.from(m), found.to(m)));
        return new SarrayValue(texts);
    }
    auto* list = new CollectionValue(0, nullptr);
    ValueRef held(list);
    for (int m = 0; m < found.count(); ++m) {
        if (call.fields == nullptr) {
            appendItem(list, selectionOf(call.target, found.from(m), found.to(m), I));
            continue;
        }
        auto* perMatch = new CollectionValue(0, nullptr);
        ValueRef own(perMatch);
        appendNamedGroups(found, m, *call.fields, call, perMatch, nullptr, I);
        list->Insert(perMatch, "", -1, false);
    }
    return handOver(held);
}

// The result of a search for the first match.
Value* singleResult(const MatchList& found, const TextMatch& call, bool asSelections,
                    Interpreter* I) {
    if (found.count() == 0)
        return asSelections ? selectionOf(call.target, 0, -1, I) : makeTypedNull(VTUnknown);
    if (call.fields != nullptr) {
        if (!asSelections) {
            auto* texts = new StringArray(0);
            appendNamedGroups(found, 0, *call.fields, call, nullptr, texts, I);
            return new SarrayValue(texts);
        }
        auto* array = new ArrayValue(VTUnknown);
        ValueRef held(array);
        appendNamedGroups(found, 0, *call.fields, call, array, nullptr, I);
        return handOver(held);
    }
    if (!storeOutResult("from", makeIntValue(found.from(0)), I) ||
        !storeOutResult("to", makeIntValue(found.to(0)), I))
        return nullptr;
    if (asSelections) return selectionOf(call.target, found.from(0), found.to(0), I);
    return newFastString(I, piece(call.text, found.from(0), found.to(0)));
}

// The common worker of Match and Find on one text.
Value* matchText(int n, Value** arguments, Interpreter* I, bool global, bool asSelections) {
    TextMatch call;
    if (!readTextMatch(n, arguments, I, call)) {
        vun_wrer("wrong arguments in Match()\n");
        return nullptr;
    }
    const int length = call.text.length();
    if (call.offset < 1 || call.offset > length + 1) {
        warn("offset %d out of bound [1:%d]\n", call.offset, length);
        return makeTypedNull(VTUnknown);
    }
    SharedRegex compiled;
    const VunRegex* expression = compiledPattern(call.pattern, compiled, false);
    if (expression == nullptr) return nullptr;
    MatchList found;
    found.groups = expression->groupCount();
    const int skip = call.offset - 1;
    if (!new_n_match(call.text.cs() + skip, length - skip, *expression, found.spans, found.subs,
                     global, call.fields != nullptr ? 0 : call.field))
        return nullptr;
    shiftPositions(found.spans, found.subs, skip);
    if (asSelections && found.groups > 0 && found.count() > 0 &&
        !storeGroupSelections(found, call.target, I))
        return nullptr;
    return global ? globalResult(found, call, asSelections, I)
                  : singleResult(found, call, asSelections, I);
}

// A function value as the engine takes it: an opaque callable that goes
// back to the interpreter through the call hook, whatever kind of function
// it is.
UserFunctionValue* asReplaceFunction(Value* function) {
    return reinterpret_cast<UserFunctionValue*>(function);
}

// `text` with the matches of `expression` replaced by the text or the
// function `replacement`; `error` receives the engine's error number.
VunString replaceIn(const VunString& text, const VunRegex& expression, Value* replacement,
                    bool global, int field, Array<int>* fields, Interpreter* I, int& error) {
    if (replacement->type() == VTString)
        return expression.replace(text, static_cast<StringValue*>(replacement)->text().cs(), error,
                                  global, field, nullptr);
    return expression.replace(text, asReplaceFunction(replacement), error, I, global, field,
                              fields);
}

bool isReplacement(const Value* v) { return v->type() == VTString || v->type() == VTFunction; }

// Replace of a pattern that matches only its own bytes by a plain text:
// the text from `skip` on with the occurrences of those bytes replaced, by
// a plain search and without a compiled pattern, into `out`. False (and
// nothing done) for any other call, which takes the pattern engine: a
// pattern value of its own, flags, an operator of the syntax, a byte
// outside ASCII, a group field or field list, a replacement function or
// one with escapes, a null text.
bool literalReplace(const VunString& text, int skip, Value* find, Value* replacement, int field,
                    Value* fieldList, bool global, bool exact, VunString& out) {
    if (field != 0 || fieldList != nullptr || text.isNull() || replacement->type() != VTString)
        return false;
    auto* pattern = static_cast<StringValue*>(find);
    if (!exact && pattern->isRegexp()) return false;
    const VunString& bytes = pattern->text();
    if (!VunRegex::isLiteral(bytes.cs(), bytes.length(),
                             exact ? RegexPlainText : bytes.optionByte()))
        return false;
    const char* to = static_cast<StringValue*>(replacement)->text().cs();
    if (std::strchr(to, '\\') != nullptr) return false;
    out = VunRegex::replaceBytes(skip == 0 ? text : text.mid(skip), bytes.cs(), bytes.length(), to,
                                 static_cast<int>(std::strlen(to)), global);
    return true;
}

// The common call of Replace read without the letter walk: a text, two
// values and three plain integers, none of them to resolve, which is what
// "s__iii" reads from them. False (nothing known) for any other call,
// which gefuar reads.
bool replaceArguments(int n, Value** arguments, Interpreter* I, VunString& text, Value*& find,
                      Value*& replacement, int& field, int& offset, int& returnField) {
    Value* v[3];
    int numbers[3];
    if (n != 6 || !plainArguments(arguments, 3, I, v) || v[0]->type() != VTString ||
        !plainInteger(arguments[3], I, numbers[0]) || !plainInteger(arguments[4], I, numbers[1]) ||
        !plainInteger(arguments[5], I, numbers[2]))
        return false;
    text = static_cast<StringValue*>(v[0])->text();
    find = v[1];
    replacement = v[2];
    field = numbers[0];
    offset = numbers[1];
    returnField = numbers[2];
    return true;
}

// The options of Replace: every match or the first, the pattern literally.
struct ReplaceOptions {
    bool global;
    bool exact;
};

ReplaceOptions replaceOptions(Interpreter* I) {
    static OptionWord words[] = {{"global"}, {"exact"}};
    Value* options[2];
    geoptars(words, 2, options, I);
    return {isOptionYes(options[0]), isOptionYes(options[1])};
}

}  // namespace

bool new_n_match(const char* text, int length, const VunRegex& expression, Array<int>& spans,
                 Array<int>& subs, bool global, int field) {
    const int groups = expression.groupCount();
    int pos = 0;
    while (true) {
        int from = 0;
        int len = 0;
        int wholeStart = 0;
        int wholeLength = 0;
        int error = 0;
        const bool found = expression.match(text + pos, from, len, wholeStart, wholeLength, error,
                                            length - pos, field);
        if (error != 0) return RegError(error);
        if (!found) break;
        if (len < 0) {  // the reported group took no part in the match
            from = wholeStart;
            len = 0;
        }
        spans.insertAt(-1, pos + from + 1);
        spans.insertAt(-1, pos + from + len);
        for (int g = 1; g <= groups; ++g) {
            const RegexNode* node = expression.groupNode(g);
            const bool took = node->mstart != nullptr && node->mlen >= 0;
            subs.insertAt(-1, took ? int(node->mstart - text) + 1 : 1);
            subs.insertAt(-1, took ? node->mlen : 0);
        }
        pos += wholeStart + wholeLength;
        if (!global || wholeLength == 0 || pos >= length) break;
    }
    return true;
}

bool new_n_match(const char* text, int length, const char* pattern, int patternLength,
                 Array<int>& spans, Array<int>& subs, bool global, int field) {
    VunRegex expression(VunString(pattern, patternLength));
    expression.init();
    const int error = expression.compile(0);
    if (error != 0) return RegError(error);
    return new_n_match(text, length, expression, spans, subs, global, field);
}

Value* fMatch(int n, Value** arguments, Interpreter* I) {
    return matchText(n, arguments, I, geoptlar("global", I), true);
}

Value* fFind_ss(int n, Value** arguments, Interpreter* I) {
    return matchText(n, arguments, I, !geoptlar("local", I), false);
}

Value* fMatch_S(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    Value* pattern = nullptr;
    int field = 0;
    int offset = 1;
    if (!gefuar(0, arguments, n, I, "S_ii", &array, &pattern, &field, &offset) ||
        pattern->type() != VTString)
        return wrarer("");
    if (offset < 1) {
        vun_wrer("offset should be greater than zero\n");
        return nullptr;
    }
    SharedRegex compiled;
    const VunRegex* expression = getPattern(pattern, compiled, false);
    if (expression == nullptr) return nullptr;
    const bool all = geoptlar("all", I);
    auto* elements = static_cast<SarrayValue*>(array);
    const int count = elements->size(0, 0);
    auto texts = std::make_unique<StringArray>(0);
    for (int i = 0; i < count; ++i) {
        const VunString& element = elements->text(i);
        const int skip = offset - 1;
        int from = 0;
        int len = 0;
        int wholeStart = 0;
        int wholeLength = 0;
        int error = 0;
        if (element.length() >= offset &&
            expression->match(element.cs() + skip, from, len, wholeStart, wholeLength, error,
                              element.length() - skip, field) &&
            error == 0) {
            texts->insertAt(texts->size, len > 0 ? element.at(skip + from, len) : VunString(""));
        } else if (all) {
            texts->insertAt(texts->size, VunString(""));
        }
    }
    return new SarrayValue(texts.release());
}

Value* fReplace(int n, Value** arguments, Interpreter* I) {
    const auto [global, exact] = replaceOptions(I);
    VunString text;
    Value* find = nullptr;
    Value* replacement = nullptr;
    int field = 0;
    Value* fieldList = nullptr;
    int offset = 1;
    int returnField = 0;
    if ((!replaceArguments(n, arguments, I, text, find, replacement, field, offset, returnField) &&
         !gefuar(0, arguments, n, I, "s__iii", &text, &find, &replacement, &field, &offset,
                 &returnField) &&
         !gefuar(0, arguments, n, I, "s__Iii", &text, &find, &replacement, &fieldList, &offset,
                 &returnField)) ||
        find->type() != VTString || !isReplacement(replacement))
        return wrarer("");
    if (offset < 1 || offset > text.length() + 1) {
        vun_wrer("offset out of bound\n");
        return nullptr;
    }
    // The bytes before the offset stay as they are.
    const int skip = offset - 1;
    VunString replaced;
    if (!literalReplace(text, skip, find, replacement, field, fieldList, global, exact, replaced)) {
        SharedRegex compiled;
        const VunRegex* expression = getPattern(find, compiled, exact);
        if (expression == nullptr) return nullptr;
        std::unique_ptr<Array<int>> fields;
        if (fieldList != nullptr)
            fields = std::make_unique<Array<int>>(static_cast<IarrayValue*>(fieldList)->storage());
        int error = 0;
        replaced = replaceIn(skip == 0 ? text : text.mid(skip), *expression, replacement, global,
                             field, fields.get(), I, error);
        if (error != 0) {
            RegError(error);
            return nullptr;
        }
    }
    if (skip == 0) return newFastString(I, replaced);
    VunString result = text.at(0, skip);
    result += replaced;
    return newFastString(I, result);
}

Value* fReplace_Sss(int n, Value** arguments, Interpreter* I) {
    const auto [global, exact] = replaceOptions(I);
    Value* array = nullptr;
    Value* find = nullptr;
    Value* replacement = nullptr;
    int field = 0;
    int offset = 1;
    int returnField = 0;
    if (!gefuar(0, arguments, n, I, "S__iii", &array, &find, &replacement, &field, &offset,
                &returnField) ||
        !isReplacement(replacement))
        return wrarer("Replace");
    if (find->type() != VTString) return wrarer("");
    SharedRegex compiled;
    const VunRegex* expression = getPattern(find, compiled, exact);
    if (expression == nullptr) return nullptr;
    auto* elements = static_cast<SarrayValue*>(array);
    const int count = elements->size(0, 0);
    auto texts = std::make_unique<StringArray>(0);
    for (int i = 0; i < count; ++i) {
        int error = 0;
        texts->insertAt(texts->size, replaceIn(elements->text(i), *expression, replacement, global,
                                               field, nullptr, I, error));
        if (error != 0) {
            RegError(error);
            return nullptr;
        }
    }
    return new SarrayValue(texts.release());
}

Value* fReplace_sSS(int n, Value** arguments, Interpreter* I) {
    const auto [global, exact] = replaceOptions(I);
    VunString text;
    Value* patterns = nullptr;
    Value* replacements = nullptr;
    int field = 0;
    int offset = 1;
    int returnField = 0;
    if (!gefuar(0, arguments, n, I, "sSSiii", &text, &patterns, &replacements, &field, &offset,
                &returnField))
        return wrarer("");
    auto* finds = static_cast<SarrayValue*>(patterns);
    auto* texts = static_cast<SarrayValue*>(replacements);
    const int count = finds->size(0, 0);
    if (count != texts->size(0, 0)) {
        vun_wrer("wrong pattern vs target dimensions [%d vs %d]\n", count, texts->size(0, 0));
        return nullptr;
    }
    VunString current = text;
    for (int i = 0; i < count; ++i) {
        // Each pattern with the option flags of its own text, or literally.
        VunRegex expression(finds->text(i));
        int error = expression.compile(exact ? RegexPlainText : 0);
        if (error != 0) {
            RegError(error);
            return nullptr;
        }
        current = expression.replace(current, texts->text(i).cs(), error, global, field, nullptr);
        if (error != 0) {
            RegError(error);
            return nullptr;
        }
    }
    return newFastString(I, current);
}
