/* A fast path for the double multiplication, the costliest of the double
   operations the console's code calls often. The console does doubles in
   software, and soft-fp's __muldf3 takes every case through one general
   path; this one takes normal operands with a normal product in about 60%
   of its instructions, with the bits that IEEE round to nearest even
   gives, and passes anything else (zeros, subnormals, infinities, NaNs, a
   product that overflows or leaves the normal range) to soft-fp's routine,
   renamed __softfp_muldf3. (soft-fp's add, subtract and compare are about
   as short as such a path would be, so they stay as they are.)

   The host's tests compile this file with SD_NAME and SD_SLOW set, to
   compare it with the host's own multiplication. */
#ifndef SD_NAME
#define SD_NAME(name) __##name
#define SD_SLOW(name) __softfp_##name
double SD_SLOW(muldf3)(double, double);
#endif

typedef unsigned int sd_u32;
typedef unsigned long long sd_u64;

#define SD_SIGN 0x80000000u
#define SD_HIDDEN 0x100000u

/* The high word: sign, 11 exponent bits, 20 fraction bits. */
static sd_u32 sd_high(sd_u64 b) { return (sd_u32)(b >> 32); }

/* Exponent 1 to 2046. */
static int sd_normal(sd_u32 hi) { return ((hi >> 20) & 0x7ff) - 1 < 0x7fe; }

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
