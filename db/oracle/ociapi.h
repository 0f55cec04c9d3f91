// The small part of the Oracle client library's interface that the Oracle
// back-end uses: its types (opaque handles, the date record), its constants
// and the signatures of the calls, reached through a table of function
// pointers filled by `dlopen`/`dlsym`. Nothing else of the library is
// declared, and the program links without it: the library is looked for,
// once, when a script first asks for an Oracle connection or cursor.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

using sword = int;
using ub1 = unsigned char;
using sb1 = signed char;
using ub2 = uint16_t;
using sb2 = int16_t;
using ub4 = uint32_t;
using sb4 = int32_t;
using uword = unsigned int;
using OraText = unsigned char;

// Handles and descriptors: opaque to the caller.
struct OCIEnv;
struct OCIError;
struct OCIServer;
struct OCISvcCtx;
struct OCISession;
struct OCIStmt;
struct OCIBind;
struct OCIDefine;
struct OCIParam;
struct OCISnapshot;
struct OCILobLocator;

// The library's date: year, month, day, then hour, minute and second.
struct OCITime {
    ub1 OCITimeHH;
    ub1 OCITimeMI;
    ub1 OCITimeSS;
};
struct OCIDate {
    sb2 OCIDateYYYY;
    ub1 OCIDateMM;
    ub1 OCIDateDD;
    OCITime OCIDateTime;
};

// Piece-wise LOB read call-back (never passed: reads poll).
using OCICallbackLobRead = sb4 (*)(void* ctxp, const void* bufp, ub4 len, ub1 piece);

}  // extern "C"

namespace oci {

// Results of calls.
inline constexpr sword kSuccess = 0;
inline constexpr sword kSuccessWithInfo = 1;
inline constexpr sword kNeedData = 99;
inline constexpr sword kNoData = 100;
inline constexpr sword kError = -1;

inline constexpr ub4 kDefault = 0;

// Handle types.
inline constexpr ub4 kHtypeEnv = 1;
inline constexpr ub4 kHtypeError = 2;
inline constexpr ub4 kHtypeSvcCtx = 3;
inline constexpr ub4 kHtypeStmt = 4;
inline constexpr ub4 kHtypeServer = 8;
inline constexpr ub4 kHtypeSession = 9;
// Descriptor types.
inline constexpr ub4 kDtypeLob = 50;
inline constexpr ub4 kDtypeParam = 53;

// Attributes.
inline constexpr ub4 kAttrDataType = 2;
inline constexpr ub4 kAttrName = 4;
inline constexpr ub4 kAttrPrecision = 5;
inline constexpr ub4 kAttrServer = 6;
inline constexpr ub4 kAttrSession = 7;
inline constexpr ub4 kAttrUsername = 22;
inline constexpr ub4 kAttrPassword = 23;
inline constexpr ub4 kAttrCurrentPosition = 164;

inline constexpr ub4 kCredRdbms = 1;
inline constexpr ub4 kNativeSyntax = 1;
inline constexpr ub4 kStmtScrollableReadonly = 8;
inline constexpr ub4 kTransNew = 1;
inline constexpr ub1 kCharsetImplicit = 1;

// Fetch orientations.
inline constexpr ub2 kFetchNext = 2;
inline constexpr ub2 kFetchFirst = 4;
inline constexpr ub2 kFetchLast = 8;
inline constexpr ub2 kFetchPrior = 16;

// External data types of binds and defines.
inline constexpr ub2 kTypeInt = 3;     // signed integer
inline constexpr ub2 kTypeFloat = 4;   // double
inline constexpr ub2 kTypeString = 5;  // NUL-terminated text
inline constexpr ub2 kTypeRaw = 23;    // raw bytes
inline constexpr ub2 kTypeClob = 112;  // character large object locator
inline constexpr ub2 kTypeBlob = 113;  // binary large object locator
inline constexpr ub2 kTypeDate = 156;  // OCIDate

// The calls, in the order the back-end first makes them.
struct Api {
    sword (*OCIInitialize)(ub4 mode, void* ctxp, void* (*malocfp)(void*, size_t),
                           void* (*ralocfp)(void*, void*, size_t), void (*mfreefp)(void*, void*));
    sword (*OCIEnvInit)(OCIEnv** envp, ub4 mode, size_t xtramemSize, void** usrmempp);
    sword (*OCIHandleAlloc)(const void* parenth, void** hndlpp, ub4 type, size_t xtramemSize,
                            void** usrmempp);
    sword (*OCIHandleFree)(void* hndlp, ub4 type);
    sword (*OCIDescriptorAlloc)(const void* parenth, void** descpp, ub4 type, size_t xtramemSize,
                                void** usrmempp);
    sword (*OCIDescriptorFree)(void* descp, ub4 type);
    sword (*OCIServerAttach)(OCIServer* srvhp, OCIError* errhp, const OraText* dblink,
                             sb4 dblinkLen, ub4 mode);
    sword (*OCIServerDetach)(OCIServer* srvhp, OCIError* errhp, ub4 mode);
    sword (*OCIAttrSet)(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size, ub4 attrtype,
                        OCIError* errhp);
    sword (*OCIAttrGet)(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep,
                        ub4 attrtype, OCIError* errhp);
    sword (*OCISessionBegin)(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt,
                             ub4 mode);
    sword (*OCISessionEnd)(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 mode);
    sword (*OCIStmtPrepare)(OCIStmt* stmtp, OCIError* errhp, const OraText* stmt, ub4 stmtLen,
                            ub4 language, ub4 mode);
    sword (*OCIBindByName)(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp,
                           const OraText* placeholder, sb4 placehLen, void* valuep, sb4 valueSz,
                           ub2 dty, void* indp, ub2* alenp, ub2* rcodep, ub4 maxarrLen,
                           ub4* curelep, ub4 mode);
    sword (*OCIStmtExecute)(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters,
                            ub4 rowoff, const OCISnapshot* snapIn, OCISnapshot* snapOut, ub4 mode);
    sword (*OCIParamGet)(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp, ub4 pos);
    sword (*OCIDefineByPos)(OCIStmt* stmtp, OCIDefine** defnp, OCIError* errhp, ub4 position,
                            void* valuep, sb4 valueSz, ub2 dty, void* indp, ub2* rlenp, ub2* rcodep,
                            ub4 mode);
    sword (*OCIStmtFetch)(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation, ub4 mode);
    sword (*OCIStmtFetch2)(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation,
                           sb4 fetchOffset, ub4 mode);
    sword (*OCIErrorGet)(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep, OraText* bufp,
                         ub4 bufsiz, ub4 type);
    sword (*OCILobGetLength)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* lenp);
    sword (*OCILobRead)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp,
                        ub4 offset, void* bufp, ub4 bufl, void* ctxp, OCICallbackLobRead cbfp,
                        ub2 csid, ub1 csfrm);
    sword (*OCITransStart)(OCISvcCtx* svchp, OCIError* errhp, uword timeout, ub4 flags);
    sword (*OCITransCommit)(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
    sword (*OCITransRollback)(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
    sword (*OCIBreak)(void* hndlp, OCIError* errhp);
};

// The library's name: $VUN_ORACLE_CLIENT, else "libclntsh.so".
const char* clientLibraryName();
// The calls of the client library, loaded on the first call; null when the
// library or one of the calls cannot be found (`loadError` then tells why).
// A failed load is not retried.
const Api* api();
// The loader's reason for a null `api()` (dlerror's text).
const char* loadError();

}  // namespace oci
