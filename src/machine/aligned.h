// std::assume_aligned where the C++ library has it, the compiler's builtin
// otherwise (libc++ before 15, the handheld build's, lacks it).
#pragma once

#include <cstddef>
#include <memory>

template <std::size_t N, class T>
[[nodiscard]] constexpr T *septante_assume_aligned(T *p) {
#if defined(__cpp_lib_assume_aligned)
    return std::assume_aligned<N>(p);
#else
    return static_cast<T *>(__builtin_assume_aligned(p, N));
#endif
}
