// Tests of compiled-code files as a whole and of their instruction records:
// the sections, relocation, names taken, the readers' refusal of damaged
// images, the instruction record's fields, and a written file read back.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "shell/sources.h"
#include "shell/vuncode.h"
#include "tests/shell/codefilefixture.h"
#include "values/intvalues.h"
#include "values/nullvalues.h"
#include "values/variablevalues.h"

namespace fs = std::filesystem;

namespace {

// The shell, its interpreter I, the captured output and the helpers that build and read images
// come from the fixture. Deriving an empty class gives the tests of whole files a suite name of
// their own.
class CodeFileTest : public CodeFileFixture {};

// ---- the file as a whole ----

TEST_F(CodeFileTest, TheMagicEndsInTheVersion) { EXPECT_STREQ(makeVunCodeMagic().cs(), "VUC107"); }

TEST_F(CodeFileTest, AnImageEndingAfterTheAliasesAppendsNothingOrOneReturn) {
    // The image stops right after an alias count of zero, so it holds no instruction records. The
    // returned number is how many bytes were consumed, here all of them. With the second argument
    // set, the reader adds one OcEndOfText of its own, taking the list from 3 to 4.
    const std::string image = ImageBytes().emptyHead().u32(0).text();
    fillCode(3);
    EXPECT_EQ(readImage(image), static_cast<int>(image.size()));
    EXPECT_EQ(shell->code->size(), 3);
    EXPECT_EQ(readImage(image, true), static_cast<int>(image.size()));
    ASSERT_EQ(shell->code->size(), 4);
    EXPECT_EQ(shell->code->at(3)->kind, BcOperation);
    EXPECT_EQ(shell->code->at(3)->opCode, OcEndOfText);
}

TEST_F(CodeFileTest, StoredIndexesAreMovedByTheCodeAlreadyThere) {
    ImageBytes image;
    image.emptyHead().u32(0);
    // Targets inside the image's own code (its end included), which the
    // verifier asks of every jump.
    image.u8(3).u16(0).u16(OcJump | 0x8000).u32(2).u16(0).u8(0x1 | 0x8).u32(3).u32(kCodeNoIndex);
    image.operation(OcJump, kCodeNoIndex);
    image.u8(3).u16(0).u16(OcJump | 0x8000).u32(kCodeNoIndex).u16(0).u8(0);
    // The 500 records already present become the base of all stored indexes: argument 2 turns into
    // 502 and continuation 3 into 503, which is the end of the list. Adding the base to
    // kCodeNoIndex as well would turn a missing target into a jump to some arbitrary place.
    fillCode(500);
    ASSERT_GT(readImage(image.text()), 0) << out;
    ASSERT_EQ(shell->code->size(), 503);
    const VunInstr* jump = shell->code->at(500);
    EXPECT_EQ(jump->arg, 502);
    EXPECT_EQ(jump->contAddr, 503);
    EXPECT_EQ(jump->errorAddr, kNoAddr) << "a stored none stays none";
    EXPECT_EQ(jump->exitAddr, kNoAddr);
    EXPECT_EQ(shell->code->at(501)->arg, kNoAddr);
    EXPECT_EQ(shell->code->at(502)->arg, kNoAddr);
}

TEST_F(CodeFileTest, AClassCountOfZeroIsFollowedByTheAliasCount) {
    const std::string image =
        ImageBytes().emptyHead().u32(1).str("al").str("text").u16(0).u16(0).text();
    EXPECT_EQ(readImage(image), static_cast<int>(image.size())) << out;
    Value* alias = object("al");
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->type(), VTAlias);
}

// Reading a file again leaves its aliases listed once: an alias whose name
// the folder has is ignored, and the first one read stays (each run of a
// code file used to list the modules' aliases once more).
TEST_F(CodeFileTest, AnAliasOfAnExistingNameIsIgnored) {
    const std::string first =
        ImageBytes().emptyHead().u32(1).str("al").str("text").u16(0).u16(0).text();
    const std::string second =
        ImageBytes().emptyHead().u32(1).str("al").str("other").u16(0).u16(0).text();
    // Two images with the same alias name but different texts are read 100 times in turn. The
    // count may rise by one in total. An ignored alias must still be consumed completely, or the
    // returned length would fall short of the image.
    const int before = shell->objects->count;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(readImage(first), static_cast<int>(first.size())) << out;
        ASSERT_EQ(readImage(second), static_cast<int>(second.size())) << out;
    }
    EXPECT_EQ(shell->objects->count, before + 1);
    Value* alias = object("al");
    ASSERT_NE(alias, nullptr);
    EXPECT_STREQ(alias->asString(nullptr, nullptr).cs(), "text");
}

TEST_F(CodeFileTest, AFunctionNamedLikeAnotherObjectStopsTheRead) {
    run("v = 1");
    // Taken after the script has run, because that may itself leave instructions in the list.
    const int before = shell->code->size();
    // The names cover three kinds of existing object, and the message must give the type of the
    // object in the way, not that of the function being loaded. The integer is made by the script
    // line above; the other two names are there already.
    const struct {
        const char* name;
        const char* type;
    } rows[] = {{"probe", "function"}, {"v", "integer"}, {"shell", "folder"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        out.clear();
        ImageBytes image;
        image.bytes("VUC107").u16(0).u32(0).u32(1);
        image.u8(0).u32(kCodeNoIndex).u32(kCodeNoIndex).str(row.name).u16(0).u16(0).u16(0);
        // A valid instruction follows the function entry on purpose. The clash has to stop the
        // read before this record is appended, which the unchanged code size confirms.
        image.u32(0).u32(0).operation(OcNop);
        EXPECT_EQ(readImage(image.text()), 0);
        EXPECT_EQ(out, std::string(" Error> object with name '") + row.name + "'('" + row.type +
                           "') already exist. Can not load object \n");
        EXPECT_EQ(shell->code->size(), before);
    }
}

TEST_F(CodeFileTest, ASingleTrailingByteIsIgnored) {
    const std::string image = ImageBytes().emptyHead().u32(0).operation(OcNop).u8(7).text();
    fillCode(2);
    // The extra byte is not counted as consumed, so the result is one less than the image size,
    // and no error stops the read. The instruction before it is kept, taking the list from 2 to 3.
    EXPECT_EQ(readImage(image), static_cast<int>(image.size()) - 1) << out;
    EXPECT_EQ(shell->code->size(), 3);
}

TEST_F(CodeFileTest, DamagedImagesAreRefusedAndLeaveNoInstruction) {
    const std::string whole = ImageBytes()
                                  .emptyHead()
                                  .u32(1)
                                  .str("al")
                                  .str("t")
                                  .u16(0)
                                  .u16(0)
                                  .operation(OcNop)
                                  .operation(OcJump, 1)
                                  .text();
    fillCode(4);
    // Every cut that ends inside a record, and counts past the end.
    for (size_t cut = 0; cut + 1 < whole.size(); ++cut) {
        const std::string image = whole.substr(0, cut);
        const int result = readImage(image);
        // Not every cut is an error: one that falls exactly between records, such as right after
        // the aliases, leaves a shorter but whole image. So the check applies where the reader
        // reports failure. In that case the records appended before the damage must be gone again.
        if (result == 0) {
            EXPECT_EQ(shell->code->size(), 4) << "cut " << cut;
        }
        // An accepted cut may have appended records, so the list goes back to its four before the
        // next round. For a refused one this changes nothing.
        shell->code->truncate(4);
    }
    // The first row announces two entries and holds one string; others give counts that are huge
    // or negative, or a table of 40000 entries with none behind it. The last row is complete in
    // its bytes but gives a table to OcNop. All must end with the same message and an unchanged
    // list.
    const struct {
        std::string image;
    } rows[] = {
        {ImageBytes().bytes("VUC107").u16(2).str("a").text()},
        {ImageBytes().bytes("VUC107").u16(0).u32(0x7fffffff).text()},
        {ImageBytes().bytes("VUC107").u16(0).u32(0).u32(-1).text()},
        {ImageBytes().emptyHead().u32(1).str("a").u32(1000).text()},
        {ImageBytes().emptyHead().u32(0).u8(0).u16(0).u16(950).text()},
        {ImageBytes().emptyHead().u32(0).u8(3).u16(0).u16(OcNop).u16(40000).text()},
        {ImageBytes().emptyHead().u32(0).u8(3).u16(0).u16(OcNop).u16(2).u32(1).u32(1).u8(0).text()},
    };
    for (const auto& row : rows) {
        out.clear();
        EXPECT_EQ(readImage(row.image), 0);
        EXPECT_EQ(out, " Error> error reading code \n");
        EXPECT_EQ(shell->code->size(), 4);
    }
}

TEST_F(CodeFileTest, ACutFileTakesAwayTheBodiesItGaveAndTheSessionGoesOn) {
    ASSERT_EQ(compile("function f()\n  return 5\nendfunction\n"), 0) << out;
    VunString body;
    ASSERT_GT(shell->code->write(body, I), 0) << out;
    // The written body does not contain the magic, so it is put in front here. The string is built
    // with an explicit length because the body is binary and may hold zero bytes, at which a plain
    // conversion would stop.
    const std::string whole = std::string("VUC107") + std::string(body.cs(), body.length());
    shell->code->truncate(0);
    // The compiled original has to go first, both its code and its name. Otherwise the call below
    // could still find the old function and would say nothing about the damaged file.
    shell->objects->remove("f", I, 1);
    // Cut inside the last instruction record.
    ASSERT_EQ(readImage(whole.substr(0, whole.size() - 2)), 0);
    EXPECT_EQ(shell->code->size(), 0);
    out.clear();
    EXPECT_NE(run("y = f()"), 0);
    // Only the first line of the output is compared, as further lines may follow. The message
    // shows the state left behind: the name f is still known, but its body went away with the
    // removed instructions, so the call fails cleanly instead of jumping to a position that no
    // longer exists.
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), " Error> function 'f' has no body \n");
    out.clear();
    EXPECT_EQ(run("z = 3"), 0) << out;
    EXPECT_EQ(intOf("z"), 3);
}

TEST_F(CodeFileTest, AWrittenFileReadsBackAndRuns) {
    ASSERT_EQ(compile("function twice(a)\n  return a * 2\nendfunction\nw = twice(21)\n"), 0) << out;
    const char* path = "written.vuc";
    const int body = shell->writeCode(const_cast<char*>(path), 0);
    ASSERT_GT(body, 0) << out;
    // The returned length leaves out the six characters of the magic, so the file is that much
    // longer. The version is the last of these characters, the 7 in VUC107.
    EXPECT_EQ(static_cast<long>(fs::file_size(path)), body + 6);
    char version = 0;
    ASSERT_TRUE(isVunCodeFile(path, version));
    EXPECT_EQ(version, '7');
    const int first = shell->code->size();
    ASSERT_GT(shell->readCode(const_cast<char*>(path)), 0) << out;
    // Reading appends to the code already there. The list doubles, and the copy begins at the
    // position where the original ended.
    EXPECT_EQ(shell->code->size(), 2 * first);
    int pc = 0;
    // The run starts at the copy, so w becomes 42 through instructions whose addresses were moved
    // by the first half. A jump or call that kept its stored index would land in the original code
    // instead.
    ASSERT_EQ(I->runSubCode(first, -1, pc), 1) << out;
    EXPECT_EQ(intOf("w"), 42);
    std::remove(path);
}

// A code file that cannot be written whole (here a file-size limit, its
// signal ignored) is reported with its name, and an older file of that name
// is left as it was.
TEST_F(CodeFileTest, AFailedWriteLeavesTheOlderFile) {
    ASSERT_EQ(compile("small = 1\n"), 0) << out;
    const char* path = "kept.vuc";
    ASSERT_GT(shell->writeCode(const_cast<char*>(path), 0), 0) << out;
    const auto before = fs::file_size(path);
    // A literal of 20000 characters makes the new file certain to exceed the limit of 8192 bytes
    // set below, so the write fails partway and not at opening.
    const std::string literal(20000, 'x');
    ASSERT_EQ(compile(("big = \"" + literal + "\"\n").c_str()), 0) << out;
    const auto writeLimited = [&] {
        // By default this signal would end the process at the limit. Ignored, it lets the write
        // fail with an ordinary error, whose text the message must carry.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        out.clear();
        const bool refused = shell->writeCode(const_cast<char*>(path), 0) == 0;
        const bool said =
            out.find("can not write to file 'kept.vuc'. File too large.") != std::string::npos;
        // The three conditions become one exit status: the call returned 0, the message named the
        // file and the reason, and the older file kept its size. Leaving through _Exit skips the
        // destructors of the test's objects in the child process.
        std::_Exit(refused && said && fs::file_size(path) == before ? 0 : 1);
    };
    // The death test runs the lambda in a child process, so the size limit and the ignored signal
    // do not stay with the tests that follow. The parent then looks at the file once more.
    EXPECT_EXIT(writeLimited(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(fs::file_size(path), before);
    std::remove(path);
}

// A damaged image whose failing addition continues at itself fails for as
// long as it runs: under an operation budget each error action spends an
// operation, so the run stops (it once ran on without end).
TEST_F(CodeFileTest, UnderABudgetAnInstructionFailingInALoopStops) {
    static const char kImage[] =
        "\x56\x55\x43\x30\x35\x33\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x03\x00\xf9\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x03\x00\xf9\x00\x00\x00\x00\x21\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00";
    // The length is passed explicitly because the bytes contain zeros; the 1 taken off is the
    // terminator that the compiler adds to the literal.
    const std::string image(kImage, sizeof kImage - 1);
    const int first = shell->code->size();
    ASSERT_GT(readImage(image, true), 0) << out;
    out.clear();
    constexpr long kBudget = 1000;
    I->opBudget = kBudget;
    // The budget has an effect only while this mode bit is set. After the run the bit is cleared,
    // and the stop and error flags are reset, so that the interpreter does not stay in the stopped
    // state.
    I->stepMode |= Interpreter::kStepBudget;
    int pc = 0;
    I->runSubCode(first, -1, pc);
    I->stepMode &= static_cast<unsigned char>(~Interpreter::kStepBudget);
    I->stopFlag = 0;
    I->errorFlag = 0;
    size_t failures = 0;
    // Each search begins one character past the last hit, so every message is counted once. At
    // least one must be found, or the image would no longer reach the failing instruction. The
    // upper bound of twice the budget, 2000, separates a run that stopped from one that went on.
    for (size_t at = out.find("type mismatch"); at != std::string::npos;
         at = out.find("type mismatch", at + 1))
        ++failures;
    EXPECT_GT(failures, 0u) << out.substr(0, 200);
    EXPECT_LE(failures, static_cast<size_t>(2 * kBudget));
}

TEST_F(CodeFileTest, WithCodeLinesOnInstructionsKeepTheirSourceAndLine) {
    shell->options |= VUNShell::kOptionNoCodeLines;
    ASSERT_EQ(shell->compileBuffer("lines.vun", copy("x = 1\ny = 2\n"), false), 0) << out;
    VunString body;
    ASSERT_GT(shell->code->write(body, I), 0) << out;
    const std::string image = std::string("VUC107") + std::string(body.cs(), body.length());
    const int first = shell->code->size();
    ASSERT_GT(readImage(image), 0) << out;
    ASSERT_NE(I->codeSources, nullptr);
    EXPECT_EQ(I->codeSources->count, shell->sources->count);
    ASSERT_EQ(shell->code->size(), 2 * first);
    for (int i = 0; i < first; ++i) {
        SCOPED_TRACE(i);
        const VunInstr* original = shell->code->at(i);
        // Both halves of the list have the same length, so record i of the original is matched by
        // record first + i of the copy.
        const VunInstr* read = shell->code->at(first + i);
        EXPECT_EQ(read->flags, original->flags);
        // Some records may have no source; for these the flags are compared and the rest is
        // skipped. Where a source exists, it is compared by name and not by pointer, since the
        // reader builds source records of its own.
        if (original->source == nullptr) continue;
        EXPECT_EQ(read->line, original->line);
        ASSERT_NE(read->source, nullptr);
        EXPECT_STREQ(read->source->name.cs(), original->source->name.cs());
    }
}

TEST_F(CodeFileTest, TheFileReadersReportWhatTheyCannotRead) {
    std::FILE* f = std::fopen("six.vuc", "wb");
    std::fputs("VUC106", f);
    std::fclose(f);
    f = std::fopen("text.vun", "wb");
    std::fputs("x = 1\n", f);
    std::fclose(f);
    const struct {
        const char* path;
        const char* message;
    } rows[] = {
        {"six.vuc", " Error> can not read vun code version '6' (need recompilation) \n"},
        {"text.vun", " Error> file 'text.vun' is not Vun Compiled Code file \n"},
        {"missing.vuc", " Error> file 'missing.vuc' is not Vun Compiled Code file \n"},
        {"/nonexistent/dir/x.vuc", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        out.clear();
        // A row without a message goes through the writer instead. Its directory does not exist,
        // so the expected text is put together from the path.
        if (row.message != nullptr) {
            EXPECT_EQ(shell->readCode(const_cast<char*>(row.path)), 0);
            EXPECT_EQ(out, row.message);
        } else {
            EXPECT_EQ(shell->writeCode(const_cast<char*>(row.path), 0), 0);
            EXPECT_EQ(out,
                      std::string(" Error> can not open file '") + row.path + "' for writing \n");
        }
    }
    std::remove("six.vuc");
    std::remove("text.vun");
}

// ---- instruction records ----

class InstrRecordTest : public CodeFileFixture {
protected:
    // The record of `instr`.
    std::string recordOf(VunInstr& instr) {
        OBinStream stream;
        // A function that returns a value cannot use the ASSERT macros, which return nothing. A
        // failed write is therefore recorded here and the function goes on to return whatever the
        // stream holds.
        EXPECT_GT(instr.write(stream, I), 0) << out;
        return bytesOf(stream);
    }
    // Reads the record `bytes` with `base`; the instruction (held by the
    // caller's handle) or null.
    VunInstr* readRecord(const std::string& bytes, int base, int& length) {
        CodeImage in = image(bytes, base);
        auto* instr = new VunInstr();
        instr->addRef();
        // A refused record leaves length at 0, yet the instruction is still returned. Callers must
        // release it in both cases. The reference was taken beforehand, so that one release
        // destroys it.
        length = instr->read(in);
        return instr;
    }
};

TEST_F(InstrRecordTest, AnOperationWithoutArgumentTableOrTargetsIsEightBytes) {
    // The eight bytes are the kind (1), a field of 2, the operation (2), the table count (2) and
    // the target bits (1). The jump below adds four for its argument, marked by the high bit of
    // the operation, and four for the try address, marked by 0x4.
    VunInstr drop(BcOperation, OcDrop);
    EXPECT_EQ(recordOf(drop), ImageBytes().operation(OcDrop).text());
    EXPECT_EQ(recordOf(drop).size(), 8u);
    VunInstr jump(OcJump, 17);
    jump.tryAddr = 4;
    EXPECT_EQ(recordOf(jump),
              ImageBytes().u8(3).u16(0).u16(OcJump | 0x8000).u32(17).u16(0).u8(0x4).u32(4).text());
}

TEST_F(InstrRecordTest, AJumpTableIsRebuiltWithItsEmptyEntries) {
    VunInstr table(OcJumpTable, 20);
    table.jumpTable = new Array<VunInstr*>(3);
    const int targets[] = {5, -1, 9};
    for (int i = 0; i < 3; ++i) {
        table.jumpTable->data[i] = targets[i] < 0 ? nullptr : new VunInstr(OcJump, targets[i]);
        // The table releases its entries when it is destroyed, so each one made here needs a
        // reference first. The empty place stays null.
        if (table.jumpTable->data[i] != nullptr) table.jumpTable->data[i]->addRef();
    }
    const std::string bytes = recordOf(table);
    EXPECT_EQ(bytes, ImageBytes()
                         .u8(3)
                         .u16(0)
                         .u16(OcJumpTable | 0x8000)
                         .u32(20)
                         .u16(3)
                         .u32(5)
                         .u32(-1)
                         .u32(9)
                         .u8(0)
                         .text());
    int length = 0;
    // The file stores just the target of each entry, and the reader makes a jump out of it. With
    // base 100 the argument 20 becomes 120 and the targets 5 and 9 become 105 and 109. The stored
    // -1 means an empty entry and must come back as null, not as a jump to 99.
    VunInstr* read = readRecord(bytes, 100, length);
    EXPECT_EQ(length, static_cast<int>(bytes.size()));
    EXPECT_EQ(read->arg, 120);
    ASSERT_NE(read->jumpTable, nullptr);
    ASSERT_EQ(read->jumpTable->size, 3);
    ASSERT_NE(read->jumpTable->data[0], nullptr);
    EXPECT_EQ(read->jumpTable->data[0]->opCode, OcJump);
    EXPECT_EQ(read->jumpTable->data[0]->arg, 105);
    EXPECT_EQ(read->jumpTable->data[1], nullptr);
    EXPECT_EQ(read->jumpTable->data[2]->arg, 109);
    read->release();
}

TEST_F(InstrRecordTest, ArgumentsThatAreNoIndexesKeepTheirValue) {
    // For these operations the argument is a plain number and not a position in the code. Read
    // with base 100, a 3 must stay 3; moved like a jump it would be 103.
    const int kept[] = {OcTempItem, OcRestore, OcSize, OcDeclType};
    for (int op : kept) {
        SCOPED_TRACE(op);
        ImageBytes bytes;
        bytes.u8(3).u16(0).u16(op | 0x8000).u32(3);
        // This operation has a string in the place where the others have their table count, so the
        // record must be built differently for it.
        if (op == OcDeclType)
            bytes.str("declared");
        else
            bytes.u16(0);
        bytes.u8(0);
        int length = 0;
        VunInstr* read = readRecord(bytes.text(), 100, length);
        EXPECT_EQ(length, static_cast<int>(bytes.text().size())) << out;
        EXPECT_EQ(read->arg, 3);
        read->release();
    }
    ImageBytes subst;
    // After the argument the record stores the start (7), the length (4) and the flag (1). The
    // struct in memory lists the length first, so swapping the two is an easy mistake, and the
    // different numbers would show it.
    subst.u8(3).u16(0).u16(OcSubst | 0x8000).u32(2).u32(7).u32(4).u16(1).u8(0);
    int length = 0;
    VunInstr* read = readRecord(subst.text(), 100, length);
    EXPECT_EQ(read->arg, 2);
    EXPECT_EQ(read->subst.start, 7);
    EXPECT_EQ(read->subst.length, 4);
    EXPECT_EQ(read->substFlag, 1);
    read->release();
}

// A missing global is made again as the compiler made it: a variable
// without a value, so that the code reports it as an unknown word as its
// script does (it once held the null value, which showed as "null").
TEST_F(InstrRecordTest, AMissingGlobalIsMadeAgainAndAMissingCommandIsUnresolved) {
    int length = 0;
    const std::string global =
        ImageBytes().u8(1).u16(0).u16(VTGlobalVariable).str("gone").u8(0).text();
    VunInstr* read = readRecord(global, 0, length);
    EXPECT_EQ(length, static_cast<int>(global.size()));
    Value* made = object("gone");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(read->operand, made);
    ASSERT_NE(made->getValue(I), nullptr);
    // Both conditions matter: the variable must return a value object, and that object must have
    // the unknown type. A null value would have another type and hide that the name was never set.
    EXPECT_EQ(made->getValue(I)->type(), VTUnknown);
    read->release();
    // A missing folder is made again, empty.
    const std::string folder = ImageBytes().u8(0).u16(0).u16(VTFolder).str("dir").u8(0).text();
    read = readRecord(folder, 0, length);
    EXPECT_EQ(length, static_cast<int>(folder.size()));
    ASSERT_NE(object("dir"), nullptr);
    EXPECT_EQ(object("dir")->type(), VTFolder);
    EXPECT_EQ(read->operand, object("dir"));
    read->release();
    const std::string command = ImageBytes().u8(0).u16(0).u16(VTCommand).str("nocmd").u8(0).text();
    read = readRecord(command, 0, length);
    EXPECT_EQ(length, 0);
    // The output was not cleared since the start of the test, so this exact comparison also
    // requires that making the variable and the folder printed nothing. A command cannot be made
    // from its name alone, hence the refusal with length 0.
    EXPECT_EQ(out, " Error> unresolved name 'nocmd' \n");
    read->release();
}

TEST_F(InstrRecordTest, AStoredPathFindsALocalInAMethod) {
    // The class has to be compiled first, because the stored path refers to things that must
    // exist. Assigning to x inside move makes it a local of that method.
    ASSERT_EQ(compile("class Point\n  x0\n  function move(dx)\n    x = dx\n    return x\n"
                      "  endfunction\nendclass\n"),
              0)
        << out;
    const std::string bytes =
        ImageBytes().u8(1).u16(0).u16(VTLocalVariable).str("Point&move&x").u8(0).text();
    int length = 0;
    VunInstr* read = readRecord(bytes, 0, length);
    ASSERT_EQ(length, static_cast<int>(bytes.size())) << out;
    ASSERT_NE(read->function, nullptr);
    EXPECT_STREQ(read->function->name.cs(), "move");
    ASSERT_NE(read->operand, nullptr);
    EXPECT_EQ(read->operand->type(), VTLocalVariable);
    EXPECT_STREQ(static_cast<LocalVariableValue*>(read->operand)->name.cs(), "x");
    read->release();
}

// A record of kind 4 carries the value of its cell and reads back as the
// same record (it was written without its value and refused when read).
TEST_F(InstrRecordTest, ARecordThroughACellReadsBack) {
    VunInstr throughCell(new IntValue(7), true);
    throughCell.exitAddr = 3;
    const std::string bytes = recordOf(throughCell);
    int length = 0;
    // Base 0 leaves the exit address at 3, so writing the record again can give exactly the same
    // bytes. That last comparison covers the whole record, including fields not checked one by
    // one.
    VunInstr* read = readRecord(bytes, 0, length);
    ASSERT_EQ(length, static_cast<int>(bytes.size())) << out;
    EXPECT_EQ(read->kind, BcPushCell);
    ASSERT_NE(read->cell, nullptr);
    ASSERT_NE(*read->cell, nullptr);
    EXPECT_EQ((*read->cell)->type(), VTInteger);
    EXPECT_EQ(integerOperand(*read->cell), 7);
    EXPECT_EQ(read->exitAddr, 3);
    EXPECT_EQ(recordOf(*read), bytes);
    read->release();
}

TEST_F(InstrRecordTest, AnUnknownKindIsRefused) {
    // The two numbers lie on either side of the known kinds, just above the highest, 4, and below
    // zero. The message must show -1 and not 255, so the byte is read as signed.
    for (int kind : {5, -1}) {
        SCOPED_TRACE(kind);
        out.clear();
        int length = 0;
        VunInstr* read = readRecord(ImageBytes().u8(kind).u16(0).u8(0).text(), 0, length);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(out, " Error> unknown instruction id " + std::to_string(kind) + " \n");
        read->release();
    }
}

}  // namespace
