// The SQL text of built selects: operands, conditions, relations, joins.
#include "db/sqlbuilders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shell/interpreter.h"
#include "shell/vunsh.h"
#include "vunstring_str.h"

namespace {

// A search without joins looks up no relation, so a null interpreter will do. An empty field list
// becomes `t.*`; in " a, b ,,c" the spaces and the empty entry are dropped.
TEST(SqlBuilders, SearchesWithoutJoins) {
    TSearchResult all(VunString("t"), VunString(""));
    EXPECT_EQ(str(all.get_as_sql(nullptr)), "select t.* from t");
    TSearchResult listed(VunString("t"), VunString(" a, b ,,c"));
    EXPECT_EQ(str(listed.get_as_sql(nullptr)), "select t.a, t.b, t.c from t");
    TSearchResult tabbed(VunString("t"), VunString("a\t,b"));
    EXPECT_EQ(str(tabbed.get_fields()), "t.`a\t`, t.b") << "tabs are kept, so quoted";
    EXPECT_EQ(str(all.get_as_delete_sql()), "delete from t where ");
    // A name that is not a plain identifier is quoted whole, so the semicolon stays inside the
    // table name. "x y" loses its space first and, as xy, needs no quotes.
    TSearchResult hostile(VunString("t; drop table u"), VunString("x y"));
    EXPECT_EQ(str(hostile.get_as_sql(nullptr)),
              "select `t; drop table u`.xy from `t; drop table u`");
}

TEST(SqlBuilders, ConditionsAndOperands) {
    // Makes a new operand for each use, so no two conditions share one.
    auto column = [] { return TOperator::column(VunString("t"), VunString("n")); };
    // The number picks the operator: 0 to 7 are =, !=, >, >=, <, <=, like and not like; 8 and 9
    // join conditions with and, or. Code 0 against a null turns into "is". An unknown code such as
    // 42 leaves the operator blank, hence the two spaces. Values are written with a type letter,
    // as in ^i"-3".
    struct Row {
        TOperItem* item;
        const char* expected;
    } rows[] = {
        {new TOperItem(column(), 0, TOperator::null()), "(t.n is null)"},
        {new TOperItem(column(), 1, TOperator::null()), "(t.n != null)"},
        {new TOperItem(column(), 0, TOperator::string(VunString("it's"))), "(t.n = ^s\"it\\'s\")"},
        {new TOperItem(column(), 2, TOperator::integer(-3)), "(t.n > ^i\"-3\")"},
        {new TOperItem(column(), 5, TOperator::real(1.5)), "(t.n <= ^r\"1.500000\")"},
        {new TOperItem(column(), 3, TOperator::dateTime(Tdatetime{5, 1, 2007, 3, 4, 9})),
         "(t.n >= ^d\"2007-01-05 03:04:09\")"},
        {new TOperItem(column(), 6, TOperator::blobOf(VunString("a\0b", 3))),
         "(t.n like ^b\"a\\0b\")"},
        {new TOperItem(column(), 7, TOperator::string(VunString("%x"))), "(t.n not like ^s\"%x\")"},
        {new TOperItem(column(), 4, TOperator::integer(1)), "(t.n < ^i\"1\")"},
        {new TOperItem(new TOperItem(column(), 0, TOperator::integer(1)), 8,
                       new TOperItem(new TOperItem(column(), 0, TOperator::integer(2)), 9,
                                     new TOperItem(column(), 0, TOperator::integer(3)))),
         "((t.n = ^i\"1\") and ((t.n = ^i\"2\") or (t.n = ^i\"3\")))"},
        {new TOperItem(column(), 42, TOperator::integer(1)), "(t.n  ^i\"1\")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        std::unique_ptr<TOperItem> item(row.item);
        EXPECT_EQ(str(item->get_as_where()), row.expected);
        std::unique_ptr<TOperItem> copy(item->make_copy());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(str(copy->get_as_where()), row.expected);
    }
    // With one side missing, copying gives null instead of half a condition.
    TOperItem noRight;
    noRight.leftOp = column();
    EXPECT_EQ(noRight.make_copy(), nullptr);
    TOperator unknown;
    unknown.kind = 7;
    EXPECT_EQ(unknown.make_copy(), nullptr);
    EXPECT_EQ(str(unknown.get_as_where()), "");
}

TEST(SqlBuilders, ASearchTakesTheJoinedChainOfAnother) {
    // Building `narrowed` moves the joined chain out of `base`, which is left with a null `joined`
    // and relation -1. The chain thus has one holder at a time.
    TSearchResult base(new TSearchResult(VunString("c"), VunString("")), 0, VunString("o"),
                       VunString(""));
    TSearchResult narrowed(base, new TOperItem(TOperator::column(VunString("o"), VunString("x")), 0,
                                               TOperator::integer(1)));
    EXPECT_EQ(base.joined, nullptr);
    EXPECT_EQ(base.relation, -1);
    ASSERT_NE(narrowed.joined, nullptr);
    EXPECT_EQ(narrowed.relation, 0);
    std::unique_ptr<TSearchResult> copy(narrowed.make_copy());
    // The delete names only the search's own table and condition; the joined table "c" does not
    // appear.
    EXPECT_EQ(str(copy->get_as_delete_sql()), "delete from o where (o.x = ^i\"1\")");
    ASSERT_NE(copy->joined, nullptr);
    // A copy gets a chain of its own, unlike the move above.
    EXPECT_NE(copy->joined, narrowed.joined);
    EXPECT_EQ(str(copy->joined->table), "c");
}

TEST(SqlBuilders, AJoinListsBothTablesWithTheRelation) {
    VUNShell shell;
    Interpreter* I = shell.interpreter;
    auto* relation = new TRelation;
    relation->table1 = "orders";
    relation->field1 = "cust";
    relation->table2 = "customers";
    relation->field2 = "id";
    // The join below refers to the relation by its index, 0, so it has to be the first one in this
    // shell.
    I->relations[I->nRelations++] = relation;
    EXPECT_EQ(str(relation->get_as_where()), "orders.cust=customers.id");

    auto* customers = new TSearchResult(VunString("customers"), VunString("name"));
    // The condition sits on the joined search, yet it must reach the where clause of the outer
    // one, ahead of the relation.
    customers->condition =
        new TOperItem(TOperator::column(VunString("customers"), VunString("city")), 0,
                      TOperator::string(VunString("Paris")));
    // The search of orders joined to that of customers through relation 0.
    TSearchResult orders(customers, 0, VunString("orders"), VunString(""));
    // The interpreter is needed here because relation 0 is found in its list.
    EXPECT_EQ(str(orders.get_as_sql(I)),
              "select orders.*, customers.name from orders,customers where "
              "(customers.city = ^s\"Paris\") and orders.cust=customers.id");
}

}  // namespace
