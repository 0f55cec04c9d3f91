// VType: the one-character type codes of script values, kept in this one
// table so that no bare code letter is scattered through the sources. The
// value layer builds on it; classes defined in scripts take the codes from
// 899 downward, so a VType is an integer enumeration, not a char.
#pragma once

enum VType : int {
    VTUnknown = 0,           // no type
    VTNull = '0',            // null value
    VTInteger = 'i',         // 32-bit integer (subtype 'e' 64-bit, 'h' char)
    VTLong = 'e',            // 64-bit integer
    VTReal = 'r',            // double
    VTString = 's',          // byte string
    VTBlob = 'o',            // binary object
    VTLogical = 'l',         // logical
    VTChar = 'h',            // character
    VTDate = 'd',            // date and time
    VTIarray = 'I',          // integer array
    VTRarray = 'R',          // real array
    VTSarray = 'S',          // string array
    VTLarray = 'L',          // logical array
    VTBaseArray = 'N',       // any array
    VTArray = 'Y',           // array of one item type
    VTCollection = 'c',      // collection
    VTTable = 'T',           // table
    VTMatrix = 'M',          // real matrix
    VTFunction = 'f',        // function
    VTMacro = 'z',           // macro
    VTCommand = '#',         // shell command
    VTAlias = 'G',           // alias
    VTClass = 'x',           // class
    VTModule = 'u',          // plug-in module
    VTFolder = 'F',          // folder of named objects
    VTLink = 'k',            // link
    VTPointer = 'P',         // pointer
    VTProperty = 'E',        // property
    VTPreference = 'p',      // preference
    VTSelection = 'y',       // selection of a container
    VTRword = 'w',           // reserved word
    VTIndex = '.',           // index
    VTRange = ':',           // range
    VTLocalVariable = '%',   // local variable
    VTGlobalVariable = '&',  // global variable
    VTDbTable = 'B',         // SQL table
    VTDbTableField = 'b',    // SQL table field
    VTDatabase = 'D',        // database connection
    VTQtable = 'Q',          // query table
    VTRemoteObject = '>',    // remote object
    VTSparseRVector = ';',   // sparse real vector
    VTSparseIVector = ',',   // sparse integer vector
    VTInfint = 'j',          // arbitrary-precision integer
    VTCluster = 'U',         // cluster
    VTBigNumber = 'n',       // arbitrary-precision number (no class)
    // Codes without a class that have a place in the type order only.
    VTOrderX = 'X',
    VTOrderH = 'H',
    VTOrder400 = 400,
};
