// The SQL text of operands, conditions, relations and searches.
#include "db/sqlbuilders.h"

#include <cstdio>
#include <string>

#include "db/sqldriver.h"
#include "values/valuecontext.h"

namespace {

// Turns trees of search objects into SQL text. Operands give names or typed literals, conditions
// put two sides and an operator in parentheses, and a search walks its chain of joined searches to
// gather tables, fields and conditions into one select. Conditions and searches own their
// children, so destructors delete them and make_copy copies them deeply. A relation is only a
// number, looked up in the interpreter's value context when the text is built.
const char* operationText(int op, bool rightIsNull) {
    switch (op) {
    case 0: return rightIsNull ? "is" : "=";
    case 1: return "!=";
    case 2: return ">";
    case 3: return ">=";
    case 4: return "<";
    case 5: return "<=";
    case 6: return "like";
    case 7: return "not like";
    case 8: return "and";
    case 9: return "or";
    default: return "";
    }
}

// Adds only the closing quote, so the head must already end with the opening one.
VunString marker(const char* head, const VunString& content) {
    return VunString(head) + content + "\"";
}

}  // namespace

// ---- operands ----

TOperator* TOperator::column(const VunString& table, const VunString& field) {
    // The kind decides which members count: get_as_where reads only those of its kind. The caller
    // owns the new operand until a condition takes it over.
    auto* op = new TOperator;
    op->kind = 0;
    op->table = table;
    op->field = field;
    return op;
}

TOperator* TOperator::string(const VunString& text) {
    auto* op = new TOperator;
    op->kind = 1;
    op->text = text;
    return op;
}

TOperator* TOperator::integer(int value) {
    auto* op = new TOperator;
    op->kind = 2;
    op->intValue = value;
    return op;
}

TOperator* TOperator::dateTime(const Tdatetime& value) {
    auto* op = new TOperator;
    op->kind = 3;
    op->date = value;
    return op;
}

TOperator* TOperator::real(double value) {
    auto* op = new TOperator;
    op->kind = 4;
    op->realValue = value;
    return op;
}

TOperator* TOperator::null() {
    auto* op = new TOperator;
    op->kind = 5;
    return op;
}

TOperator* TOperator::blobOf(const VunString& bytes) {
    auto* op = new TOperator;
    op->kind = 6;
    op->blob = bytes;
    return op;
}

VunString TOperator::get_as_where() const {
    char buffer[64];
    switch (kind) {
    case 0: return sqlName(table) + "." + sqlName(field);
    case 1: return marker("^s\"", BlobToStr(text.cs(), text.length()));
    case 2: snprintf(buffer, sizeof buffer, "^i\"%d\"", intValue); return VunString(buffer);
    case 3: return marker("^d\"", dt_to_str(date));
    case 4: {
        // The first call only measures. With %f a value such as 1e300 has 301 digits before the
        // point, far more than the fixed buffer holds; the extra byte is for the NUL.
        int len = snprintf(nullptr, 0, "%f", realValue);
        std::string digits(len + 1, '\0');
        snprintf(digits.data(), digits.size(), "%f", realValue);
        return marker("^r\"", VunString(digits.c_str()));
    }
    case 5: return VunString("null");
    case 6: return marker("^b\"", BlobToStr(blob.cs(), blob.length()));
    default: return VunString("");
    }
}

TOperator* TOperator::make_copy() const {
    // A kind outside 0 to 6 gives null instead of a copy.
    if (kind < 0 || kind > 6) return nullptr;
    auto* op = new TOperator;
    op->kind = kind;
    op->intValue = intValue;
    op->date = date;
    op->realValue = realValue;
    op->text = text;
    op->blob = blob;
    op->field = field;
    op->table = table;
    return op;
}

// ---- conditions ----

TOperItem::~TOperItem() {
    // Each side is either an operand or a nested condition, and the pointer not in use is null,
    // which delete ignores.
    delete leftOp;
    delete leftItem;
    delete rightOp;
    delete rightItem;
}

VunString TOperItem::get_as_where() const {
    // A nested condition takes precedence over an operand on the same side; with neither, the side
    // is empty text.
    VunString left = leftItem != nullptr ? leftItem->get_as_where()
                     : leftOp != nullptr ? leftOp->get_as_where()
                                         : VunString("");
    VunString right = rightItem != nullptr ? rightItem->get_as_where()
                      : rightOp != nullptr ? rightOp->get_as_where()
                                           : VunString("");
    // Only a null operand standing directly on the right turns "=" into "is", as in (t.a is null).
    bool rightIsNull = rightItem == nullptr && rightOp != nullptr && rightOp->kind == 5;
    return VunString("(") + left + " " + operationText(op, rightIsNull) + " " + right + ")";
}

TOperItem* TOperItem::make_copy() const {
    if (rightOp == nullptr && rightItem == nullptr) return nullptr;
    auto* item = new TOperItem;
    item->op = op;
    item->leftOp = leftOp != nullptr ? leftOp->make_copy() : nullptr;
    item->leftItem = leftItem != nullptr ? leftItem->make_copy() : nullptr;
    item->rightOp = rightOp != nullptr ? rightOp->make_copy() : nullptr;
    item->rightItem = rightItem != nullptr ? rightItem->make_copy() : nullptr;
    return item;
}

// ---- relations ----

VunString TRelation::get_as_where() const {
    return sqlName(table1) + "." + sqlName(field1) + "=" + sqlName(table2) + "." + sqlName(field2);
}

// ---- searches ----

TSearchResult::TSearchResult(TSearchResult& other, TOperItem* condition)
    : table(other.table),
      fields(other.fields),
      condition(condition),
      joined(other.joined),
      relation(other.relation) {
    // The joined chain moves to the new search, so it is cleared here to keep both destructors
    // from deleting it. The relation number describes that link and goes with it. The old
    // condition stays with the other search.
    other.joined = nullptr;
    other.relation = -1;
}

TSearchResult::~TSearchResult() {
    delete condition;
    delete joined;
}

TSearchResult* TSearchResult::make_copy() const {
    auto* copy = new TSearchResult(table, fields);
    // The copy recurses along the chain, so both searches can be deleted independently; the
    // relation number is shared as it is.
    copy->condition = condition != nullptr ? condition->make_copy() : nullptr;
    copy->joined = joined != nullptr ? joined->make_copy() : nullptr;
    copy->relation = relation;
    return copy;
}

VunString TSearchResult::get_fields() const {
    const VunString qualifier = sqlName(table) + ".";
    std::string out;
    std::string name;
    auto flush = [&]() {
        if (name.empty()) return;
        if (!out.empty()) out += ", ";
        VunString part = qualifier + sqlName(VunString(name.data(), static_cast<int>(name.size())));
        out.append(part.cs(), part.length());
        name.clear();
    };
    // Blanks are dropped wherever they stand and empty names are skipped, so "id, name,," of table
    // t gives t.id, t.name as far as sqlName leaves the names unchanged.
    for (int i = 0; i < fields.length(); ++i) {
        char c = fields[i];
        if (c == ',') {
            flush();
        } else if (c != ' ') {
            name += c;
        }
    }
    // The last name has no comma after it and would be lost without this call.
    flush();
    return VunString(out.data(), static_cast<int>(out.size()));
}

VunString TSearchResult::get_as_sql(Interpreter* I) const {
    if (I == nullptr) I = Current_Interpreter;
    VunString tables = sqlName(table);
    VunString list = fields.isEmpty() ? sqlName(table) + ".*" : get_fields();
    VunString where = condition != nullptr ? condition->get_as_where() : VunString("");
    // The relation number sits on the holder and ties it to the search it points to, so each pass
    // takes table, fields and condition from j but the relation from holder.
    for (const TSearchResult* holder = this; holder->joined != nullptr; holder = holder->joined) {
        const TSearchResult* j = holder->joined;
        tables += ",";
        tables += sqlName(j->table);
        // A joined search without fields adds no columns, unlike the first search, which then
        // selects all of its own.
        if (!j->fields.isEmpty()) {
            list += ", ";
            list += j->get_fields();
        }
        if (j->condition != nullptr) {
            if (!where.isEmpty()) where += " and ";
            where += j->condition->get_as_where();
        }
        ValueContext* context = valueContext(I);
        // A number outside the list or an empty slot adds no join condition; -1 means that no
        // relation is set.
        if (context != nullptr && holder->relation >= 0 && holder->relation < context->nRelations &&
            context->relations[holder->relation] != nullptr) {
            if (!where.isEmpty()) where += " and ";
            where += context->relations[holder->relation]->get_as_where();
        }
    }
    VunString sql = VunString("select ") + list + " from " + tables;
    if (!where.isEmpty()) sql += VunString(" where ") + where;
    return sql;
}

VunString TSearchResult::get_as_delete_sql() const {
    VunString sql = VunString("delete from ") + sqlName(table) + " where ";
    if (condition != nullptr) sql += condition->get_as_where();
    return sql;
}
