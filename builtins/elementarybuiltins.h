// The elementary mathematical built-ins: Pi and Boltzmann, Abs, Sign,
// Floor and Ceil to a step, Mod and Remainder, Exp, Log, Sqrt and Square,
// the trigonometric functions in degrees with their inverses, the
// hyperbolic functions with their inverses, Erfc with its inverse, and
// Power.
//
// Scalars give new reals (or integers) of the running interpreter. An array
// or matrix form changes its argument in place when nothing else holds it
// and the argument did not come as a variable, else a copy; it walks the
// stored numbers (null marks stay as they are) and stops at the first
// element outside the domain, which fails the call. Abs always copies.
#pragma once

class Interpreter;
class Value;

Value* fPi(int n, Value** arguments, Interpreter* I);
Value* fBoltzmann(int n, Value** arguments, Interpreter* I);
Value* fAbs(int n, Value** arguments, Interpreter* I);

Value* fSign_i(int n, Value** arguments, Interpreter* I);
Value* fSign_r(int n, Value** arguments, Interpreter* I);
Value* fSign_I(int n, Value** arguments, Interpreter* I);
Value* fSign_R(int n, Value** arguments, Interpreter* I);

Value* fFloor_r(int n, Value** arguments, Interpreter* I);
Value* fFloor_rr(int n, Value** arguments, Interpreter* I);
Value* fFloor_R(int n, Value** arguments, Interpreter* I);
Value* fFloor_Rr(int n, Value** arguments, Interpreter* I);
Value* fCeil_r(int n, Value** arguments, Interpreter* I);
Value* fCeil_rr(int n, Value** arguments, Interpreter* I);
Value* fCeil_R(int n, Value** arguments, Interpreter* I);
Value* fCeil_Rr(int n, Value** arguments, Interpreter* I);

// Mod and Remainder divide by 360 when no divider is given. An integer
// divider of 0 has no integer result: wrong arguments, nothing changed.
// The integer forms are exact for every 64-bit integer; an element of an
// integer array whose result does not fit 32 bits is refused.
Value* fMod_i(int n, Value** arguments, Interpreter* I);
Value* fMod_r(int n, Value** arguments, Interpreter* I);
Value* fMod_I(int n, Value** arguments, Interpreter* I);
Value* fMod_R(int n, Value** arguments, Interpreter* I);
Value* fRemainder_i(int n, Value** arguments, Interpreter* I);
Value* fRemainder_r(int n, Value** arguments, Interpreter* I);
Value* fRemainder_I(int n, Value** arguments, Interpreter* I);
Value* fRemainder_R(int n, Value** arguments, Interpreter* I);

Value* fExp_r(int n, Value** arguments, Interpreter* I);
Value* fExp_R(int n, Value** arguments, Interpreter* I);
Value* fExp_M(int n, Value** arguments, Interpreter* I);
Value* fLog_r(int n, Value** arguments, Interpreter* I);
Value* fLog_rr(int n, Value** arguments, Interpreter* I);
Value* fLog_R(int n, Value** arguments, Interpreter* I);
Value* fLog_Rr(int n, Value** arguments, Interpreter* I);
Value* fLog_M(int n, Value** arguments, Interpreter* I);
Value* fLog_Mr(int n, Value** arguments, Interpreter* I);
Value* fSqrt_r(int n, Value** arguments, Interpreter* I);
Value* fSqrt_R(int n, Value** arguments, Interpreter* I);
Value* fSqrt_M(int n, Value** arguments, Interpreter* I);
Value* fSquare_r(int n, Value** arguments, Interpreter* I);
Value* fSquare_R(int n, Value** arguments, Interpreter* I);
Value* fSquare_M(int n, Value** arguments, Interpreter* I);

Value* fSin_r(int n, Value** arguments, Interpreter* I);
Value* fSin_R(int n, Value** arguments, Interpreter* I);
Value* fCos_r(int n, Value** arguments, Interpreter* I);
Value* fCos_R(int n, Value** arguments, Interpreter* I);
Value* fTan_r(int n, Value** arguments, Interpreter* I);
Value* fTan_R(int n, Value** arguments, Interpreter* I);
Value* fAsin_r(int n, Value** arguments, Interpreter* I);
Value* fAsin_R(int n, Value** arguments, Interpreter* I);
Value* fAcos_r(int n, Value** arguments, Interpreter* I);
Value* fAcos_R(int n, Value** arguments, Interpreter* I);
Value* fAtan_r(int n, Value** arguments, Interpreter* I);
Value* fAtan_R(int n, Value** arguments, Interpreter* I);
Value* fAtan2_r(int n, Value** arguments, Interpreter* I);
// A new real array; the arguments are never changed.
Value* fAtan2_R(int n, Value** arguments, Interpreter* I);

Value* fSinh_r(int n, Value** arguments, Interpreter* I);
Value* fSinh_R(int n, Value** arguments, Interpreter* I);
Value* fCosh_r(int n, Value** arguments, Interpreter* I);
Value* fCosh_R(int n, Value** arguments, Interpreter* I);
Value* fTanh_r(int n, Value** arguments, Interpreter* I);
Value* fTanh_R(int n, Value** arguments, Interpreter* I);
Value* fAsinh_r(int n, Value** arguments, Interpreter* I);
Value* fAsinh_R(int n, Value** arguments, Interpreter* I);
Value* fAcosh_r(int n, Value** arguments, Interpreter* I);
// Null elements are skipped, their stored number set to 0.
Value* fAcosh_R(int n, Value** arguments, Interpreter* I);
Value* fAtanh_r(int n, Value** arguments, Interpreter* I);
Value* fAtanh_R(int n, Value** arguments, Interpreter* I);

// erfc, or with the word `reverse` its inverse `ivErfc`.
Value* fErfc_r(int n, Value** arguments, Interpreter* I);
Value* fErfc_R(int n, Value** arguments, Interpreter* I);

// The script power operator on two values.
Value* fPower(int n, Value** arguments, Interpreter* I);
// The n * n adjacency of the non-zero items of an integer array: element
// i * n + j is 1 when i != j and both a[i] and a[j] are non-zero.
Value* fPower_I(int n, Value** arguments, Interpreter* I);
