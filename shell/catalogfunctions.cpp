// The global built-in functions as one registration table, in the order the
// catalogue registers them: data, text, system and mathematics functions,
// the functions declared with options, the empty folder "math" and the
// minimiser.
#include "shell/catalogue.h"

#include "base/vtype.h"
#include "values/values.h"

namespace {

using cat::kExact;
using cat::kObjects;
using cat::kStrict;

// Both template attributes that differ from a constructor's first template.
constexpr unsigned kExactStrict = kExact | kStrict;
// Flag bit of a callable that takes a here-document after "<<".
constexpr unsigned kFlagHereDocument = 0x200;

// A global function `name`, with its first template `first` and `handler`
// when the constructor gets one (null: made without templates).
constexpr CatEntry fn(const char* name, const char* first = nullptr,
                      const char* handler = nullptr, unsigned bits = 0,
                      ShellRef ref = ShellRef::None) {
    // Slots are filled by position, so the order has to match the members of `CatEntry`; the null
    // in fourth place is the slot that `words` uses for its numbers. `fn("Blob", "_s", "fBlob")`
    // therefore carries a function and its first template in a single row, while `fn("Type")`
    // leaves text and handler null and takes its templates from the `tpl` rows below it. `Putenv`
    // combines both ways: one template here and a second in the next row. A caller that needs only
    // `ref`, such as `ExecSql`, has to spell out the defaults before it.
    return {CatOp::Function, name, first, nullptr, handler, bits, ref};
}

// A function made from the declaration `text`; `name` is its first word.
constexpr CatEntry declared(const char* name, const char* text) {
    // The name is given apart from the declaration, so the two must be kept in step by hand:
    // `"Split"` goes with `"Split {exact=no skipEmptyEnds=no field=0}"`. The text shares the slot
    // that holds the first template in an `fn` row, and `CatOp::DeclaredFunction` is what marks it
    // as a declaration. No handler is set here; the handlers of such a function come with the
    // template rows that follow it.
    return {CatOp::DeclaredFunction, name, text};
}

// One more template for the function whose row stands nearest above. The row doesn't say which
// function that is, so moving it past another `fn` or `declared` row hands the template to that
// other function. Several templates may share a handler, as the three of `Corr` and `Rmsd` style
// rows do with `fCorr` or `fRmsd_R`, and the handler then has to cope with each of those argument
// lists.
constexpr CatEntry tpl(const char* text, const char* handler, unsigned bits = 0) {
    // The name slot is null because a template has none of its own. `bits` lands in the same slot
    // as the bits of `fn` and `flags`, but here it holds template attributes: `tpl("N_array",
    // "fUnique_N", kExact)` marks that single template and leaves the other two of `Unique` at 0.
    return {CatOp::Template, nullptr, text, nullptr, handler, bits};
}

// Local reserved words: blank-separated `words` with the blank-separated
// `numbers` in the same order.
constexpr CatEntry words(const char* words, const char* numbers) {
    // The word list travels in the name slot and the numbers in the fourth, with the text slot
    // null between them. Pairing is by position, so both lists need the same length: for `Join`,
    // `inner` is 485, `left` 482 and the seventh word, `distance`, 476. A word that recurs under
    // several functions keeps its number, as `full` does with 443 in `Type`, `Join` and
    // `Distance`; a new row should reuse the number already in use. A list belongs above any
    // template that names one of its words, such as `[w_=inner]`.
    return {CatOp::LocalWords, words, nullptr, numbers};
}

// An option with its default value, attached like a template to the function above. The name needs
// to be unique only within that function: `Min` and `Max` each have their own `index`, and
// `delimiter` is a regular expression for `Split` but a string for `Field`. The value normally
// comes from one of the small makers below; kinds without a maker, the typed null of `compare` and
// the preference of `method`, are written out as braces in the row.
constexpr CatEntry option(const char* name, CatValue value) {
    CatEntry entry{CatOp::Option, name};
    // Setting the member by name leaves the slots for text, numbers, handler, bits and reference
    // at their defaults, so they needn't be listed just to reach `value`. Changing a local object
    // like this is allowed in a constant expression since C++14, so the rows can still be built at
    // compile time.
    entry.value = value;
    return entry;
}

// The path goes in the name slot, and the row applies to the function above it. That is why
// `date.options.part` is written three times, once each for `DatePart`, `DateAdd` and `DateDiff`,
// whose templates all take a `p_part` argument. A further function with such an argument would
// need a row of its own.
constexpr CatEntry searchPath(const char* paths) { return {CatOp::SearchPath, paths}; }

// Flag bits for the whole callable, as opposed to the attributes of one template passed to `tpl`.
// Both are plain unsigned numbers, so the compiler won't notice a template attribute such as
// `kExact` passed here by mistake. Flags that belong together are joined in one row, as
// `kFlagKeepSelections | kFlagNullFirstArgRuns` is for `Type`.
constexpr CatEntry flags(unsigned bits) {
    // Four nulls step over name, text, numbers and handler to reach the bits slot.
    // `flags(kFlagHereDocument)` gives a row with 0x200 there and nothing else but its operation,
    // so it too depends on standing below the right function, in that case `ExecSql`.
    return {CatOp::Flags, nullptr, nullptr, nullptr, nullptr, bits};
}

// A truth value shares the integer slot, stored as 1 or 0, so `logical(false)` and `integer(0)`
// differ in nothing but their kind. Code that reads a value has to look at the kind first.
constexpr CatValue logical(bool value) { return {CatValueKind::Logical, value ? 1 : 0}; }
// The second slot holds the number, as in `integer(7)` for the `window` of `Smooth`. A typed null
// puts its type code in the same slot, which is another reason to read it by kind.
constexpr CatValue integer(long long value) { return {CatValueKind::Integer, value}; }
// The 0 steps over the integer slot. Without it the double would be aimed at that slot, and brace
// initialisation rejects such a narrowing conversion, so the slip can't compile. `real(1e-10)` for
// `tolgrad` becomes integer part 0 and real part 1e-10.
constexpr CatValue real(double value) { return {CatValueKind::Real, 0, value}; }
// Both number slots are filled with 0 to reach the text. In `str("\\s+")` the C++ escape leaves
// three characters, a backslash, `s` and `+`; the kind stays String, although `Split` gives the
// same text as a Regexp.
constexpr CatValue str(const char* text) { return {CatValueKind::String, 0, 0, text}; }
// Has the same layout as `str`, so the kind alone records that the text is a pattern. The default
// delimiter of `Split`, `\s+`, matches a run of one or more blanks, so with it two blanks in a row
// count as one separator.
constexpr CatValue regexp(const char* text) { return {CatValueKind::Regexp, 0, 0, text}; }

// Every template of these functions is made with the same attributes, so
// their rows spell only the text and the handler.
constexpr CatEntry es(const char* text, const char* handler) {
    // Delegates to `tpl`, so the slot layout is spelled in one place, and fixes the attributes to
    // `kExact | kStrict`. Writing `es` instead of `tpl` is thus a choice about matching and not
    // mere shorthand: in `Mean` the template `M_` carries both bits, while `M_ [w_=all]` just
    // below carries neither. A template that needs a single attribute, like `s_ _substring` of
    // `Index` with `kExact`, has to go through `tpl`.
    return tpl(text, handler, kExactStrict);
}

// A flat list read as runs: a function row opens a run, and the templates, words, options, paths
// and flags after it belong to that function until the next one opens. `fn("Log")` is followed by
// seven templates, from `r_` to `M_ r_base`, and the run ends at `fn("Tan")`. Several rows may
// share a source line, as for `Acos`, but each is still a separate entry. A new function therefore
// goes between two runs, never inside one. The array is `constexpr`, so each row must be a
// constant expression, and the table is complete before any dynamic initialisation starts.
constexpr CatEntry kFunctions[] = {
    // ---- data, names and text (first part) ----
    fn("Ord", "", nullptr, cat::kAlwaysMade),
    fn("Blob", "_s", "fBlob"),
    fn("RaiseError", "[s_message='']", "fRaiseError"),
    fn("Serialize", "_value", "fSerialize"),
    flags(kFlagNullFirstArgRuns),
    fn("Unserialize", "s_buffer", "fUnserialize"),
    fn("Type"),
    words("full", "443"),
    tpl("_obj [i_level=1]", "fType"),
    tpl("_obj w_=full", "fType_full"),
    flags(kFlagKeepSelections | kFlagNullFirstArgRuns),

    declared("Match", "Match {global=no all=no}"),
    words("max", "475"),
    tpl("s_ s_find [i_field=0] [i_offset=1]", "fMatch", kObjects),
    tpl("S_ s_find [i_field=0] [i_offset=1]", "fMatch_S", kObjects),
    tpl("s_ s_find I_field [i_offset=1]", "fMatch", kObjects),
    tpl("S_ s_find I_field [i_offset=1]", "fMatch_S", kObjects),
    tpl("w_=max M_weights", "fMatch_graph", kObjects),

    declared("Replace", "Replace {global=yes exact=no}"),
    es("s_ s_find s_replace [i_field=0] [i_offset=1] [i_returnField=0]", "fReplace"),
    es("s_ s_find f_replace [i_field=0] [i_offset=1] [i_returnField=0]", "fReplace"),
    es("s_ s_find f_replace I_field [i_offset=1] [i_returnField=0]", "fReplace"),
    es("S_ s_find s_replace [i_field=0] [i_offset=1] [i_returnField=0]", "fReplace_Sss"),
    es("S_ s_find f_replace [i_field=0] [i_offset=1] [i_returnField=0]", "fReplace_Sss"),
    es("s_ S_find S_replace [i_field=0] [i_offset=1] [i_returnField=0]", "fReplace_sSS"),

    fn("Nof", "_object [_element]", "fNof_"),
    fn("Object2ID", "_object", "fObject2ID"),
    fn("ID2Object", "s_id", "fID2Object"),
    fn("Length", "", "fLength_"),
    fn("Size", "", "fSize_"),
    fn("Insert"),
    tpl("_list _value [s_name=''] [i_pos=0]", "fInsert"),
    tpl("T_ _col [s_name=''] [i_pos=0]", "fInsert_T"),
    fn("Unique"),
    tpl("", "fUnique_ncols"),
    tpl("N_array", "fUnique_N", kExact),
    tpl("T_", "fUnique_T"),
    fn("Concat"),
    tpl("", "fConcat"),
    option("separator", str("")),
    fn("Regexp", "s_string [s_flags='']", "fRegex"),
    fn("Sort"),
    words("number unique reverse icase", "412 413 414 486"),
    tpl("", "fSort"),
    tpl("_array [w_] [w_] [w_]", "fSort"),
    option("compare", {CatValueKind::TypedNull, VTFunction}),

    // ---- random numbers ----
    fn("Random"),
    es("", "fRandom_"),
    es("i_", "fRandom_i"),
    es("r_prob [l_of=yes]", "fRandom_rl"),
    es("r_prob l_of i_n", "fRandom_rl"),
    es("i_from i_to", "fRandom_ii"),
    es("r_from r_to", "fRandom_rr"),
    es("r_from r_to i_n", "fRandom_rri"),
    es("i_from i_to i_n", "fRandom_iii"),
    es("I_freq i_n", "fRandom_freq"),
    es("R_freq i_n", "fRandom_freq"),
    es("r_from r_to i_nRows i_nColumns", "fRandom_rrii"),
    es("i_from i_to i_nRows i_nColumns", "fRandom_rrii"),
    fn("Shuffle"),
    es("N_array", "fShuffle_N"),
    es("l_", "fShuffle_N"),
    es("T_", "fShuffle_N"),
    es("s_", "fShuffle_s"),
    es("s_ i_n", "fShuffle_si"),

    // ---- environment ----
    fn("Getenv", "s_env", "fGetenv"),
    fn("Putenv", "s_env", "fPutenv"),
    tpl("s_name _value", "fPutenv_ss"),
    fn("Existenv", "s_env", "fExistsenv"),

    // ---- extremes and order statistics ----
    fn("Min"),
    tpl("", "fMin"),
    tpl("_array", "fMin"),
    tpl("M_", "fMin"),
    tpl("_groupColumn _dataColumn [s_groupName='Key'] [s_dataName='Min']", "fMin_T"),
    es("i_ i_", "fMin"),
    es("r_ r_", "fMin"),
    tpl("{I_array|R_array} r_min", "fMin"),
    option("index", logical(false)),
    fn("Max"),
    tpl("", "fMax"),
    tpl("_array", "fMax"),
    tpl("M_", "fMax"),
    tpl("_groupColumn _dataColumn [s_groupName='Key'] [s_dataName='Max']", "fMax_T"),
    es("i_ i_", "fMax"),
    es("r_ r_", "fMax"),
    tpl("{I_array|R_array} r_max", "fMax"),
    option("index", logical(false)),
    fn("Quantile", "{R_|I_} i_position", "fQuantile"),
    fn("Percentile", "{R_|I_} r_percent", "fPercentile"),
    fn("Median", "{R_|I_}", "fMedian"),

    // ---- system, search and text ----
    fn("Unix", "s_cmd [l_redirectStderr=no]", "fUnix", 0, ShellRef::UnixFunction),
    fn("Index"),
    words("regexp binary", "433 459"),
    tpl("", "fIndex_"),
    tpl("N_array _value [w_]", "fIndex_N_"),
    tpl("s_ _substring", "fIndex_ss", kExact),
    tpl("s_ _substring w_=regexp", "fIndex_ssr", kExact),
    tpl("S_ _substring w_=regexp", "fIndex_Ssr", kExact),
    flags(kFlagKeepSelections),

    declared("Split", "Split {exact=no skipEmptyEnds=no field=0}"),
    option("delimiter", regexp("\\s+")),
    tpl("N_array i_blockSize", "fSplit_Ni"),
    tpl("s_ [s_delimiter]", "fSplit_ssw"),
    tpl("s_ i_blockSize", "fSplit_si"),

    fn("Equal"),
    words("array", "478"),
    tpl("_a _b", "fEqual"),
    tpl("w_=array N_a _b", "fEqual_N"),
    tpl("w_=array N_a N_b", "fEqual_N"),
    fn("Align"),
    tpl("_split1 _split2", "fAlign_splits"),
    fn("Name"),
    tpl("", "fName"),
    tpl("_collection i_field", "fName_i"),
    fn("Find"),
    tpl("T_ s_", "fFind_ts"),
    tpl("R_array r_value", "fFind_Rr"),
    tpl("I_array i_value", "fFind_Ii"),
    tpl("s_ s_find [i_field=0] [i_offset=1]", "fFind_ss"),
    tpl("s_ s_find I_field [i_offset=1]", "fFind_ss"),
    tpl("B_fromTable s_toTable", "fSlideSearch"),
    tpl("B_fromTable s_toTable s_fields", "fSlideSearch"),
    tpl("B_fromTable s_toTable s_fields s_relationName", "fSlideSearch"),
    option("local", logical(false)),
    fn("Join"),
    words("inner left right full row column distance", "485 482 483 443 480 481 476"),
    tpl("_col _col [w_=inner] [_columns]", "fJoin"),
    tpl("M_ [w_=row]", "fJoin_M"),
    tpl("Y_arrayOfArrays", "fJoin_Y"),
    fn("Eval", "", "fEval"),
    fn("Crypt"),
    words("GOSTOFB simple", "472 404"),
    tpl("", "fCryptFI"),
    tpl("s_ [w_=simple]", "fCrypt"),
    tpl("s_ s_key [w_=simple]", "fCrypt"),
    fn("Decrypt"),
    words("GOSTOFB simple", "472 404"),
    tpl("s_ s_key [w_=simple]", "fDecrypt"),
    fn("Test", "", "fTest"),
    fn("Transform"),
    words("toHex fromHex oem2ansi ansi2oem money2string toBase64 fromBase64 fromHtml fromXml "
          "compress decompress",
          "446 447 448 449 454 456 457 462 463 488 489"),
    tpl("w_=toHex {s_|S_|L_}", "fTRANSDataToHex"),
    tpl("w_=fromHex {s_|S_}", "fTRANSHexToData"),
    tpl("w_=toBase64 {s_|S_}", "fTRANSstrTObase64"),
    tpl("w_=fromBase64 {s_|S_}", "fTRANSbase64TOstr"),
    tpl("w_=compress s_ i_itemSize", "fTRANScompress"),
    tpl("w_=decompress s_compressed i_itemSize i_nofItems", "fTRANSdecompress"),

    // ---- dates and databases ----
    fn("DatePart"),
    tpl("d_date p_part", "fDatePart"),
    searchPath("date.options.part"),
    fn("DateAdd"),
    tpl("d_date i_increment p_part", "fDateAdd"),
    searchPath("date.options.part"),
    fn("DateDiff"),
    tpl("d_from d_to p_part", "fDateDiff"),
    searchPath("date.options.part"),
    fn("ReopenTable"),
    tpl("B_table", "fReopenTable"),
    fn("ExecSql", nullptr, nullptr, 0, ShellRef::ExecSqlFunction),
    tpl("s_query [l_runInThread=no] [D_db]", "fExecSQL"),
    tpl("s_query f_function [D_db]", "fExecSQL"),
    flags(kFlagHereDocument),

    // ---- elementary functions ----
    fn("Acos"), tpl("r_", "fAcos_r"), tpl("R_", "fAcos_R"),
    fn("Cos"), tpl("r_", "fCos_r"), tpl("R_", "fCos_R"),
    fn("Asin"), tpl("r_", "fAsin_r"), tpl("R_", "fAsin_R"),
    fn("Sin"), tpl("r_", "fSin_r"), tpl("R_", "fSin_R"),
    fn("Acosh"), tpl("r_", "fAcosh_r"), tpl("R_", "fAcosh_R"),
    fn("Asinh"), tpl("r_", "fAsinh_r"), tpl("R_", "fAsinh_R"),
    fn("Atan"), tpl("r_", "fAtan_r"), tpl("R_", "fAtan_R"),
    fn("Atan2"), tpl("r_x r_y", "fAtan2_r"), tpl("R_x R_y", "fAtan2_R"),
    fn("Atanh"), tpl("r_", "fAtanh_r"), tpl("R_", "fAtanh_R"),
    fn("Cosh"), tpl("r_", "fCosh_r"), tpl("R_", "fCosh_R"),
    fn("Exp"), tpl("r_", "fExp_r"), tpl("R_", "fExp_R"), tpl("M_", "fExp_M"),
    fn("Corr"), tpl("R_ R_", "fCorr"), tpl("R_ R_ R_w", "fCorr"),
    fn("Disgeo"), tpl("M_", "fDisgeo"),
    fn("Log"),
    tpl("r_", "fLog_r"),
    tpl("r_ r_base", "fLog_rr"),
    tpl("R_", "fLog_R"),
    tpl("R_ r_base", "fLog_Rr"),
    tpl("R_ i_base", "fLog_Rr"),
    tpl("M_", "fLog_M"),
    tpl("M_ r_base", "fLog_Mr"),
    fn("Tan"), tpl("r_", "fTan_r"), tpl("R_", "fTan_R"),
    fn("Tanh"), tpl("r_", "fTanh_r"), tpl("R_", "fTanh_R"),

    // ---- geometry and special functions ----
    fn("Augment"),
    tpl("R_transformation", "fAugment_R"),
    tpl("R_cell", "fAugment_R"),
    tpl("R_xyz", "fAugment_R"),
    tpl("M_xyz", "fAugment_M"),
    fn("Axis"), tpl("R_transformation", "fAxis_R"), tpl("M_rotation", "fAxis_M"),
    fn("Boltzmann"), tpl("", "fBoltzmann"),
    fn("GammaLn"), tpl("r_a", "fSFGammaLn"),
    fn("Gamma"), tpl("r_a", "fSFGamma"),
    fn("GammaInc"), tpl("r_a r_x", "fSFGammaIncompl"),
    fn("BetaLn"), tpl("r_a r_b", "fSFBetaLn"),
    fn("Beta"), tpl("r_a r_b", "fSFBeta"),
    fn("BetaInc"), tpl("r_a r_b r_x", "fSFBetaIncompl"),
    fn("Ceil"),
    tpl("r_", "fCeil_r"),
    tpl("r_ r_base", "fCeil_rr"),
    tpl("R_", "fCeil_R"),
    tpl("R_ r_base", "fCeil_Rr"),
    fn("Floor"),
    tpl("r_", "fFloor_r"),
    tpl("r_ r_base", "fFloor_rr"),
    tpl("R_", "fFloor_R"),
    tpl("R_ r_base", "fFloor_Rr"),
    fn("Mod"),
    es("i_", "fMod_i"),
    es("i_ i_divider", "fMod_i"),
    es("r_", "fMod_r"),
    es("r_ r_divider", "fMod_r"),
    es("I_", "fMod_I"),
    es("I_ i_divider", "fMod_I"),
    es("R_", "fMod_R"),
    es("R_ r_divider", "fMod_R"),
    fn("Remainder"),
    es("i_ [i_divider]", "fRemainder_i"),
    es("r_ [r_divider]", "fRemainder_r"),
    es("I_ [i_divider]", "fRemainder_I"),
    es("R_ [r_divider]", "fRemainder_R"),
    fn("Tensor"), tpl("M_", "fTensor_M"),

    // ---- distances, norms and curves ----
    fn("Distance"),
    words("L1 L2 tanimoto full", "491 492 495 443"),
    tpl("w_=full N_objects", "fDistance_full"),
    tpl("L_v", "fDistance_L"),
    tpl("I_v1 I_v2 [w_=L2]", "fDistance_II"),
    tpl("R_v1 R_v2 [w_=L2]", "fDistance_RR"),
    tpl("M_xyz", "fDistance_M"),
    tpl("M_xyz1 M_xyz2", "fDistance_MM"),
    tpl("{L_v1|l_v1} {L_v2|l_v2} [w_=tanimoto]", "fDistance_LL"),
    tpl("s_v1 s_v2", "fDistance_ss"),
    tpl("siv_v1 siv_v2 [w_=L2]", "fDistance_siv"),
    tpl("srv_v1 srv_v2 [w_=L2]", "fDistance_srv"),
    fn("Norm"),
    words("L1 L2 range rmsd", "491 492 493 494"),
    tpl("{R_v|I_v} [w_=range]", "fNorm_R"),
    tpl("{R_v|I_v} [s_type]", "fNorm_R"),
    tpl("{srv_v|siv_v} [w_=L2]", "fNorm_sv"),
    fn("Normalize"),
    tpl("{R_v|I_v|M_v} [s_type='range']", "fNormalize_R"),
    tpl("R_v s_type r_center", "fNormalize_Rcenter"),
    fn("Smooth"),
    tpl("R_ [i_window]", "fSmooth_R_Ri"),
    tpl("R_ R_weight", "fSmooth_RR"),
    tpl("M_ [r_r=3.] [r_yScale=1.]", "fSmooth_Mr"),
    option("window", integer(7)),
    fn("Angle"), tpl("R_v1 R_v2", "fAngle_RR"), tpl("R_p1 R_p2 R_p3", "fAngle_RRR"),
    fn("Histogram"),
    es("I_", "fHistogram_I"),
    es("R_ i_nCells", "fHistogram_Ri"),
    es("R_ r_cellSize", "fHistogram_Rr"),
    es("R_ r_from r_to r_cellSize", "fHistogram_Rrrr"),
    es("R_ R_cellRuler", "fHistogram_RR"),
    fn("Integral"), tpl("R_ r_x", "fIntegral_Rr"), tpl("R_y R_x", "fIntegral_RR"),
    fn("LinearFit"), tpl("R_x R_y", "fLinearFit_RR"), tpl("R_x R_y R_w", "fLinearFit_RRR"),
    fn("Pi"), tpl("", "fPi"),
    fn("Rmsd"),
    words("row column all", "480 481 403"),
    tpl("I_", "fRmsd_I"),
    tpl("R_", "fRmsd_R"),
    tpl("R_ R_w", "fRmsd_R"),
    tpl("M_ [w_=all]", "fRmsd_M"),
    fn("Rot"), tpl("R_", "fRot_R"), tpl("R_ r_", "fRot_Rr"), tpl("R_ R_ r_", "fRot_RRr"),
    fn("Sign"),
    es("i_", "fSign_i"),
    es("r_", "fSign_r"),
    es("I_", "fSign_I"),
    es("R_", "fSign_R"),
    fn("Sinh"), tpl("r_", "fSinh_r"), tpl("R_", "fSinh_R"),
    fn("Sqrt"), tpl("r_", "fSqrt_r"), tpl("R_", "fSqrt_R"), tpl("M_", "fSqrt_M"),
    fn("Square"), tpl("r_", "fSquare_r"), tpl("R_", "fSquare_R"), tpl("M_", "fSquare_M"),
    fn("Trans"), tpl("R_transformation", "fTrans_R"),
    fn("Vector"), tpl("R_v1 R_v2", "fVector_RR"), tpl("M_", "fVector_M"),
    fn("Score"), tpl("R_v1 R_v2", "fScore_RR"),

    // ---- help, file names, case, money ----
    fn("Help"), tpl("", "fHelp"),
    fn("Extension"),
    words("dot", "402"),
    tpl("s_ [w_dot]", "fExtension_s"),
    tpl("S_ [w_dot]", "fExtension_S"),
    // Only the attributes of the "i_" template tell these two apart: a real
    // argument finds no template of `Tolower` but matches that of `Toupper`.
    fn("Tolower"),
    es("i_", "fTolower_i"),
    tpl("s_ [i_index]", "fTolower_s"),
    tpl("S_ [i_index]", "fTolower_S"),
    fn("Toupper"),
    tpl("i_", "fToupper_i"),
    tpl("s_ [i_index]", "fToupper_s"),
    tpl("S_ [i_index]", "fToupper_S"),
    fn("Path"), tpl("s_", "fPath_s"),
    fn("Volume"), tpl("r_radius", "fVolume_r"), tpl("R_", "fVolume_R"),
    fn("Money"), tpl("r_ [s_format='$%.m']", "fMoney"),

    // ---- linear algebra and distributions ----
    fn("Transpose"), tpl("M_", "fTranspose_M"), tpl("R_", "fTranspose_R"),
    fn("Trace"), tpl("M_", "fTrace_M"),
    fn("Det"), tpl("M_", "fDet_M"),
    fn("Eigen"), tpl("", "fEigen"),
    fn("Erfc"),
    words("reverse", "414"),
    tpl("r_ [w_]", "fErfc_r"),
    tpl("R_ [w_]", "fErfc_R"),
    fn("Gauss"), tpl("", "fGaussDistribution"), tpl("i_n", "fGaussDistribution"),
    fn("Power"), tpl("I_", "fPower_I"), tpl("_base _exp", "fPower"),

    // ---- fields, grouping and sums ----
    fn("Field"),
    tpl("s_ {i_field|I_field} [s_delimiter='']", "fField_s"),
    tpl("S_ {i_field|I_field} [s_delimiter='']", "fField_S"),
    tpl("s_str s_start {i_field|I_field} [s_delimiter='']", "fField_s"),
    tpl("S_str s_start {i_field|I_field} [s_delimiter='']", "fField_S"),
    option("delimiter", str("\\s+")),
    fn("Abs"), tpl("", "fAbs"),

    declared("Group", "Group {separator=','}"),
    tpl("T_ _groupBy [_targetColumns] [_funcs] [S_targetNames]", "fGroup"),

    fn("Count"),
    tpl("_groupBy [s_keyName='Key'] [s_dataName='Count']", "fCount_T"),
    es("i_to", "fCount"),
    es("i_from i_to", "fCount"),
    es("i_from i_to i_step", "fCount"),
    fn("Mean"),
    words("row column all", "480 481 403"),
    tpl("_x _group [S_names]", "fMean_T"),
    es("R_", "fMean_R"),
    es("R_ R_w", "fMean_R"),
    es("I_", "fMean"),
    es("M_", "fMean"),
    tpl("M_ [w_=all]", "fMean_M"),
    fn("Sum"),
    tpl("", "fSum"),
    tpl("_groupBy _datacol [s_keyName='Key'] [s_dataName='Sum']", "fSum_T"),
    tpl("S_ [s_delimiter=' ']", "fSum"),

    // ---- text, time and the console ----
    fn("Indexx"), tpl("s_ s_find [_len]", "fIndexx"),
    fn("Time"),
    words("string", "434"),
    tpl("", "fTime"),
    tpl("w_=string", "fTimeS"),
    fn("Trim"),
    words("all left right", "403 482 483"),
    tpl("I_ i_min i_max", "fTrim_IRM"),
    tpl("R_ r_min r_max", "fTrim_IRM"),
    tpl("R_ r_percentile", "fTrim_IRM"),
    tpl("M_ r_min r_max", "fTrim_IRM"),
    tpl("s_ [w_=all]", "fTrim_sS"),
    tpl("s_ i_maxLength", "fTrim_sS"),
    tpl("S_ i_maxLength", "fTrim_sS"),
    tpl("S_ [w_=all]", "fTrim_sS"),

    // The word "simple" comes after the templates: none of them names it as
    // a default, and "[w_simple]" takes any reserved word.
    declared("Ask", "Ask {only=no password=no}"),
    es("s_", "fAsk"),
    tpl("s_ {i_default|r_default|l_default}", "fAsk"),
    tpl("s_ S_answers [s_default='']", "fAsk"),
    tpl("s_ s_default [w_simple]", "fAsk"),
    words("simple", "404"),

    fn("Version"), tpl("", "fVersion"),
    fn("SendMail"),
    words("attach file buffer", "451 450 441"),
    tpl("s_server s_from s_to s_subject S_body", "fSendMail"),
    tpl("s_server s_from s_to s_subject s_message", "fSendMail"),
    tpl("s_server s_from s_to s_subject s_filename w_=attach w_=file", "fSendMail"),
    tpl("s_server s_from s_to s_subject s_buffer w_=attach w_=buffer", "fSendMail"),
    tpl("s_server c_header s_body c_attachments", "fSendMailEx"),
    tpl("s_server s_user s_pwd c_header s_body c_attachments", "fSendMailEx"),
    fn("Comp", "_A _B [f_compare]", "fComp"),
    fn("Complement", "I_ i_to [i_from=1]", "fComplement"),

    // ---- the folder "math", the minimiser, the console ----
    {CatOp::Folder, "math"},
    // Inserted first, like every function here, so that its search path
    // "Minimize.options.method" finds its own option through the global
    // table.
    fn("Minimize"),
    tpl("f_function [i_n=1] [R_start]", "fMinimize", kObjects),
    tpl("f_function f_gradient [i_n=1] [R_start]", "fMinimize", kObjects),
    option("method", {CatValueKind::Preference, 0, 0, "auto|gradient|newton|simplex", 13}),
    option("mncalls", integer(100)),
    option("tolgrad", real(1e-10)),
    option("printIterations", logical(false)),
    searchPath("Minimize.options.method"),
    {CatOp::Reorder},
    fn("CloseConsole", "", "fCloseConsole"),
};

}  // namespace

// The outside access to `kFunctions`, which has internal linkage. In contrast to the commands,
// whose steps pass through a pack first, the rows here are finished `CatEntry` values and are
// handed over as they stand. The array has static storage, so the table stays usable until the
// program ends, and repeated calls describe the same rows.
CatTable functionCatalogue() {
    // The count is the byte size of the array divided by that of one entry, so it follows the rows
    // without a number to maintain. This works because `kFunctions` is a real array at this point;
    // applied to a pointer, the same division would give a meaningless count. The cast turns the
    // unsigned `sizeof` result into the `int` passed as the count.
    return {kFunctions, static_cast<int>(sizeof kFunctions / sizeof kFunctions[0])};
}
