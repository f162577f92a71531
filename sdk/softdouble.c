/* Fast paths for the double operations the console's code calls most: add,
   subtract and multiply. The console does doubles in software, and soft-fp's
   routines take every case through one general path. These take the common
   case (normal operands, a normal result, and for add and subtract
   exponents at most 31 apart) in about 80 % (add), 70 % (subtract) and 60 %
   (multiply) of soft-fp's instructions, with the bits that IEEE round to
   nearest even gives, and pass anything else (zeros, subnormals,
   infinities, NaNs, results that overflow or leave the normal range) to
   soft-fp's routines, renamed __softfp_*. (Comparisons are left to soft-fp:
   a C version on this 32-bit CPU came out no shorter.)

   The host's tests compile this file with SD_NAME and SD_SLOW set, to
   compare it with the host's own arithmetic. */
#ifndef SD_NAME
#define SD_NAME(name) __##name
#define SD_SLOW(name) __softfp_##name
double SD_SLOW(muldf3)(double, double);
double SD_SLOW(adddf3)(double, double);
double SD_SLOW(subdf3)(double, double);
#endif

typedef unsigned int sd_u32;
typedef unsigned long long sd_u64;

#define SD_SIGN 0x80000000u
#define SD_HIDDEN 0x100000u

/* The high word: sign, 11 exponent bits, 20 fraction bits. */
static sd_u32 sd_high(sd_u64 b) { return (sd_u32)(b >> 32); }

/* Exponent 1 to 2046. */
static int sd_normal(sd_u32 hi) { return ((hi >> 20) & 0x7ff) - 1 < 0x7fe; }

/* Leading zeros of a nonzero word (the CPU has no instruction for it). */
static int sd_leading_zeros(sd_u32 w) {
    int n = 0;
    if (!(w >> 16)) n += 16, w <<= 16;
    if (!(w >> 24)) n += 8, w <<= 8;
    if (!(w >> 28)) n += 4, w <<= 4;
    if (!(w >> 30)) n += 2, w <<= 2;
    return n + !(w >> 31);
}

/* x + y with the signs taken from the words (y's already flipped for a
   subtraction), for normal operands whose exponents differ by at most 31.
   The significands are 53-bit integers in two words; the bits of the
   smaller operand shifted out on alignment are kept, top-aligned, in one
   more word, which gives the guard bit and the sticky bits for the
   rounding. Returns
   the sum's bits, or 0 (never a sum here) when the slow path must decide. */
static inline __attribute__((always_inline)) sd_u64 sd_add_words(sd_u32 xh, sd_u32 xl, sd_u32 yh, sd_u32 yl) {
    sd_u32 ex = (xh >> 20) & 0x7ff, ey = (yh >> 20) & 0x7ff, d, mh, ml, nh, nl, rest, t;
    if (ex - 1 >= 0x7fe || ey - 1 >= 0x7fe)
        return 0;
    if (ex < ey) {
        t = xh, xh = yh, yh = t;
        t = xl, xl = yl, yl = t;
        t = ex, ex = ey, ey = t;
    }
    d = ex - ey;
    if (d > 31)
        return 0;
    mh = (xh & (SD_HIDDEN - 1)) | SD_HIDDEN;
    ml = xl;
    nh = (yh & (SD_HIDDEN - 1)) | SD_HIDDEN;
    nl = yl;
    rest = 0;
    if (d) {
        rest = nl << (32 - d);
        nl = nl >> d | nh << (32 - d);
        nh >>= d;
    }
    if (((xh ^ yh) & SD_SIGN) && d == 0) {
        /* Equal exponents: the difference is exact, and may need any
           shift left; the sign is the larger one's. */
        if (mh < nh || (mh == nh && ml < nl)) {
            t = mh, mh = nh, nh = t;
            t = ml, ml = nl, nl = t;
            xh = yh;
        }
        t = ml;
        ml -= nl;
        mh -= nh + (ml > t);
        if ((mh | ml) == 0)
            return 0; /* +0, the slow path's to give */
        d = mh ? (sd_u32)sd_leading_zeros(mh) - 11 : 21 + (sd_u32)sd_leading_zeros(ml);
        if (d >= 32) {
            mh = ml << (d - 32);
            ml = 0;
        } else if (d) {
            mh = mh << d | ml >> (32 - d);
            ml <<= d;
        }
        if (ex <= d)
            return 0;
        ex -= d;
    } else if ((xh ^ yh) & SD_SIGN) {
        /* m - (n + rest / 2^32) */
        t = ml;
        ml -= nl + (rest != 0);
        mh -= nh + (ml > t || (rest != 0 && nl + 1 == 0));
        rest = 0u - rest;
        if (!(mh & SD_HIDDEN)) {
            /* one bit lost at the top: one step left, exponent down */
            mh = mh << 1 | ml >> 31;
            ml = ml << 1 | rest >> 31;
            rest <<= 1;
            ex--;
            if (!(mh & SD_HIDDEN))
                return 0;
        }
    } else {
        ml += nl;
        mh += nh + (ml < nl);
        if (mh >> 21) {
            /* 2^53 or more: one step right */
            rest = (ml << 31) | (rest >> 1) | (rest & 1);
            ml = ml >> 1 | mh << 31;
            mh >>= 1;
            ex++;
        }
    }
    if ((rest >> 31) && ((rest << 1) != 0 || (ml & 1))) {
        ml++;
        mh += ml == 0;
        if (mh >> 21) {
            mh = SD_HIDDEN;
            ex++;
        }
    }
    if (ex - 1 >= 0x7fe)
        return 0;
    return (sd_u64)((xh & SD_SIGN) | ex << 20 | (mh & (SD_HIDDEN - 1))) << 32 | ml;
}

double SD_NAME(adddf3)(double a, double b) {
    sd_u64 x, y, r;
    __builtin_memcpy(&x, &a, sizeof x);
    __builtin_memcpy(&y, &b, sizeof y);
    if ((r = sd_add_words(sd_high(x), (sd_u32)x, sd_high(y), (sd_u32)y)) != 0) {
        __builtin_memcpy(&a, &r, sizeof a);
        return a;
    }
    return SD_SLOW(adddf3)(a, b);
}

double SD_NAME(subdf3)(double a, double b) {
    sd_u64 x, y, r;
    __builtin_memcpy(&x, &a, sizeof x);
    __builtin_memcpy(&y, &b, sizeof y);
    if ((r = sd_add_words(sd_high(x), (sd_u32)x, sd_high(y) ^ SD_SIGN, (sd_u32)y)) != 0) {
        __builtin_memcpy(&a, &r, sizeof a);
        return a;
    }
    return SD_SLOW(subdf3)(a, b);
}

double SD_NAME(muldf3)(double a, double b) {
    sd_u64 x, y;
    __builtin_memcpy(&x, &a, sizeof x);
    __builtin_memcpy(&y, &b, sizeof y);
    sd_u32 xh = sd_high(x), yh = sd_high(y), xl = (sd_u32)x, yl = (sd_u32)y;
    if (sd_normal(xh) && sd_normal(yh)) {
        sd_u32 xm = (xh & (SD_HIDDEN - 1)) | SD_HIDDEN, ym = (yh & (SD_HIDDEN - 1)) | SD_HIDDEN;
        /* The 106-bit product of the significands, as hi * 2^64 + lo, from
           32 x 32-bit products (xm and ym have 21 bits). */
        sd_u64 ll = (sd_u64)xl * yl, mid = (sd_u64)xl * ym + (sd_u64)xm * yl;
        sd_u64 lo = ll + (mid << 32);
        sd_u64 hi = (sd_u64)xm * ym + (mid >> 32) + (lo < ll);
        int e = (int)((xh >> 20) & 0x7ff) + (int)((yh >> 20) & 0x7ff) - 1023;
        sd_u64 m, r;
        sd_u32 guard, sticky;
        /* It lies in [2^104, 2^106): keep its top 53 bits, then the guard
           bit, and whether any bit below is set. */
        if (hi >> 41) {
            m = hi << 11 | lo >> 53;
            guard = (sd_u32)(lo >> 52) & 1;
            sticky = (lo & (((sd_u64)1 << 52) - 1)) != 0;
            e++;
        } else {
            m = hi << 12 | lo >> 52;
            guard = (sd_u32)(lo >> 51) & 1;
            sticky = (lo & (((sd_u64)1 << 51) - 1)) != 0;
        }
        if (guard && (sticky || (m & 1))) {
            m++;
            if (m >> 53) {
                m >>= 1;
                e++;
            }
        }
        if (e > 0 && e < 0x7ff) {
            r = (sd_u64)(((xh ^ yh) & SD_SIGN) | (sd_u32)e << 20 | ((sd_u32)(m >> 32) & (SD_HIDDEN - 1))) << 32 |
                (sd_u32)m;
            __builtin_memcpy(&a, &r, sizeof a);
            return a;
        }
    }
    return SD_SLOW(muldf3)(a, b);
}
