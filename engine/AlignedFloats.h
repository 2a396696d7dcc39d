#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace emberhollow
{
// A zero-initialised float array on 64-byte boundaries: the transforms' SIMD
// code and the multiply-accumulate loops want aligned arrays, and every array
// of one kind shares the alignment a transform plan was made with.
// Allocates only in allocate(); moving and destroying never allocate.
class AlignedFloats
{
public:
    static constexpr std::size_t alignment = 64;

    AlignedFloats() = default;
    ~AlignedFloats() { std::free (values); }
    AlignedFloats (const AlignedFloats&) = delete;
    AlignedFloats& operator= (const AlignedFloats&) = delete;

    AlignedFloats (AlignedFloats&& other) noexcept : values (other.values), count (other.count)
    {
        other.values = nullptr;
        other.count = 0;
    }

    AlignedFloats& operator= (AlignedFloats&& other) noexcept
    {
        if (this != &other)
        {
            std::free (values);
            values = other.values;
            count = other.count;
            other.values = nullptr;
            other.count = 0;
        }
        return *this;
    }

    // Replaces the contents with numValues zeros. Throws std::bad_alloc on failure.
    void allocate (std::size_t numValues)
    {
        std::free (values);
        values = nullptr;
        count = 0;
        if (numValues == 0)
            return;
        const std::size_t bytes = (numValues * sizeof (float) + alignment - 1) / alignment * alignment;
        values = static_cast<float*> (std::aligned_alloc (alignment, bytes));
        if (values == nullptr)
            throw std::bad_alloc();
        count = numValues;
        clear();
    }

    void clear() noexcept
    {
        if (values != nullptr)
            std::memset (values, 0, count * sizeof (float));
    }

    float* data() noexcept { return values; }
    const float* data() const noexcept { return values; }
    std::size_t size() const noexcept { return count; }
    std::size_t bytes() const noexcept { return count * sizeof (float); }

private:
    float* values = nullptr;
    std::size_t count = 0;
};
} // namespace emberhollow
