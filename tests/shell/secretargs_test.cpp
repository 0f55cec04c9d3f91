// The password of ConnectMysql never shows: not in the echo of a refused
// call, not in the history lines.
#include "shell/secretargs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/secretmask.h"
#include "shell/valueprinters.h"
#include "values/valuemakers.h"
#include "values/stringvalues.h"
#include "vunstring_str.h"

namespace {

// Checks two ways to keep a connect call's password out of what the user sees. maskSecrets works
// on the text of a typed line, so its rows vary spacing, quoting, nesting, a missing pair of
// parentheses and two calls on one line. shownArguments works on evaluated values and prints them
// with *** at the position that secretArgument gives for the function's name.
TEST(SecretArguments, HistoryLinesHideThePassword) {
    struct Row {
        const char* line;
        const char* expected;
    } rows[] = {
        {"ConnectMysql(db, h, \"vuntest\", u, \"s3cret\", 3306)",
         "ConnectMysql(db, h, \"vuntest\", u, ***, 3306)"},
        {"ConnectMysql(db,h,d,u,\"s3cret\")", "ConnectMysql(db,h,d,u,***)"},
        {"ok = ConnectMysql (db, f(a, b), \"x,y\", u[1, 2], pw + \"s3cret\", 1); print ok",
         "ok = ConnectMysql (db, f(a, b), \"x,y\", u[1, 2], ***, 1); print ok"},
        {"ConnectMysql db, h, d, u, \"s3\\\"cret\"; x = 1", "ConnectMysql db, h, d, u, ***; x = 1"},
        {"ConnectMysql(db, h, d, u, 's3cret') ConnectMysql(x, h, d, u, \"s3cret\")",
         "ConnectMysql(db, h, d, u, ***) ConnectMysql(x, h, d, u, ***)"},
        {"ConnectMysql(db, h, d)", "ConnectMysql(db, h, d)"},
        {"ConnectOracle(db, \"orcl\", \"scott\", \"s3cret\")",
         "ConnectOracle(db, \"orcl\", \"scott\", ***)"},
        {"MyConnectMysql(a, b, c, d, e)", "MyConnectMysql(a, b, c, d, e)"},
        {"print \"no call here\"", "print \"no call here\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(str(maskSecrets(VunString(row.line))), row.expected);
    }
}

TEST(SecretArguments, TheCallEchoHidesThePassword) {
    std::vector<ValueRef> held;
    std::vector<Value*> values;
    // The raw pointers form the array the function takes, while held keeps a reference to each
    // value for the length of the test.
    for (const char* text : {"db", "host", "vuntest", "user", "s3cret"}) {
        values.push_back(new StringValue(text));
        held.emplace_back(values.back());
    }
    values.push_back(makeIntValue(3306));
    held.emplace_back(values.back());
    const std::string shown = str(shownArguments("ConnectMysql", 6, values.data()));
    EXPECT_EQ(shown.find("s3cret"), std::string::npos);
    // Index 4 is hidden, so the expected text joins the first four values, *** and the sixth value
    // alone, starting at &values[5].
    EXPECT_EQ(shown, str(index2str(4, values.data())) + ",***," + str(index2str(1, &values[5])));
    // With four arguments the last index is 3, so there is no password to replace.
    EXPECT_EQ(str(shownArguments("ConnectMysql", 4, values.data())),
              str(index2str(4, values.data())));
    EXPECT_EQ(str(shownArguments("Other", 6, values.data())), str(index2str(6, values.data())));
    // Positions count from 0, and -1 means no secret. The lookup respects case.
    EXPECT_EQ(secretArgument("ConnectMysql"), 4);
    EXPECT_EQ(secretArgument("connectmysql"), -1);
}

}  // namespace
