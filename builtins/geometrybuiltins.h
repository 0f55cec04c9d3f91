// Rigid-body geometry built-ins: rotation matrices and transformation
// vectors (a transformation vector is the 3 x 4 matrix [R | t] row by row,
// mapping x to R x + t), their parts and screw axes, augmented 4 x 4
// matrices, the cross product, angles and volumes. Each handler gives a new
// value, or null after its message; only a successful Axis writes the out
// folder.
#pragma once

class Interpreter;
class Value;

// Volume(r): the volume of a sphere of radius r. Volume(R): the product of
// three edges, or the volume of a cell of six parameters (a, b, c, alpha,
// beta, gamma in degrees).
Value* fVolume_r(int n, Value** arguments, Interpreter* I);
Value* fVolume_R(int n, Value** arguments, Interpreter* I);
// Vector(a, b): the cross product of two 3-vectors. Vector(M): the
// transformation vector of an augmented 4 x 4 matrix whose row 3 holds a
// centre c (x -> R (x - c) + t).
Value* fVector_RR(int n, Value** arguments, Interpreter* I);
Value* fVector_M(int n, Value** arguments, Interpreter* I);
// Trans(T): the translation (t0, t1, t2) of a transformation vector.
Value* fTrans_R(int n, Value** arguments, Interpreter* I);
// Rot(T): the 3 x 3 rotation of a transformation vector. Rot(u, angle): the
// rotation by `angle` degrees about the axis u. Rot(p, u, angle): the
// transformation vector of that rotation about the line through p.
Value* fRot_R(int n, Value** arguments, Interpreter* I);
Value* fRot_Rr(int n, Value** arguments, Interpreter* I);
Value* fRot_RRr(int n, Value** arguments, Interpreter* I);
// Angle(a, b): the angle between two vectors in degrees. Angle(p1, p2, p3):
// the angle at p2 between p1 and p3.
Value* fAngle_RR(int n, Value** arguments, Interpreter* I);
Value* fAngle_RRR(int n, Value** arguments, Interpreter* I);
// Axis(T): the screw axis of a transformation vector, with its angle
// ("out.rAngle"), a point on it ("out.pAxis") and the rise along it
// ("out.hRise"). Axis(R): the axis of a 3 x 3 rotation, with "out.rAngle"
// and "out.pAxis".
Value* fAxis_R(int n, Value** arguments, Interpreter* I);
Value* fAxis_M(int n, Value** arguments, Interpreter* I);
// Augment(T): the 4 x 4 matrix of a transformation vector; Augment(cell):
// the orthogonalisation matrix of six cell parameters; Augment(xyz): the
// 4-vector (x, y, z, 1). Augment(M): the points of a matrix of three
// columns, each with a 1 appended, as the rows of a 4 x 4 matrix (the
// first four points; fewer leave row 3 as (0, 0, 0, 1)).
Value* fAugment_R(int n, Value** arguments, Interpreter* I);
Value* fAugment_M(int n, Value** arguments, Interpreter* I);
