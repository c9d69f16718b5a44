// The boot-ROM BCH code: t = 16 over GF(2^15), α a root of x^15 + x + 1,
// the generator of degree 240 the product of the minimal polynomials of α,
// α^3, ..., α^31, used shortened to 16,880 bits: 2080 data bytes, 30 parity
// bytes.
//
// Bit order. The data bytes in order, each least significant bit first, are
// the coefficients of x^16879 down to x^240 (in[0] bit 0 the highest). The
// parity r(x) is the remainder of m(x)·x^240 modulo g(x): out[j] bit 7 - t
// holds the coefficient of x^(8j + t), so out[0] bit 7 is x^0 and out[29]
// bit 0 is x^239. Read as one stream, the data bytes (each LSB first) and
// then the parity bytes from out[29] to out[0] (each LSB first) run from
// x^16879 down to x^0, which is how the boot-ROM page formats store them.
//
// Class BCH keeps the field in the log domain: a polynomial coefficient is
// an exponent 0 to 32,766, and 0x7FFF stands for the zero element. Its
// generator, once built, holds plain bits. CalBootRomEcc, the entry point of
// the page formats, divides a byte at a time with a table built from that
// generator; findRemainderGF2 and encode divide one coefficient (one int)
// per step and give the same remainder.
#pragma once
#include <array>

#include "types.h"

class BCH {
public:
    static constexpr int FIELD_BITS = 15;
    static constexpr int FIELD_ORDER = 32767;  // 2^15 - 1
    static constexpr int ZERO = 0x7FFF;        // the zero element's exponent
    static constexpr int PARITY_BITS = 240;
    static constexpr int CODE_BITS = 16880;  // 2080 data bytes and 30 parity bytes

    // Entry i = α^i for i < 32,767; entry 32,767 = 0.
    static const std::array<int, 32768> exp2IntConversionTable;
    // The exponents of the generator's roots: the cyclotomic cosets of 1, 3,
    // ..., 31 modulo 32,767, ascending.
    static const std::array<int, 240> root;
    // x^15 + x + 1, highest power first.
    static const int pp[16];

    BCH();

    int add(int a, int b) const;
    int multiply(int a, int b) const;
    // out[0 .. degA+degB] = a × b, coefficients in the log domain.
    void polyMult(const int* a, int degA, const int* b, int degB, int* out) const;
    // rem[0 .. degG-1] = a(x) mod g(x) over GF(2), one int (0 or 1) per
    // coefficient, index = power of x; g[degG] and g[0] must be 1.
    void findRemainderGF2(const int* a, int degA, const int* g, int degG, int* rem) const;
    // Clears msg[0 .. 239] and gives the remainder of msg (degree 16,879) by
    // the generator in parity[0 .. 239].
    void encode(int* msg, int* parity) const;

    int int2ExpConversionTable[32768];  // the log table; entry 0 = 0x7FFF
    int generatorPoly[241];             // g(x), index = power of x
};

// 30 bytes of parity over 2080 bytes, as above. The codec and its table are
// built on the first call and kept; each call works on its own stack, so
// calls may come from any thread.
void CalBootRomEcc(const unsigned char* in, unsigned char* out);
