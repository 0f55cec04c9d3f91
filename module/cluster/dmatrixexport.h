// DMatrixExport: a write-only view of a symmetric matrix of doubles through
// which the tree code writes pairwise distances between entries without
// knowing where they go. A sink never owns the storage that it addresses.
// DMatrixExport_D addresses a full matrix by its row pointers;
// DMatrixExport_AboveDiagV the n(n-1)/2 cells above the diagonal, pairs
// (0,1), (0,2) .. (0,n-1), (1,2) .. (n-2,n-1) in row order.
#pragma once

class DMatrixExport {
public:
    DMatrixExport(int nRows, int nCols) : nRows_(nRows), nCols_(nCols) {}
    virtual ~DMatrixExport() = default;
    DMatrixExport(const DMatrixExport&) = delete;
    DMatrixExport& operator=(const DMatrixExport&) = delete;

    virtual double at(int i, int j) const = 0;
    // The base setters store nothing.
    virtual void setAt(int i, int j, double x);
    virtual void setSymmAt(int i, int j, double x);
    virtual void setAtDiag(int i, double x);

    int rows() const { return nRows_; }
    int cols() const { return nCols_; }
    bool isGoodPos(int i, int j) const { return i >= 0 && i < nRows_ && j >= 0 && j < nCols_; }

protected:
    int nRows_;
    int nCols_;
};

// Over the row pointers of a full nRows x nCols matrix owned by the caller.
class DMatrixExport_D : public DMatrixExport {
public:
    DMatrixExport_D(double* const* rows, int nRows, int nCols)
        : DMatrixExport(nRows, nCols), rows_(rows) {}

    double at(int i, int j) const override;
    void setAt(int i, int j, double x) override;
    // Stores x at (i, j) and at (j, i).
    void setSymmAt(int i, int j, double x) override;
    void setAtDiag(int i, double x) override;

private:
    double* const* rows_;
};

// Over an array of n(n-1)/2 doubles owned by the caller, n rows and columns.
class DMatrixExport_AboveDiagV : public DMatrixExport {
public:
    DMatrixExport_AboveDiagV(double* vec, int n) : DMatrixExport(n, n), vec_(vec) {}

    // The position of the pair {i, j}, i != j, in either order; computed in
    // 64 bits, as it passes the int range from n = 65 536 on.
    static long position(int i, int j, int n);

    // 0.0 on the diagonal, else the pair's cell.
    double at(int i, int j) const override;
    // Both store x in the pair's one cell; the diagonal has no cell, so
    // i = j stores nothing.
    void setAt(int i, int j, double x) override;
    void setSymmAt(int i, int j, double x) override;
    // Checks i and stores nothing.
    void setAtDiag(int i, double x) override;

private:
    double* vec_;
};
