"""Refusals of the matrix and data-analysis built-ins under "-e": the error
text begins the output and the session ends with status 1. The matrix m is
[[1, 2], [3, 4]], made by element assignments."""

import sys

from vunprog import expect_error_rows, main

M = "m = matrix(2, 2); m[1, 1] = 1; m[1, 2] = 2; m[2, 1] = 3; m[2, 2] = 4; "
# Points at 0, 1e200 and 3e200 on a line: their distances are infinite, so
# the scaling meets NaN and its QL iteration never converges.
FAR = "p = matrix(3, 1); p[2, 1] = 1e200; p[3, 1] = 3e200; "


def check_matrix_builtin_refusals(program):
    rows = [
        ("Det(matrix())", "can not calculate the matrix determinant"),
        ("Det(matrix(2, 3))", "can not calculate the matrix determinant"),
        ("Det(matrix(2) * 1e200)", "Float overflow"),
        # An overflow below the finite doubles is reported as one above.
        ("d = matrix(2) * 1e200; d[1, 1] = -1e200; Det(d)", "Float overflow"),
        ("Join(matrix(2, 3), distance)", "distance matrix should be square"),
        (M + "Join(m, inner)", "wrong arguments in 'Join'"),
        ("Eigen(matrix(2, 3))", "Matrix is not square"),
        ("Eigen(matrix(1))", "matrix size too small"),
        ("shell.info = no; " + M + "Eigen(m)",
         "The matrix specified does not look symmetric. Use EigenG."),
        # An extra result that cannot be stored fails the call after the
        # object layer's message, rather than succeed with an error shown.
        ("mkdir out.eValues; Eigen(matrix(2))",
         "Sorry, name 'out.eValues' is busy .. Use another name"),
        ("Eigen()", "wrong arguments in 'Eigen'"),
        ("Eigen(matrix(2), 1)", "wrong arguments in 'Eigen'"),
        ("Tensor(matrix())", "wrong arguments in 'Tensor'"),
        ("Disgeo(matrix(2, 3))", "Non-square distance matrix"),
        ("Disgeo(matrix(2, 2))", "Matrix size too small"),
        ("Disgeo(matrix(3))", "Non-zero diagonal elements in the distance matrix"),
        ("shell.info = no; " + FAR + "Disgeo(Distance(p))", "Eigen vectors not found"),
        ("Distance(matrix(2, 2), matrix(2, 3))",
         "row-vectors in two matrices have different dimensions: 2 3"),
        ("Rmsd({1.0, 2.0}, {1.0})",
         "Different number of elements in array and its weights array: 2 vs 1"),
        ("Rmsd({1.0, 2.0}, {1.0, -1.0})", "zero total weight"),
        ("Rmsd(matrix())", "wrong dimension matrix in Rmsd() function"),
        ("Rmsd(matrix(1, 3), column)", "wrong dimension matrix in Rmsd() function"),
        ("Rmsd(matrix(3, 1), row)", "wrong dimension matrix in Rmsd() function"),
        ("LinearFit({1.0, 2.0}, {1.0})", "different number of elements in two arrays: 2 != 1"),
        ("LinearFit({1.0}, {1.0})", "number of elements too small: n=1"),
        ("LinearFit({1.0, 1.0}, {1.0, 2.0})", "infinite slope"),
        ("LinearFit({1.0, 2.0}, {1.0, 2.0}, {1.0})",
         "Different number of elements in arrays and their weights array: 2 vs 1"),
        ("LinearFit({1.0, 2.0}, {1.0, 2.0, 3.0}, {1.0})",
         "different number of elements in two arrays: 2 != 3"),
        ("LinearFit({1.0, 2.0}, {1.0, 2.0}, {0.0, 0.0})", "zero total weight"),
        ("LinearFit({1.0}, {1.0}, {0.0})", "number of elements too small: n=1"),
        ("Integral({1.0, 2.0}, {1.0})", "Different number of elements in rarrays"),
    ]
    expect_error_rows(program, rows)


if __name__ == "__main__":
    sys.exit(main(globals()))
