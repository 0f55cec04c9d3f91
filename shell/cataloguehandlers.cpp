// The handlers of the built-in catalogue, bound by name. The catalogue
// tables name every handler; only those listed here exist in the program,
// and a template whose handler is missing is left out of its callable.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "builtins/argbuiltins.h"
#include "builtins/arraybuiltins.h"
#include "builtins/collectionbuiltins.h"
#include "builtins/constructorbuiltins.h"
#include "builtins/containerbuiltins.h"
#include "builtins/datebuiltins.h"
#include "builtins/distbuiltins.h"
#include "builtins/groupbuiltins.h"
#include "builtins/infintbuiltins.h"
#include "builtins/joinbuiltins.h"
#include "builtins/logicalbuiltins.h"
#include "builtins/matrixbuiltins.h"
#include "builtins/objectbuiltins.h"
#include "builtins/sparsebuiltins.h"
#include "builtins/statbuiltins.h"
#include "builtins/systembuiltins.h"
#include "builtins/tablebuiltins.h"
#include "shell/catalogue.h"
#include "shell/commands.h"
#include "shell/sortcommand.h"
#include "values/vunobjects.h"

namespace {

struct HandlerBinding {
    const char* name;
    BuiltinHandler handler;
};

// Sorted by name in byte order (checked at compile time below), so that a
// look-up is a binary search.
constexpr HandlerBinding kHandlers[] = {
    {"InitRandomSeedOnChange", InitRandomSeedOnChange},
    {"cmdClear", cmdClear},
    {"cmdConnect", cmdConnect},
    {"cmdDelete_ind", cmdDelete_ind},
    {"cmdDisable", cmdDisable},
    {"cmdDisconnect", cmdDisconnect},
    {"cmdEdit", cmdEdit},
    {"cmdEnable", cmdEnable},
    {"cmdHelp", cmdHelp},
    {"cmdHistory", cmdHistory},
    {"cmdList", cmdList},
    {"cmdListClassTree", cmdListClassTree},
    {"cmdListObjects", cmdListObjects},
    {"cmdMakeIndex", cmdMakeIndex},
    {"cmdMakeLink", cmdMakeLink},
    {"cmdMkdir", cmdMkdir},
    {"cmdPause", cmdPause},
    {"cmdPrint", cmdPrint},
    {"cmdQuit", cmdQuit},
    {"cmdReadBinary", cmdReadBinary},
    {"cmdReadText", cmdReadText},
    {"cmdRegister", cmdRegister},
    {"cmdRename", cmdRename},
    {"cmdSetDir", cmdSetDir},
    {"cmdShow", cmdShow},
    {"cmdShowClass", cmdShowClass},
    {"cmdShowDir", cmdShowDir},
    {"cmdShowHistory", cmdShowHistory},
    {"cmdShow_ind", cmdShow_ind},
    {"cmdShow_stk", cmdShow_stk},
    {"cmdShow_ver", cmdShow_ver},
    {"cmdSort", cmdSort},
    {"cmdSortKey", cmdSortKey},
    {"cmdTest", cmdTest},
    {"cmdUnix", cmdUnix},
    {"cmdViewInBrowser", cmdViewInBrowser},
    {"cmdWriteBinary", cmdWriteBinary},
    {"cmdWriteHistory", cmdWriteHistory},
    {"cmdWriteText", cmdWriteText},
    {"fArrayCollect", fArrayCollect},
    {"fArrayEach", fArrayEach},
    {"fArrayFilter", fArrayFilter},
    {"fArrayInsert", fArrayInsert},
    {"fArray_", fArray_},
    {"fArray_c_", fArray_c_},
    {"fArray_ci", fArray_ci},
    {"fArray_v", fArray_v},
    {"fArray_vi", fArray_vi},
    {"fAsk", fAsk},
    {"fBigInteger", fBigInteger},
    {"fBlob", fBlob},
    {"fChar", fChar},
    {"fClass", fClass},
    {"fCloseConsole", fCloseConsole},
    {"fCollection", fCollection},
    {"fCollection_i", fCollection_i},
    {"fCollection_s", fCollection_s},
    {"fComplement", fComplement},
    {"fCorr", fCorr},
    {"fCount", fCount},
    {"fCount_T", fCount_T},
    {"fDate", fDate},
    {"fDateAdd", fDateAdd},
    {"fDateClassItemChange", fDateClassItemChange},
    {"fDateDiff", fDateDiff},
    {"fDateOptionsItemChange", fDateOptionsItemChange},
    {"fDatePart", fDatePart},
    {"fDet_M", fDet_M},
    {"fDisgeo", fDisgeo},
    {"fDistance_M", fDistance_M},
    {"fDistance_MM", fDistance_MM},
    {"fDistance_srv", fDistance_srv},
    {"fEigen", fEigen},
    {"fEqual", fEqual},
    {"fEval", fEval},
    {"fExistsenv", fExistsenv},
    {"fFind_Ii", fFind_Ii},
    {"fFind_Rr", fFind_Rr},
    {"fFolder", fFolder},
    {"fGetArg", fGetArg},
    {"fGetenv", fGetenv},
    {"fGlobalVariable", fGlobalVariable},
    {"fGroup", fGroup},
    {"fHelp", fHelp},
    {"fHistogram_I", fHistogram_I},
    {"fHistogram_RR", fHistogram_RR},
    {"fHistogram_Ri", fHistogram_Ri},
    {"fHistogram_Rr", fHistogram_Rr},
    {"fHistogram_Rrrr", fHistogram_Rrrr},
    {"fID2Object", fID2Object},
    {"fIarray_", fIarray_},
    {"fIarray_ii", fIarray_ii},
    {"fIndex_", fIndex_},
    {"fIndex_N_", fIndex_N_},
    {"fIndexx", fIndexx},
    {"fInfInt", fInfInt},
    {"fInsert", fInsert},
    {"fInsert_T", fInsert_T},
    {"fInteger", fInteger},
    {"fInteger_s_i", fInteger_s_i},
    {"fIntegral_RR", fIntegral_RR},
    {"fIntegral_Rr", fIntegral_Rr},
    {"fJoin", fJoin},
    {"fJoin_M", fJoin_M},
    {"fJoin_Y", fJoin_Y},
    {"fLarray", fLarray},
    {"fLength_", fLength_},
    {"fLinearFit_RR", fLinearFit_RR},
    {"fLinearFit_RRR", fLinearFit_RRR},
    {"fLink", fLink},
    {"fLocalVariable", fLocalVariable},
    {"fLogical", fLogical},
    {"fLogical_Rrri", fLogical_Rrri},
    {"fLogical_ii", fLogical_ii},
    {"fLogical_rrri", fLogical_rrri},
    {"fLogical_s", fLogical_s},
    {"fMatrix_", fMatrix_},
    {"fMatrix_RR", fMatrix_RR},
    {"fMatrix_i", fMatrix_i},
    {"fMatrix_iir", fMatrix_iir},
    {"fMax", fMax},
    {"fMax_T", fMax_T},
    {"fMean", fMean},
    {"fMean_M", fMean_M},
    {"fMean_R", fMean_R},
    {"fMean_T", fMean_T},
    {"fMedian", fMedian},
    {"fMin", fMin},
    {"fMin_T", fMin_T},
    {"fName", fName},
    {"fName_i", fName_i},
    {"fNof_", fNof_},
    {"fNorm_R", fNorm_R},
    {"fNorm_sv", fNorm_sv},
    {"fNormalize_R", fNormalize_R},
    {"fNormalize_Rcenter", fNormalize_Rcenter},
    {"fNull", fNull},
    {"fObject2ID", fObject2ID},
    {"fParseArgs", fParseArgs},
    {"fPercentile", fPercentile},
    {"fPreference", fPreference},
    {"fPreference_pi", fPreference_pi},
    {"fPreference_si", fPreference_si},
    {"fPreference_ss", fPreference_ss},
    {"fPutenv", fPutenv},
    {"fPutenv_ss", fPutenv_ss},
    {"fQuantile", fQuantile},
    {"fRWord", fRWord},
    {"fRaiseError", fRaiseError},
    {"fRange", fRange},
    {"fRarray_", fRarray_},
    {"fRarray_ir", fRarray_ir},
    {"fRarray_irr", fRarray_irr},
    {"fRarray_rrr", fRarray_rrr},
    {"fReal", fReal},
    {"fRmsd_I", fRmsd_I},
    {"fRmsd_M", fRmsd_M},
    {"fRmsd_R", fRmsd_R},
    {"fSarray_", fSarray_},
    {"fSarray_is", fSarray_is},
    {"fScore_RR", fScore_RR},
    {"fSelection", fSelection},
    {"fSerialize", fSerialize},
    {"fSize_", fSize_},
    {"fSmooth_Mr", fSmooth_Mr},
    {"fSmooth_RR", fSmooth_RR},
    {"fSmooth_R_Ri", fSmooth_R_Ri},
    {"fSort", fSort},
    {"fSparseIVector", fSparseIVector},
    {"fSparseIVectorAddElement", fSparseIVectorAddElement},
    {"fSparseIVectorAppendArray", fSparseIVectorAppendArray},
    {"fSparseIVectorDist1", fSparseIVectorDist1},
    {"fSparseIVectorGetZero", fSparseIVectorGetZero},
    {"fSparseIVectorIP", fSparseIVectorIP},
    {"fSparseIVectorNorm1", fSparseIVectorNorm1},
    {"fSparseIVectorSetZero", fSparseIVectorSetZero},
    {"fSparseIVectorSqrDist2", fSparseIVectorSqrDist2},
    {"fSparseIVectorSqrNorm2", fSparseIVectorSqrNorm2},
    {"fSparseIVectorTanimotoDist", fSparseIVectorTanimotoDist},
    {"fSparseRVector", fSparseRVector},
    {"fSparseRVectorAddElement", fSparseRVectorAddElement},
    {"fSparseRVectorAppendArray", fSparseRVectorAppendArray},
    {"fSparseRVectorDist1", fSparseRVectorDist1},
    {"fSparseRVectorGetZero", fSparseRVectorGetZero},
    {"fSparseRVectorIP", fSparseRVectorIP},
    {"fSparseRVectorNorm1", fSparseRVectorNorm1},
    {"fSparseRVectorSetZero", fSparseRVectorSetZero},
    {"fSparseRVectorSqrDist2", fSparseRVectorSqrDist2},
    {"fSparseRVectorSqrNorm2", fSparseRVectorSqrNorm2},
    {"fSparseRVectorTanimotoDist", fSparseRVectorTanimotoDist},
    {"fSplit_Ni", fSplit_Ni},
    {"fString_Cw", fString_Cw},
    {"fString_I", fString_I},
    {"fString_M", fString_M},
    {"fString_R", fString_R},
    {"fString_ds", fString_ds},
    {"fSum", fSum},
    {"fSum_T", fSum_T},
    {"fTable", fTable},
    {"fTable_s", fTable_s},
    {"fTensor_M", fTensor_M},
    {"fTime", fTime},
    {"fTimeS", fTimeS},
    {"fTrace_M", fTrace_M},
    {"fTranspose_M", fTranspose_M},
    {"fTranspose_R", fTranspose_R},
    {"fTrim_IRM", fTrim_IRM},
    {"fType", fType},
    {"fType_full", fType_full},
    {"fUnique_N", fUnique_N},
    {"fUnique_T", fUnique_T},
    {"fUnique_ncols", fUnique_ncols},
    {"fUnix", fUnix},
    {"fUnserialize", fUnserialize},
    {"fUserFunction", fUserFunction},
    {"fValue", fValue},
    {"fVersion", fVersion},
};

constexpr bool lessName(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

constexpr bool sortedByName() {
    for (std::size_t i = 1; i < std::size(kHandlers); ++i)
        if (!lessName(kHandlers[i - 1].name, kHandlers[i].name)) return false;
    return true;
}
static_assert(sortedByName(), "catalogue handlers must be sorted by name without duplicates");

}  // namespace

BuiltinHandler catalogueHandler(const char* name) {
    if (name == nullptr) return nullptr;
    const auto* end = std::end(kHandlers);
    const auto* at = std::lower_bound(
        std::begin(kHandlers), end, name,
        [](const HandlerBinding& binding, const char* key) { return lessName(binding.name, key); });
    return at != end && std::strcmp(at->name, name) == 0 ? at->handler : nullptr;
}
