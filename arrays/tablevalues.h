// TableValue (type 'T'): an ordered set of named columns, each an array
// value, all of one row count. The columns are the items of the inherited
// collection dictionary, in column order and under unique names; rows are
// built as collections on the fly, never stored.
//
// Positions are 1-based unless a comment says otherwise. A column handed
// out whole (by name, or with a full row range) is linked back to the table
// (setOfTable), which lets a comparison on it use the table's index.
//
// Holding: the table holds one reference per column (through the
// dictionary), and owns its indexes, formulas, column links and the three
// writer lists.
#pragma once

#include "arrays/collectionvalues.h"
#include "base/vunstring.h"
#include "containers/array.h"

class TableIndexes;
class ColumnIndex;
class TTablefuncCollection;
class ColumnProperties;
class VunBitSet;
class VunOut;
class VunStringVector;
class IarrayValue;

class TableValue;
// The export of a table to SQL, installed by the SQL layer; while it is
// null there is no database to export to.
extern Value* (*TableSqlExporter)(TableValue* table, const char* name, Interpreter* I);

// The words a `types` list of the read command may give for a column, as
// messages list them.
constexpr const char* kColumnClassNames = "integer, long, real, string, date";

class TableValue : public CollectionValue {
public:
    // A table carries the ordinary flags only (not the collection mark:
    // an integer index selects a row, never an item by position).
    // An empty table: no columns, indexes, formulas or links; needrecalc 1.
    explicit TableValue(unsigned flags = kOrdinaryFlags);
    // The columns of `model` in order, each empty (its makeEmpty) under the
    // same name.
    explicit TableValue(TableValue* model, unsigned flags = kOrdinaryFlags);
    // The query-text table: string columns "name" and "value", one row per
    // "&"-separated part of `text`, each split once at "=" and URL-decoded
    // (twice over when `decode`).
    TableValue(const char* text, bool decode, unsigned flags = kOrdinaryFlags);
    ~TableValue() override;

    // ---- operations added by the table, in slot order ----
    // Text width of column `n` for the column writer; 0 without column `n`.
    virtual int colSize(int n);
    // The text writers: column, data, HTML, CSV forms written to `out`,
    // and the spreadsheet bytes. `plain` is passed on to the cell writer; in
    // the CSV form it marks the display, which quotes no double quote.
    virtual bool asColToWrite(VunOut& out, const char* name, const char* format,
                              const char* delimiter, bool header, bool plain);
    virtual bool asDatToWrite(VunOut& out, const char* name, const char* format,
                              const char* delimiter, bool header, bool plain);
    virtual bool asHtmToWrite(VunOut& out, const char* name, const char* format,
                              const char* delimiter, bool header, bool plain);
    virtual bool asCsvToWrite(VunOut& out, const char* name, const char* format,
                              const char* delimiter, bool header, bool plain);
    virtual VunString asXlsToWrite(const char* name, const char* format, const char* delimiter,
                                   bool header, bool plain);
    // Fills this (empty) table from the spreadsheet file `path`: the labels
    // of row 0 as column names when every column has one, else A, B, ...;
    // each cell to its own column (a missing cell a null, a row without
    // cells skipped), each column typed by the last cell it received. False
    // after a message when the file does not load or a cell lies beyond the
    // named columns. `name` is not used.
    bool fromExcel(const char* name, const char* path);
    // The text form, the one the text reader splits: every cell as the
    // column form writes it (numbers bare, texts quoted with escapes, a
    // missing cell the word null), separated by `delimiter` (a blank when
    // empty), one row a line. With `header`, the header line "#>T name"
    // and a line of the quoted column names come first.
    bool asTextFormToWrite(VunOut& out, const char* name, const char* delimiter, bool header);
    // The header of the text form: "#>T name" and the quoted names.
    void appendTextFormTitles(VunString& text, const char* name, const char* delimiter);
    // Before a text form is written: the cell formulas recalculated, and the
    // integer and real formats of the cells (`getFormats`).
    void prepareWrite(VunString& intFormat, VunString& realFormat);
    // The LaTeX table environment of the table: a "c" column each, the
    // names as the first row with `header`, the caption and label `name`.
    VunString asTexToWrite(const char* name, bool header);
    // Appends cell `row` of `column` (both 1-based) as the column form writes
    // it, padded with blanks to `width`; the length appended. A null cell is
    // "null" (nothing with `plain`); numbers go through `format` when it fits
    // them; a text through `format`, then escaped between double quotes;
    // other cells their element's text between double quotes.
    int Sprintf(VunString& buffer, int row, int column, const char* format, int width, bool plain);
    // An empty table with the columns whose bit (0-based column) is set.
    virtual Value* makeEmpty(VunBitSet& mask);
    virtual int numCols();
    // Element count of column 1; 0 without columns.
    virtual int numRows();
    // Exchanges columns `a` and `b` (1-based) with their names.
    virtual void swapColumns(int a, int b);
    // Builds the index of the 0-based column (kept only when the column
    // has none yet); the column's index.
    virtual ColumnIndex* createIndex(int column0, bool duplicates);
    // Appends to `rows` the row numbers whose key in `index`'s column
    // stands in relation `op` (OpEq .. OpGte) to `value`; false when
    // `value` is not a key or `op` is not one of the five.
    virtual bool search(ColumnIndex* index, Value* value, int op, Array<int>& rows);
    // The index of the 0-based column, or null.
    virtual ColumnIndex* getIndex(int column0);
    // Deletes the index of the 0-based column; false when there is none.
    virtual bool dropIndex(int column0);
    // Removes the key of 0-based `row` from the index of the 0-based column.
    virtual void removeKeys(int row, int column0);
    // Writes the names of the indexed columns, each followed by a blank,
    // or "table does not contain indexes".
    virtual void showIndexes();
    // Row `i` as a new collection (count 0); null after the range error.
    virtual CollectionValue* getRow(int i);
    // Deletes `count` rows from 0-based `pos` in every column.
    virtual bool delRow(int pos, int count);
    // Deletes column `n`; false without message outside 1..numCols.
    virtual bool delCol(int n);
    // Adds one row given as a collection or array at 0-based `pos` (-1
    // appends); only the columns whose bit is set when `mask` is given.
    virtual bool addRow(BaseArrayValue* row, VunBitSet* mask, int pos);
    // Adds all rows of `table` (columns by position) at 0-based `pos`.
    virtual bool addRow(TableValue* table, VunBitSet* mask, int pos);
    // Stores `column` itself (one more reference) under `name` at 0-based
    // `pos` (-1 appends); its element count must equal numRows when the
    // table has columns.
    virtual bool addColumn(BaseArrayValue* column, const char* name, int pos);
    // The spreadsheet name of column `n` (A, B, ..., Z, AA, ...); with
    // `unused` the first such name from `n` on that no column has.
    virtual VunString getDefColumnName(int n, bool unused);
    // Changes nothing; numCols.
    virtual int split();
    // The predicate filter (the Value operation of that name): a selection
    // of the rows for which `fn` answers true.
    Value* Filter(Value* fn, Interpreter* I) override;

    // ---- columns ----
    // Column `n` (negative and end-relative forms allowed) or null.
    BaseArrayValue* AtCol(int n);
    BaseArrayValue* AtCol(const char* name);
    // AtCol(n), first replaced by a private copy when shared.
    BaseArrayValue* AtColUnlinked(int n);
    // Column `n` of this table (1-based) as a name; "" outside.
    const char* colName(int n);
    // 1-based number of the named column; 0 when absent.
    int colNumber(const char* name);
    // Replaces column `n` by its integer ('i'), real ('r') or date ('d')
    // array form.
    void convertColumn(int n, VType type);
    // Sets the sorted mark of every column to 0.
    void clearSortFlag();
    // Drops every column and index and starts an empty dictionary.
    void clearData();
    // Adds `b` into `a` in place; divides `a` by `n` in place.
    void sumAction(Value* a, Value* b);
    void meanAction(Value* a, int n);
    // Does nothing.
    void printIndex();

    // ---- the writer lists, set and freed around one command ----
    void initNewColNames(Value* names);
    void initFieldFmt(Value* formats);
    // The column types of the next text read, from the read command's
    // `types` list (an array or collection): a class gives its type code, a
    // string the code of the column class it names (`kColumnClassNames`),
    // anything else 0 (the field is skipped). False, with no
    // list set, when a string names no column class; `refused` then holds
    // it.
    [[nodiscard]] bool initColTypes(Value* types, VunString& refused);
    void freeNewColNames();
    void freeFieldFmt();
    void freeColTypes();
    Array<char*>* getNewColNames() const { return newColNames; }
    Array<char*>* getFieldFmt() const { return fieldFmt; }
    Array<VType>* getColTypes() const { return colTypes; }

    // ---- whole-column and whole-row assignment ----
    using CollectionValue::set_at;
    // Replaces column `n` by the array `v` (numRows elements).
    bool set_at(int n, Value* v) override;
    // Sets row `row` from the named items of `row_items`; with `names`
    // (a string array) every item name must be among them.
    bool set_at_row(int row, CollectionValue* row_items, Value* names);

    // ---- index-assisted reading, filters and uniqueness ----
    // The selection of the rows whose key in the 0-based column compares
    // with `value` by `op` through the column's index; null without an
    // index or an index answer.
    Value* filter(int column0, int op, Value* value);
    // The rows in which every pattern matches some non-empty cell.
    TableValue* filter(VunStringVector& patterns);
    using BaseArrayValue::Unique;
    // The first row of each distinct value of column `column`, in table
    // order (O(n log n) in rows).
    TableValue* Unique(int column);
    // The first row of each distinct combination of the key cells (named
    // by `names`), in table order.
    TableValue* Unique(int count, char** names);
    // The distinct rows, each at its first place.
    TableValue* Unique();
    // The index lookup of the membership test (getIndex).
    ColumnIndex* get_index(int column0);

    // ---- index upkeep: the table tells its indexes of every change ----
    // Rows inserted at 0-based `pos`, `count` of them.
    void indexRowsInserted(int pos, int count);
    // Rows about to be deleted from 0-based `pos`, `count` of them.
    void indexRowsDeleted(int pos, int count);
    // The cell at 0-based (row, column0) changed (row -1: the whole column).
    void indexCellChanged(int row, int column0);
    // The row order changed, or columns moved: every index is rebuilt.
    void indexesReordered();

    // ---- joins ----
    // The join of this (left) table's 1-based `keyColumn` with `right`'s
    // `rightKeyColumn`; `kind` the reserved-word number of the join kind.
    Value* make_join(int keyColumn, TableValue* right, int rightKeyColumn, int kind,
                     CollectionValue* columns, bool unmatchedOnly);

    // ---- formulas and column links ----
    void setNeedrecalc() { needrecalc = 1; }
    bool isInRecalc() const { return inRecalc != 0; }
    bool hasFormulas() const { return formulas != nullptr; }
    // Stores `fn` (one reference) as the formula of cell (row, column).
    void setFormula(int row, int column, Value* fn);
    // Runs the formula of cell (row, column); null when there is none.
    Value* getByFormula(int row, int column);
    // Recomputes every formula when needed; true.
    bool do_recalc();
    // The formulas follow row and column insertions and deletions: cells
    // of deleted rows or columns lose their formulas, later ones are
    // renumbered. `count` negative deletes -count rows/columns at 1-based
    // `from`; positive inserts that many there.
    void shiftFormulaRows(int from, int count);
    void shiftFormulaColumns(int from, int count);
    void setLink(int column, TableValue* table, int otherColumn);
    bool columnIsLinked(int column, TableValue*& table, int& otherColumn);
    void moveColumn(int from, int to);
    // Destroy the index collection; the formula and link collections.
    void releaseIndexes();
    void releaseFormulasAndLinks();
    // Gives `copy` its own formula collection with this table's entries
    // (each function one more reference) and the recalculation flags.
    void copyFormulasTo(TableValue* copy);

    // ---- Value operations ----
    bool isSimple() override;
    bool isArray() override;
    int numInd() override;
    Value* makeCopy() override;
    Value* makeEmpty() override;
    int size(int what, int col) override;
    Value* length() override;
    Value* at(int pos, Interpreter* I) override;
    Value* at(const char* name) override;
    Value* At(Value* index, Interpreter* I) override;
    Value* At(int n, Value** indexes, Interpreter* I) override;
    bool setIndValue(Value* index, Value* v, Interpreter* I) override;
    bool setIndValue(int n, Value** indexes, Value* v, Interpreter* I) override;
    bool deleteIndValue(int n, Value** indexes) override;
    // The counted form with the one index.
    bool deleteIndValue(Value* index) override;
    bool replaceWith(Value* v) override;
    void swap(int i, int j, int rows, BaseArrayValue* other) override;
    // Rearranges the rows: each column moves once by `order`.
    void reorder(const int* order, int n) override;
    Value* Name(const char* pattern, bool flag, Interpreter* I) override;
    int Insert(Value* v, const char* name, int pos, bool replace) override;
    bool Delete(int pos, int count, int rows) override;
    Value* eq(Value* x) override;
    Value* neq(Value* x) override;
    Value* land(Value* x) override;
    Value* lor(Value* x) override;
    Value* in(Value* x) override;
    Value* join(Value* x, int op, CollectionValue* keys, Interpreter* I, bool flag) override;
    Value* append(Value* x) override;
    Value* appendCol(Value* x, const char* name, const char* format) override;
    Value* appendAssign(Value* x, bool replace, Interpreter* I) override;
    Value* appendAssignCol(Value* x, const char* name, const char* format, Interpreter* I) override;
    Value* ForEach(Value* fn, Interpreter* I) override;
    VunString objInfo() override;
    RWStyle default_style() override;
    VunString get_text_file_ext(int style) override;
    VunString getTypePrefix() override;
    VunString getDefName() override;
    VunString getDefFileName() override;
    bool isBinWritable() override;
    // The text reader (io/): see io/textreaders.h for the text forms.
    bool fromText(Interpreter* I, VunIn& in, VunString& name, const char* delimiter, bool several,
                  RWStyle style, bool header) override;
    bool fromTextReg(Interpreter* I, VunIn& in, VunString& name, const char* delimiter,
                     bool several, RWStyle style, bool header) override;
    bool isTextWritable() override;
    Value* asStringValue(Interpreter* I) override;
    Value* asIarrayValue(Interpreter* I) override;
    Value* asRarrayValue(Interpreter* I) override;
    // A matrix of numRows x numCols: cell (r, c) is element r of column c
    // as a real (0 when it gives none).
    Value* asMatrixValue(Interpreter* I) override;
    Value* asSarrayValue(Interpreter* I) override;
    Value* asLarrayValue(Interpreter* I) override;
    Value* asCollectionValue(Interpreter* I) override;
    Value* asArrayValue_(Interpreter* I) override;
    Value* asArrayValue(Interpreter* I, VType element) override;
    Value* asTableValue(Interpreter* I) override;
    // Creates the SQL table `name` on the current database with a column
    // per column of this table and inserts every row; the new dbtable
    // value, or null after a message. Runs through `TableSqlExporter`.
    Value* asDBTableValue(char* name, Interpreter* I) override;
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    void appendNull() override;
    bool InsertFrom(BaseArrayValue* source, int sourcePos, int at) override;
    // A new table like this one (makeEmpty: the kinds and names of its
    // columns) holding the rows at the 0-based `rows` in that order (-1: a
    // row of nulls), one gather per column (count 0); null when a column
    // refuses. The same as InsertFrom row by row, in O(rows x columns).
    TableValue* gatherRows(const int* rows, int n);
    bool rename(int i, const char* name) override;
    // "0 headers, <columns> arrays[<rows>]".
    VunString asShortString(char* format) override;
    // "{ ", each column as "name=" and its own asString(format, format2),
    // separated by `format2` ("," when null or empty), " }".
    VunString asString(const char* format, const char* format2) override;
    // show with the empty name, null format and separator, header off.
    void print() override;
    bool write(VunOut& out, const char* name, const char* format, const char* separator,
               bool header, RWStyle style) override;

private:
    // The counted reads: one index, and a row and a column selector.
    Value* readCounted(Value* index, Interpreter* I);
    Value* readTwo(int n, Value** indexes, Interpreter* I);
    bool assignTwo(int n, Value** indexes, Value* v, Interpreter* I);
    bool deleteTwo(Value* rows, Value* cols);
    bool deleteByFunction(Value* fn);
    // The 1-based place in `row` of the item for column `i`: the item
    // named like the column, else the item at place `i`.
    int rowPosition(BaseArrayValue* row, int i);
    // A column added under `name` at 0-based `pos`, copied when shared.
    bool addOwnedColumn(Value* column, const char* name, int pos);

    ColumnProperties* columnProperties = nullptr;  // links to other tables' columns
    TableIndexes* indexes = nullptr;               // column indexes
    TTablefuncCollection* formulas = nullptr;      // cell formulas
    unsigned char needrecalc = 1;                  // formulas must be recomputed
    unsigned char inRecalc = 0;                    // a recalculation is running
    Array<char*>* newColNames = nullptr;           // pending output names (owned)
    Array<char*>* fieldFmt = nullptr;              // per-column field formats (owned)
    Array<VType>* colTypes = nullptr;              // per-column types for the reader
};

// The CSV field text of `text`: quoted, with its double quotes doubled,
// when it contains `delimiter`, a line feed, a carriage return or (with
// `quotes`) a double quote; unchanged otherwise. The display of a table
// turns `quotes` off: no reader takes the screen's text back.
VunString escapeForCsv(const char* text, const char* delimiter, bool quotes = true);
// The type of the elements `column` holds, which values stored in it are
// converted to: VTInteger, VTReal, VTString and VTLogical for the typed
// arrays, the element type of a general array; VTUnknown when the column
// takes any value (a general array without element type, any other value).
VType columnElementType(Value* column);
// Whether `format` fits the element type of `column` (see validFormat);
// `corrected`, when not null, may receive the format fixed for 64-bit
// integers.
bool validFormatOfColumn(const char* format, Value* column, char* corrected);
// The integer and real class formats ("%d" and "%f" when none or refused).
void getFormats(VunString& intFormat, VunString& realFormat, Interpreter* I);

// While one lives, the text writers of tables (CSV, text, column and data
// forms) put down each real whose format is the real class's default in its
// shortest exact text (`roundTripText`), so that a table written to a file
// reads back equal to the one written; a format the user set is obeyed.
// The write and edit commands open one around what they write to a file;
// the screen keeps the display format.
class ExactRealsScope {
public:
    ExactRealsScope();
    ~ExactRealsScope();
    ExactRealsScope(const ExactRealsScope&) = delete;
    ExactRealsScope& operator=(const ExactRealsScope&) = delete;
};
// True while an ExactRealsScope lives.
bool exactRealsOn();
// True while one lives and the real class's format is the default ("%f",
// or none): the writers then use the exact texts. Looks the class up: ask
// once per write, not per cell.
bool exactReals();
// The text of the cell value `cell` in a file form: a real in its exact
// text when `exact` is set, anything else its `asString` with `format`.
VunString fileCellText(Value* cell, const char* format, bool exact);
