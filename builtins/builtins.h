// The library behind the built-in script functions and commands.
//
// Map of builtins/:
// - callframe: what every handler shares: typed extraction of its arguments
//   by a code string (`gefuar`), the option words of the running call
//   (`geoptar`, `geoptlar`), the wrong-arguments report (`wrarer`) and the
//   store of extra results in the folder "out" (`storeOutResult`).
// - arraybuiltins: the constructors of "iarray", "rarray" and "sarray", the text
//   pictures of "string", the methods of "basearray", CloseConsole.
// - collectionbuiltins: the constructors of "collection" and "selection",
//   and the query-text form of "string".
// - logicalbuiltins: the constructors of "logical" and "larray", with the
//   bin masks of reals.
// - constructorbuiltins: the constructors of the scalar and object classes
//   ("integer", "long", "real", "char", "blob" and Blob, "class",
//   "preference", "link", "folder") and the empty objects of
//   "globalvariable", "localvariable", "range", "unknown", "null", "rword".
// - datebuiltins: the constructor of "date", the date forms of "string",
//   and the change function of the date options (the shell's date format).
// - filehandlers: closing, reading and opening through the file class, and
//   the description of a path; no script name reaches them.
// - objectbuiltins: the constructor of "function" (an empty script
//   function for the text readers).
// - vunmatrix: `FloatMatrix`, the dense matrix of doubles under the script
//   matrix, and the linear-algebra routines on plain row tables (products,
//   powers, inverse, LU decomposition, determinant).
// - matrixmisc: the symmetric eigen-decomposition, classical scaling, screw
//   and rotation axes, covariance, the distance and symmetry checks, general
//   eigenvalue routines and test utilities, `initM` and `equalM`.
// - matrixbuiltins: the built-ins over matrices and real arrays as data
//   (Join of a matrix, Eigen, Det, Trace, Transpose, Tensor, Disgeo,
//   Distance of matrices, Rmsd, LinearFit, Integral, Smooth) with the
//   routines on plain doubles under them; extra results go to "out".
// - sparsebuiltins: the constructors and methods of "sparseIVector" and
//   "sparseRVector", and Distance of two real sparse vectors.
// - infintbuiltins: the constructor of "infint".
// - elementarybuiltins: the elementary mathematics (constants, Abs, Sign,
//   rounding, Mod and Remainder, Exp, Log, Sqrt, Square, trigonometric
//   functions in degrees, hyperbolic functions, Erfc, Power), worked in
//   place on temporary arrays and matrices.
// - randombuiltins: Random, Shuffle and Gauss over the process generator.
// - spec_funcs: the gamma and beta families (`SFGamma`, `SFBeta`) and their
//   script functions.
// - statbuiltins: Mean, Median, Percentile, Quantile, Sum, Min and Max of
//   arrays, matrices and lists of values; statvalues the result values
//   they share.
// - groupbuiltins: the table forms of Sum, Mean, Min, Max and Count (one
//   row per key) and Group.
// - distbuiltins: Histogram, Norm, Normalize, Corr, Score, the numeric Trim
//   and Find, and Indexx.
// - textbuiltins: Concat, Field, Split of texts, Index on texts, Find on a
//   table, Trim of texts, Tolower, Toupper, the text forms of "string",
//   Extension, Path, Money (`moneyText`), Sprintf (over the printf engine
//   of io/vunprint) and Regexp.
// - distancebuiltins: Distance of arrays, strings, logical values and
//   integer sparse vectors, the Tanimoto matrix of a logical array, and
//   Equal(array, ...).
// - matchbuiltins: Comp of two sorted arrays and Match(max, weights), the
//   maximum-weight assignment by the Hungarian method (`matchHungarian`).
// - geometrybuiltins: rotations, transformation vectors, screw axes,
//   augmented matrices, cross products, angles and volumes.
// - minimize: Minimize and the simplex, quasi-Newton and conjugate-gradient
//   minimisers under it (`Minimize`, `VunMinimize`).
// - oligotm: melting temperatures and free energies of DNA oligonucleotides;
//   free-standing, no script name reaches it.
// - vunmath: numeric helpers lower layers share (`iDivide`, inline;
//   `iLog2`, `ivErfc`, `vun_xyztoad`, `niceRoundedDecimalStep`,
//   `PolarGaussian` with `gaussDistr`, `arrMean`), the robust trimming
//   `trimSmart` and the dominance score `scoreArrays`.
//
// How data moves: the built-in function object chooses the overload and
// hands its handler the argument array; the handler reads the arguments
// through the call frame, works on values of the value and array layers and
// returns a new value, a shared one, or null after a message. The running
// interpreter is reached only through base/hooks.h.
//
// Other folders may include every header listed above.
#pragma once

#include "builtins/callframe.h"
#include "builtins/arraybuiltins.h"
#include "builtins/collectionbuiltins.h"
#include "builtins/constructorbuiltins.h"
#include "builtins/containerbuiltins.h"
#include "builtins/datebuiltins.h"
#include "builtins/distancebuiltins.h"
#include "builtins/distbuiltins.h"
#include "builtins/elementarybuiltins.h"
#include "builtins/filehandlers.h"
#include "builtins/geometrybuiltins.h"
#include "builtins/groupbuiltins.h"
#include "builtins/infintbuiltins.h"
#include "builtins/logicalbuiltins.h"
#include "builtins/matchbuiltins.h"
#include "builtins/matrixbuiltins.h"
#include "builtins/matrixmisc.h"
#include "builtins/minimize.h"
#include "builtins/objectbuiltins.h"
#include "builtins/oligotm.h"
#include "builtins/randombuiltins.h"
#include "builtins/sparsebuiltins.h"
#include "builtins/spec_funcs.h"
#include "builtins/statbuiltins.h"
#include "builtins/textbuiltins.h"
#include "builtins/vunmath.h"
#include "builtins/vunmatrix.h"
