// Alias declarations, alias expansion and the alias listing.
//
// An alias is a named piece of source text. Where its name stands, the use
// (the name, and in a parenthesised use its argument list) is replaced in
// the scanner's text by the body with the parameters filled from the
// argument texts as written; the compiler then reads on from the first
// token of the expansion. The replacement edits the scanner's own copy of
// the text in place, so a use costs the length of the text after it, and
// the offset correction keeps source positions of later definitions right.
#include "language/parser.h"

#include <memory>

#include "values/aliasvalue.h"
#include "values/vunobjects.h"

namespace {

// The form of the declaration, for messages.
constexpr const char* kWrongAlias = "wrong alias; ex.: alias ls list; alias sum(a,b) (a+b)\n";

VunString trimLeft(const VunString& text) {
    int i = 0;
    while (i < text.length() && (text.cs()[i] == ' ' || text.cs()[i] == '\t' ||
                                 text.cs()[i] == '\n' || text.cs()[i] == '\r'))
        ++i;
    return i == 0 ? text : text.mid(i);
}

}  // namespace

// ---- declaration ----

int Parser::alias() {
    if (getLexem(true, false) == nullptr) return setError(EvalReported), 0;
    VunString name;
    if (lexem.kind == LexAlias) {
        name = lexem.object->name;
        if (strict) {
            setError(EvalReported);
            return vun_wrer("redefinition of alias '%s'\n", name.cs());
        }
        objects->remove(name.cs(), interpreter(), true);
    } else if (lexem.kind == LexName) {
        name = lexem.text;
    } else {
        setError(EvalReported);
        return vun_wrer("%s", kWrongAlias);
    }
    if (scaner->charAt(scaner->position()) == '(') return aliasWithParams(name);
    const VunString body = scaner->getAliasBody();
    if (!fileAlias(new AliasValue(name, body, kOrdinaryFlags))) return 0;
    return getLexem() != nullptr ? 1 : (setError(EvalReported), 0);
}

int Parser::aliasWithParams(const VunString& name) {
    auto names = std::make_unique<VunString[]>(kMaxAliasParams);
    auto defaults = std::make_unique<VunString[]>(kMaxAliasParams);
    int count = 0;
    // The "(" and the first parameter.
    if (getLexem(true, false) == nullptr || getLexem(true, false) == nullptr)
        return setError(EvalReported), 0;
    while (!atChar(')')) {
        if (atEnd()) {
            setError(EvalReported);
            return vun_wrer("wrong parameter in 'alias name(arg1,arg2..) ..' expression\n");
        }
        if (atChar(',')) {
            if (getLexem(true, false) == nullptr) return setError(EvalReported), 0;
            continue;
        }
        const VunString param = lexem.AsString();
        if (param.length() == 0) {
            setError(EvalReported);
            return vun_wrer("wrong parameter in 'alias name(arg1,arg2..) ..' expression\n");
        }
        if (count == kMaxAliasParams) {
            setError(EvalReported);
            return vun_wrer("too many parameters in alias '%s'\n", name.cs());
        }
        names[count] = param;
        if (getLexem(true, false) == nullptr) return setError(EvalReported), 0;
        if (atOperator(OpAssign)) {
            // The default is the text after "=" as written, up to the next
            // "," or ")" token.
            const int from = scaner->position();
            do {
                if (getLexem(true, false) == nullptr) return setError(EvalReported), 0;
            } while (!atEnd() && !atChar(',') && !atChar(')'));
            defaults[count] = scannerText(from, atEnd() ? scaner->length() : scaner->tokenStart());
        }
        ++count;
    }
    const VunString body = scaner->getAliasBody();
    // The arrays hold exactly the parameters.
    auto* ownNames = new VunString[count > 0 ? count : 1];
    auto* ownDefaults = new VunString[count > 0 ? count : 1];
    for (int i = 0; i < count; ++i) {
        ownNames[i] = names[i];
        ownDefaults[i] = defaults[i];
    }
    auto* made = new AliasValue(name, body, count, ownNames, kOrdinaryFlags);
    made->setDefaults(ownDefaults);
    if (!fileAlias(made)) return 0;
    return getLexem() != nullptr ? 1 : (setError(EvalReported), 0);
}

int Parser::fileAlias(AliasValue* made) {
    ValueRef hold(made);
    if (!objects->checkObject(made->name.cs())) {
        setError(EvalNameExists);
        setError(EvalReported, 1);
        return vun_wrer("name '%s' is busy: use different alias name\n", made->name.cs());
    }
    if (objects->Insert(made) < 0 || objects->atObj(made->name.cs(), false) != made) {
        setError(EvalReported);
        return vun_wrer("internal compiler error\n");
    }
    return 1;
}

// ---- expansion ----

int Parser::aliasI() {
    auto* found = static_cast<AliasValue*>(static_cast<Value*>(lexem.object));
    if (!aliasExpansion || aliasSuppression) {
        addInstr(BcPushOperand, found);
        return getLexem() != nullptr ? 1 : (setError(EvalReported), 0);
    }
    // The use runs from the alias name to just after it, or after its
    // ")". The blanks in front of the name stay: a line end among them
    // keeps its statement apart and the line count right.
    const Scaner::ReadState atUse = scaner->readState();
    int useEnd = scaner->position();
    const int nameStart = useEnd - found->name.length();
    const int useStart = nameStart > scaner->tokenStart() ? nameStart : scaner->tokenStart();
    // A use inside the text of expansions nested this deep comes from
    // aliases that expand into each other without end.
    if (openAliasRegions(useStart) >= kMaxAliasChain) {
        setError(EvalReported);
        return vun_wrer("recursive alias '%s'\n", found->name.cs());
    }
    const bool wasInProgress = aliasSuppression;
    aliasSuppression = true;
    ValueRef copy(found->makeCopy());
    auto* expansion = static_cast<AliasValue*>(copy.get());
    expansion->work = found->text;

    const int savedGeneration = codeGeneration;
    const int ok = aliasArgumentsI(found, expansion, useEnd);
    if (!ok) {
        aliasSuppression = wasInProgress;
        return 0;
    }
    scaner->replaceText(useStart, useEnd, expansion->work);
    offsetCorrection += (useEnd - useStart) - expansion->work.length();
    noteAliasRegion(useStart, useEnd, expansion->work.length());

    Scaner::ReadState restart = atUse;
    restart.pos = restart.tokenStart = useStart;
    scaner->setReadState(restart);
    const Lexem* first = getLexem(true, false);
    codeGeneration = savedGeneration;
    aliasSuppression = wasInProgress;
    if (first == nullptr) return setError(EvalReported), 0;
    return 1;
}

int Parser::openAliasRegions(int position) {
    int open = 0;
    size_t kept = 0;
    for (const AliasRegion& region : aliasRegions) {
        if (region.scanner == scaner && region.end <= position) continue;
        aliasRegions[kept++] = region;
        if (region.scanner == scaner && region.start <= position) ++open;
    }
    aliasRegions.resize(kept);
    return open;
}

void Parser::noteAliasRegion(int from, int to, int length) {
    const int newEnd = from + length;
    for (AliasRegion& region : aliasRegions) {
        if (region.scanner != scaner) continue;
        // An enclosing region keeps its own text after the use; one the use
        // ran past now ends with the expansion.
        region.end = region.end >= to ? region.end + length - (to - from) : newEnd;
    }
    aliasRegions.push_back({scaner, from, newEnd});
}

int Parser::aliasArgumentsI(AliasValue* found, AliasValue* expansion, int& useEnd) {
    if (getLexem(true, false) == nullptr) return setError(EvalReported), 0;
    const bool parenthesised = found->named != 0 && atChar('(');
    if (parenthesised && getLexem(true, false) == nullptr) return setError(EvalReported), 0;
    codeGeneration = 0;
    std::vector<bool> passed(static_cast<size_t>(found->nParams) + 1, false);
    bool closed = false;
    for (int i = 1; i <= found->nParams && !closed; ++i) {
        int position = i;
        const Lexem next = scaner->lookForward(1);
        if (next.kind == LexOperator && next.op == OpAssign && next.op2 < 0) {
            const VunString argName = lexem.AsString();
            position = found->name2index(argName.cs(), 0);
            if (position < 1) {
                setError(EvalReported);
                return vun_wrer("unknown argument '%s' in alias '%s'\n", argName.cs(),
                                found->name.cs());
            }
            if (getLexem(true, false) == nullptr || getLexem(true, false) == nullptr)
                return setError(EvalReported), 0;
        }
        const int from = scaner->tokenStart();
        int empty = 1;
        if (!expression(empty, 1, 0, nullptr)) return 0;
        if (!empty) {
            passed[static_cast<size_t>(position)] = true;
            const int to = atEnd() ? scaner->length() : scaner->tokenStart();
            expansion->setParam(position, trimLeft(scannerText(from, to)));
        }
        if (atChar(',') && getLexem(true, false) == nullptr) return setError(EvalReported), 0;
        if (parenthesised && atChar(')')) {
            useEnd = scaner->position();
            closed = true;
        }
    }
    if (parenthesised && !closed && atChar(')')) useEnd = scaner->position();
    if (found->defaults) {
        for (int i = 1; i <= found->nParams; ++i)
            if (!passed[static_cast<size_t>(i)]) expansion->setParam(i, found->defaults[i - 1]);
    }
    return 1;
}

// ---- listing ----

int Parser::showAliasI() {
    const bool saved = aliasExpansion;
    aliasExpansion = false;
    Value* show = lexem.object;
    addInstr(BcPushOperand, show);
    const int ok = commandI(show);
    aliasExpansion = saved;
    return ok;
}
