// Where the service expects the calibration targets: point k of a grid with
// R rows lies in column k / R, row k % R, spanning the screen from 4 % to
// 96 % in both directions.
#pragma once
#include <vector>

struct OrientTarget {
    int x = 0;
    int y = 0;
};

inline void OrientGridLayout(int nPoints, int* pCols, int* pRows)
{
    switch (nPoints) {
    case 4: *pCols = 2, *pRows = 2; break;
    case 12: *pCols = 4, *pRows = 3; break;
    case 20: *pCols = 5, *pRows = 4; break;
    case 25: *pCols = 5, *pRows = 5; break;
    default: *pCols = 3, *pRows = 3; break;
    }
}

inline bool OrientPointCountKnown(int n) { return n == 4 || n == 9 || n == 12 || n == 20 || n == 25; }

inline std::vector<OrientTarget> OrientTargets(int nPoints, int w, int h)
{
    int cols = 0, rows = 0;
    OrientGridLayout(nPoints, &cols, &rows);
    std::vector<OrientTarget> out;
    for (int k = 0; k < nPoints && k < cols * rows; ++k) {
        int i = k / rows, j = k % rows;
        OrientTarget t;
        t.x = (int)(0.04 * w + i * 0.92 * w / (cols - 1));
        t.y = (int)(0.04 * h + j * 0.92 * h / (rows - 1));
        out.push_back(t);
    }
    return out;
}
