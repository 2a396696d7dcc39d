#pragma once

#include <cstddef>
#include <vector>

// The reference the convolution engines are measured against: y = x * h summed
// directly in double precision, as long as x (the tail past x's end is cut).
inline std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t i = 0; i < x.size(); ++i)
    {
        if (x[i] == 0.0f)
            continue;
        for (size_t k = 0; k < h.size() && i + k < y.size(); ++k)
            y[i + k] += static_cast<double> (x[i]) * h[k];
    }
    return y;
}
