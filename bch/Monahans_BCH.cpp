#include "bch/Monahans_BCH.h"

#include "bbm/codes/bch.h"
#include "platform/ose/ose.h"

namespace {
constexpr int FIELD_POLY = 0x8003;  // x^15 + x + 1

constexpr std::array<int, 32768> makeAntilog() {
    std::array<int, 32768> t{};
    int e = 1;
    for (int i = 0; i < BCH::FIELD_ORDER; ++i) {
        t[i] = e;
        e <<= 1;
        if (e >> BCH::FIELD_BITS) e ^= FIELD_POLY;
    }
    t[BCH::FIELD_ORDER] = 0;
    return t;
}

// The cosets {c·2^s mod 32,767} of c = 1, 3, ..., 31, members ascending.
constexpr std::array<int, 240> makeRoots() {
    std::array<bool, BCH::FIELD_ORDER> member{};
    for (int c = 1; c <= 31; c += 2) {
        int x = c;
        for (int s = 0; s < BCH::FIELD_BITS; ++s) {
            member[x] = true;
            x = (2 * x) % BCH::FIELD_ORDER;
        }
    }
    std::array<int, 240> r{};
    int n = 0;
    for (int x = 0; x < BCH::FIELD_ORDER; ++x)
        if (member[x]) {
            if (n < 240) r[n] = x;
            ++n;
        }
    return n == 240 ? r : std::array<int, 240>{};
}
}

constinit const std::array<int, 32768> BCH::exp2IntConversionTable = makeAntilog();
constinit const std::array<int, 240> BCH::root = makeRoots();
const int BCH::pp[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};

BCH::BCH() {
    for (int i = 0; i <= FIELD_ORDER; ++i) int2ExpConversionTable[exp2IntConversionTable[i]] = i;

    int work[PARITY_BITS + 1];
    for (int i = 0; i <= PARITY_BITS; ++i) generatorPoly[i] = work[i] = ZERO;
    generatorPoly[0] = 0;
    for (int i = 0; i < PARITY_BITS; ++i) {
        const int factor[2] = {root[i], 0};  // x + α^root[i]
        polyMult(generatorPoly, i, factor, 1, work);
        for (int k = 0; k < i + 2; ++k) generatorPoly[k] = work[k];
    }
    for (int& c : generatorPoly) {
        if (c == 0)
            c = 1;
        else if (c == ZERO)
            c = 0;
        else
            dbgprintf("BCH constructor error!\n");
    }
}

int BCH::add(int a, int b) const {
    return int2ExpConversionTable[exp2IntConversionTable[a] ^ exp2IntConversionTable[b]];
}

int BCH::multiply(int a, int b) const { return (a == ZERO || b == ZERO) ? ZERO : (a + b) % ZERO; }

void BCH::polyMult(const int* a, int degA, const int* b, int degB, int* out) const {
    for (int i = 0; i <= degA + degB; ++i) out[i] = ZERO;
    for (int i = 0; i <= degA; ++i)
        for (int j = 0; j <= degB; ++j) out[i + j] = add(out[i + j], multiply(a[i], b[j]));
}

void BCH::findRemainderGF2(const int* a, int degA, const int* g, int degG, int* rem) const {
    for (int i = 0; i < degG; ++i) rem[i] = 0;
    if (degA < degG) {
        for (int i = 0; i <= degA; ++i) rem[i] = a[i];
        return;
    }
    for (int i = 0; i < degG; ++i) rem[i] = a[degA - degG + 1 + i];
    for (int j = degA - degG; j >= 0; --j) {
        const int fb = rem[degG - 1];
        for (int i = degG - 1; i >= 1; --i) rem[i] = g[i] ? (fb + rem[i - 1]) % 2 : rem[i - 1];
        rem[0] = (fb + a[j]) % 2;
    }
}

void BCH::encode(int* msg, int* parity) const {
    for (int i = 0; i < PARITY_BITS; ++i) msg[i] = 0;
    findRemainderGF2(msg, CODE_BITS - 1, generatorPoly, PARITY_BITS, parity);
}

namespace {
struct BootRomCode {
    BCH bch;
    BinaryBch table;
    static BinaryBch::Poly generatorOf(const BCH& b) {
        BinaryBch::Poly g;
        for (int k = 0; k <= BCH::PARITY_BITS; ++k)
            if (b.generatorPoly[k]) g.Flip(static_cast<u32>(k));
        return g;
    }
    BootRomCode() : bch(), table(generatorOf(bch)) {}
};
}

void CalBootRomEcc(const unsigned char* in, unsigned char* out) {
    static const BootRomCode code;
    const BinaryBch::Poly r = code.table.Remainder(in, 2080, BinaryBch::LSB_FIRST);
    BinaryBch::Pack(r, BCH::PARITY_BITS, BinaryBch::LOW_FIRST, BinaryBch::MSB_FIRST, out);
}
