// The handlers of the built-in catalogue, bound by name. The catalogue
// tables name every handler; only those listed here exist in the program,
// and a template whose handler is missing is left out of its callable.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "builtins/argbuiltins.h"
#include "builtins/arraybuiltins.h"
#include "builtins/collectionbuiltins.h"
#include "builtins/constructorbuiltins.h"
#include "builtins/containerbuiltins.h"
#include "builtins/datebuiltins.h"
#include "builtins/distancebuiltins.h"
#include "builtins/distbuiltins.h"
#include "builtins/elementarybuiltins.h"
#include "builtins/geometrybuiltins.h"
#include "builtins/groupbuiltins.h"
#include "builtins/infintbuiltins.h"
#include "builtins/joinbuiltins.h"
#include "builtins/logicalbuiltins.h"
#include "builtins/matchbuiltins.h"
#include "builtins/matrixbuiltins.h"
#include "builtins/minimize.h"
#include "builtins/objectbuiltins.h"
#include "builtins/patternbuiltins.h"
#include "builtins/randombuiltins.h"
#include "builtins/sparsebuiltins.h"
#include "builtins/spec_funcs.h"
#include "builtins/statbuiltins.h"
#include "builtins/systembuiltins.h"
#include "builtins/tablebuiltins.h"
#include "builtins/textbuiltins.h"
#include "db/databasevalue.h"
#include "db/execsql.h"
#include "db/sqlscript.h"
#include "io/vunfile.h"
#include "net/encodingbuiltins.h"
#include "net/remoteshellhandlers.h"
#include "net/sendmail.h"
#include "net/sockethandlers.h"
#include "shell/catalogue.h"
#include "shell/commands.h"
#include "shell/sortcommand.h"
#include "values/vunobjects.h"

namespace {

struct HandlerBinding {
    const char* name;
    BuiltinHandler handler;
};

// Sorted by name in byte order (checked at compile time below), which keeps
// the rows easy to find and free of duplicates.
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
    {"cmdMakeLink_db", cmdMakeLink_db},
    {"cmdMkdir", cmdMkdir},
    {"cmdPause", cmdPause},
    {"cmdPrint", cmdPrint},
    {"cmdPrintf", cmdPrintf},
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
    {"cmdfPrintf", cmdfPrintf},
    {"cmdsPrintf", cmdsPrintf},
    {"fAbs", fAbs},
    {"fAcos_R", fAcos_R},
    {"fAcos_r", fAcos_r},
    {"fAcosh_R", fAcosh_R},
    {"fAcosh_r", fAcosh_r},
    {"fAlign_splits", fAlign_splits},
    {"fAngle_RR", fAngle_RR},
    {"fAngle_RRR", fAngle_RRR},
    {"fArrayCollect", fArrayCollect},
    {"fArrayEach", fArrayEach},
    {"fArrayFilter", fArrayFilter},
    {"fArrayInsert", fArrayInsert},
    {"fArray_", fArray_},
    {"fArray_c_", fArray_c_},
    {"fArray_ci", fArray_ci},
    {"fArray_v", fArray_v},
    {"fArray_vi", fArray_vi},
    {"fAsin_R", fAsin_R},
    {"fAsin_r", fAsin_r},
    {"fAsinh_R", fAsinh_R},
    {"fAsinh_r", fAsinh_r},
    {"fAsk", fAsk},
    {"fAtan2_R", fAtan2_R},
    {"fAtan2_r", fAtan2_r},
    {"fAtan_R", fAtan_R},
    {"fAtan_r", fAtan_r},
    {"fAtanh_R", fAtanh_R},
    {"fAtanh_r", fAtanh_r},
    {"fAugment_M", fAugment_M},
    {"fAugment_R", fAugment_R},
    {"fAxis_M", fAxis_M},
    {"fAxis_R", fAxis_R},
    {"fBigInteger", fBigInteger},
    {"fBlob", fBlob},
    {"fBoltzmann", fBoltzmann},
    {"fCeil_R", fCeil_R},
    {"fCeil_Rr", fCeil_Rr},
    {"fCeil_r", fCeil_r},
    {"fCeil_rr", fCeil_rr},
    {"fChar", fChar},
    {"fClass", fClass},
    {"fCloseConsole", fCloseConsole},
    {"fCollection", fCollection},
    {"fCollection_i", fCollection_i},
    {"fCollection_s", fCollection_s},
    {"fComp", fComp},
    {"fComplement", fComplement},
    {"fConcat", fConcat},
    {"fCorr", fCorr},
    {"fCos_R", fCos_R},
    {"fCos_r", fCos_r},
    {"fCosh_R", fCosh_R},
    {"fCosh_r", fCosh_r},
    {"fCount", fCount},
    {"fCount_T", fCount_T},
    {"fCrypt", fCrypt},
    {"fCryptFI", fCryptFI},
    {"fDBtable", fDBtable},
    {"fDBtable_ts", fDBtable_ts},
    {"fDatabase", fDatabase},
    {"fDatabaseCommitTrans", fDatabaseCommitTrans},
    {"fDatabaseRollbackTrans", fDatabaseRollbackTrans},
    {"fDatabaseSetAutoCommit", fDatabaseSetAutoCommit},
    {"fDatabaseStartTrans", fDatabaseStartTrans},
    {"fDate", fDate},
    {"fDateAdd", fDateAdd},
    {"fDateClassItemChange", fDateClassItemChange},
    {"fDateDiff", fDateDiff},
    {"fDateOptionsItemChange", fDateOptionsItemChange},
    {"fDatePart", fDatePart},
    {"fDecrypt", fDecrypt},
    {"fDet_M", fDet_M},
    {"fDisgeo", fDisgeo},
    {"fDistance_II", fDistance_II},
    {"fDistance_L", fDistance_L},
    {"fDistance_LL", fDistance_LL},
    {"fDistance_M", fDistance_M},
    {"fDistance_MM", fDistance_MM},
    {"fDistance_RR", fDistance_RR},
    {"fDistance_full", fDistance_full},
    {"fDistance_siv", fDistance_siv},
    {"fDistance_srv", fDistance_srv},
    {"fDistance_ss", fDistance_ss},
    {"fEigen", fEigen},
    {"fEqual", fEqual},
    {"fEqual_N", fEqual_N},
    {"fErfc_R", fErfc_R},
    {"fErfc_r", fErfc_r},
    {"fEval", fEval},
    {"fExecSQL", fExecSQL},
    {"fExistsenv", fExistsenv},
    {"fExp_M", fExp_M},
    {"fExp_R", fExp_R},
    {"fExp_r", fExp_r},
    {"fExtension_S", fExtension_S},
    {"fExtension_s", fExtension_s},
    {"fField_S", fField_S},
    {"fField_s", fField_s},
    {"fFile", fFile},
    {"fFileClose", fFileClose},
    {"fFileExist", fFileExist},
    {"fFileOpen", fFileOpen},
    {"fFileTouch", fFileTouch},
    {"fFile_Crypt", fFile_Crypt},
    {"fFile_Delete", fFile_Delete},
    {"fFile_Length", fFile_Length},
    {"fFile_MTime", fFile_MTime},
    {"fFile_Match", fFile_Match},
    {"fFile_Pos", fFile_Pos},
    {"fFile_ReadBinary", fFile_ReadBinary},
    {"fFile_ReadObj", fFile_ReadObj},
    {"fFile_ReadString", fFile_ReadString},
    {"fFile_Seek", fFile_Seek},
    {"fFile_Type", fFile_Type},
    {"fFile_Write", fFile_Write},
    {"fFile_nMatch", fFile_nMatch},
    {"fFile_sarray", fFile_sarray},
    {"fFind_Ii", fFind_Ii},
    {"fFind_Rr", fFind_Rr},
    {"fFind_ss", fFind_ss},
    {"fFind_ts", fFind_ts},
    {"fFloor_R", fFloor_R},
    {"fFloor_Rr", fFloor_Rr},
    {"fFloor_r", fFloor_r},
    {"fFloor_rr", fFloor_rr},
    {"fFolder", fFolder},
    {"fGaussDistribution", fGaussDistribution},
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
    {"fHistogram_Y", fHistogram_Y},
    {"fID2Object", fID2Object},
    {"fIarray_", fIarray_},
    {"fIarray_ii", fIarray_ii},
    {"fIndex_", fIndex_},
    {"fIndex_N_", fIndex_N_},
    {"fIndex_Ssr", fIndex_Ssr},
    {"fIndex_ss", fIndex_ss},
    {"fIndex_ssr", fIndex_ssr},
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
    {"fLog_M", fLog_M},
    {"fLog_Mr", fLog_Mr},
    {"fLog_R", fLog_R},
    {"fLog_Rr", fLog_Rr},
    {"fLog_r", fLog_r},
    {"fLog_rr", fLog_rr},
    {"fLogical", fLogical},
    {"fLogical_Rrri", fLogical_Rrri},
    {"fLogical_ii", fLogical_ii},
    {"fLogical_rrri", fLogical_rrri},
    {"fLogical_s", fLogical_s},
    {"fMatch", fMatch},
    {"fMatch_S", fMatch_S},
    {"fMatch_graph", fMatch_graph},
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
    {"fMean_Y", fMean_Y},
    {"fMedian", fMedian},
    {"fMedian_Y", fMedian_Y},
    {"fMin", fMin},
    {"fMin_T", fMin_T},
    {"fMinimize", fMinimize},
    {"fMod_I", fMod_I},
    {"fMod_R", fMod_R},
    {"fMod_i", fMod_i},
    {"fMod_r", fMod_r},
    {"fMoney", fMoney},
    {"fNFile", fNFile},
    {"fNFileClose", fNFileClose},
    {"fNFileGetName", fNFileGetName},
    {"fNFileOpen", fNFileOpen},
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
    {"fPath_s", fPath_s},
    {"fPercentile", fPercentile},
    {"fPercentile_Y", fPercentile_Y},
    {"fPi", fPi},
    {"fPower", fPower},
    {"fPower_I", fPower_I},
    {"fPreference", fPreference},
    {"fPreference_pi", fPreference_pi},
    {"fPreference_si", fPreference_si},
    {"fPreference_ss", fPreference_ss},
    {"fPutenv", fPutenv},
    {"fPutenv_ss", fPutenv_ss},
    {"fQuantile", fQuantile},
    {"fQuantile_Y", fQuantile_Y},
    {"fRWord", fRWord},
    {"fRaiseError", fRaiseError},
    {"fRandom_", fRandom_},
    {"fRandom_freq", fRandom_freq},
    {"fRandom_i", fRandom_i},
    {"fRandom_ii", fRandom_ii},
    {"fRandom_iii", fRandom_iii},
    {"fRandom_rl", fRandom_rl},
    {"fRandom_rr", fRandom_rr},
    {"fRandom_rri", fRandom_rri},
    {"fRandom_rrii", fRandom_rrii},
    {"fRange", fRange},
    {"fRarray_", fRarray_},
    {"fRarray_ir", fRarray_ir},
    {"fRarray_irr", fRarray_irr},
    {"fRarray_rrr", fRarray_rrr},
    {"fReal", fReal},
    {"fRegex", fRegex},
    {"fRemainder_I", fRemainder_I},
    {"fRemainder_R", fRemainder_R},
    {"fRemainder_i", fRemainder_i},
    {"fRemainder_r", fRemainder_r},
    {"fReopenTable", fReopenTable},
    {"fReplace", fReplace},
    {"fReplace_Sss", fReplace_Sss},
    {"fReplace_sSS", fReplace_sSS},
    {"fRmsd_I", fRmsd_I},
    {"fRmsd_M", fRmsd_M},
    {"fRmsd_R", fRmsd_R},
    {"fRmsd_Y", fRmsd_Y},
    {"fRot_R", fRot_R},
    {"fRot_RRr", fRot_RRr},
    {"fRot_Rr", fRot_Rr},
    {"fSFBeta", fSFBeta},
    {"fSFBetaIncompl", fSFBetaIncompl},
    {"fSFBetaLn", fSFBetaLn},
    {"fSFGamma", fSFGamma},
    {"fSFGammaIncompl", fSFGammaIncompl},
    {"fSFGammaLn", fSFGammaLn},
    {"fSOCKET", fSOCKET},
    {"fSOCKET_Connect", fSOCKET_Connect},
    {"fSOCKET_Disconnect", fSOCKET_Disconnect},
    {"fSOCKET_Goodbye", fSOCKET_Goodbye},
    {"fSOCKET_Receive", fSOCKET_Receive},
    {"fSOCKET_Reconnect", fSOCKET_Reconnect},
    {"fSOCKET_Send", fSOCKET_Send},
    {"fSOCKET_SetEncryptionOff", fSOCKET_SetEncryptionOff},
    {"fSOCKET_SetEncryptionOn", fSOCKET_SetEncryptionOn},
    {"fSOCKET_State", fSOCKET_State},
    {"fSOCKET_WaitReceive", fSOCKET_WaitReceive},
    {"fSarray_", fSarray_},
    {"fSarray_is", fSarray_is},
    {"fScore_RR", fScore_RR},
    {"fSelection", fSelection},
    {"fSendMail", fSendMail},
    {"fSendMailEx", fSendMailEx},
    {"fSerialize", fSerialize},
    {"fShuffle_N", fShuffle_N},
    {"fShuffle_s", fShuffle_s},
    {"fShuffle_si", fShuffle_si},
    {"fSign_I", fSign_I},
    {"fSign_R", fSign_R},
    {"fSign_i", fSign_i},
    {"fSign_r", fSign_r},
    {"fSin_R", fSin_R},
    {"fSin_r", fSin_r},
    {"fSinh_R", fSinh_R},
    {"fSinh_r", fSinh_r},
    {"fSize_", fSize_},
    {"fSlideSearch", fSlideSearch},
    {"fSmooth_Mr", fSmooth_Mr},
    {"fSmooth_RR", fSmooth_RR},
    {"fSmooth_R_Ri", fSmooth_R_Ri},
    {"fSocket", fSocket},
    {"fSocket_Connect", fSocket_Connect},
    {"fSocket_Disconnect", fSocket_Disconnect},
    {"fSocket_Receive", fSocket_Receive},
    {"fSocket_Send", fSocket_Send},
    {"fSocket_SendAndReceive", fSocket_SendAndReceive},
    {"fSocket_SendAndWait", fSocket_SendAndWait},
    {"fSocket_Wait", fSocket_Wait},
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
    {"fSplit_si", fSplit_si},
    {"fSplit_ssw", fSplit_ssw},
    {"fSprintf", fSprintf},
    {"fSqrt_M", fSqrt_M},
    {"fSqrt_R", fSqrt_R},
    {"fSqrt_r", fSqrt_r},
    {"fSquare_M", fSquare_M},
    {"fSquare_R", fSquare_R},
    {"fSquare_r", fSquare_r},
    {"fString_", fString_},
    {"fString_Cw", fString_Cw},
    {"fString_I", fString_I},
    {"fString_M", fString_M},
    {"fString_R", fString_R},
    {"fString_S", fString_S},
    {"fString_ds", fString_ds},
    {"fString_iis", fString_iis},
    {"fString_si", fString_si},
    {"fString_sii", fString_sii},
    {"fString_ss", fString_ss},
    {"fSum", fSum},
    {"fSum_T", fSum_T},
    {"fTRANSDataToHex", fTRANSDataToHex},
    {"fTRANSHexToData", fTRANSHexToData},
    {"fTRANSbase64TOstr", fTRANSbase64TOstr},
    {"fTRANScompress", fTRANScompress},
    {"fTRANSdecompress", fTRANSdecompress},
    {"fTRANSstrTObase64", fTRANSstrTObase64},
    {"fTable", fTable},
    {"fTable_s", fTable_s},
    {"fTan_R", fTan_R},
    {"fTan_r", fTan_r},
    {"fTanh_R", fTanh_R},
    {"fTanh_r", fTanh_r},
    {"fTensor_M", fTensor_M},
    {"fTime", fTime},
    {"fTimeS", fTimeS},
    {"fTolower_S", fTolower_S},
    {"fTolower_i", fTolower_i},
    {"fTolower_s", fTolower_s},
    {"fToupper_S", fToupper_S},
    {"fToupper_i", fToupper_i},
    {"fToupper_s", fToupper_s},
    {"fTrace_M", fTrace_M},
    {"fTrans_R", fTrans_R},
    {"fTranspose_M", fTranspose_M},
    {"fTranspose_R", fTranspose_R},
    {"fTrim_IRM", fTrim_IRM},
    {"fTrim_sS", fTrim_sS},
    {"fType", fType},
    {"fType_full", fType_full},
    {"fUnique_N", fUnique_N},
    {"fUnique_T", fUnique_T},
    {"fUnique_ncols", fUnique_ncols},
    {"fUnix", fUnix},
    {"fUnserialize", fUnserialize},
    {"fUserFunction", fUserFunction},
    {"fValue", fValue},
    {"fVector_M", fVector_M},
    {"fVector_RR", fVector_RR},
    {"fVersion", fVersion},
    {"fVolume_R", fVolume_R},
    {"fVolume_r", fVolume_r},
    {"f_File", f_File},
    {"f_SOCKET", f_SOCKET},
    {"f_Socket", f_Socket},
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

// The start-up binds every template of the catalogue by name, well over a
// thousand look-ups: an open-addressing index over the table, made at
// compile time, finds a name with one hash and one comparison as a rule.
constexpr std::uint32_t nameHash(const char* name) {
    std::uint32_t h = 2166136261u;
    for (; *name != '\0'; ++name) h = (h ^ static_cast<unsigned char>(*name)) * 16777619u;
    return h;
}

constexpr std::size_t kIndexSlots = 2048;  // a power of two, above twice the rows
static_assert(std::size(kHandlers) * 2 < kIndexSlots);

// Row number + 1 per slot, 0 for a free slot.
struct HandlerIndex {
    std::uint16_t slots[kIndexSlots] = {};
};

constexpr HandlerIndex makeIndex() {
    HandlerIndex index;
    for (std::size_t row = 0; row < std::size(kHandlers); ++row) {
        std::size_t at = nameHash(kHandlers[row].name) & (kIndexSlots - 1);
        while (index.slots[at] != 0) at = (at + 1) & (kIndexSlots - 1);
        index.slots[at] = static_cast<std::uint16_t>(row + 1);
    }
    return index;
}
constexpr HandlerIndex kIndex = makeIndex();

// The rows as the program keeps them, made from `kHandlers` at compile time:
// the names in one pool of characters and the handlers in an array of their
// own, so that only the handlers' addresses are relocated at start.
constexpr std::size_t namePoolSize() {
    std::size_t size = 0;
    for (const HandlerBinding& row : kHandlers)
        size += std::char_traits<char>::length(row.name) + 1;
    return size;
}

struct HandlerNames {
    std::uint16_t at[std::size(kHandlers)] = {};
    char pool[namePoolSize()] = {};
};

constexpr HandlerNames makeNames() {
    HandlerNames names;
    std::size_t used = 0;
    for (std::size_t row = 0; row < std::size(kHandlers); ++row) {
        names.at[row] = static_cast<std::uint16_t>(used);
        for (const char* c = kHandlers[row].name;; ++c) {
            names.pool[used++] = *c;
            if (*c == '\0') break;
        }
    }
    return names;
}
constexpr HandlerNames kNames = makeNames();
static_assert(namePoolSize() <= 0xffff);

struct HandlerFunctions {
    BuiltinHandler at[std::size(kHandlers)] = {};
};

constexpr HandlerFunctions makeFunctions() {
    HandlerFunctions functions;
    for (std::size_t row = 0; row < std::size(kHandlers); ++row)
        functions.at[row] = kHandlers[row].handler;
    return functions;
}
constexpr HandlerFunctions kFunctions = makeFunctions();

}  // namespace

BuiltinHandler catalogueHandler(const char* name) {
    if (name == nullptr) return nullptr;
    for (std::size_t at = nameHash(name) & (kIndexSlots - 1);; at = (at + 1) & (kIndexSlots - 1)) {
        const std::uint16_t row = kIndex.slots[at];
        if (row == 0) return nullptr;
        if (std::strcmp(kNames.pool + kNames.at[row - 1], name) == 0) return kFunctions.at[row - 1];
    }
}
